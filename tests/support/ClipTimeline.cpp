#include "tests/support/ClipTimeline.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace zephrion::test {

int64_t TimelineTime(const TClipTimeline& timeline, int64_t clipTimeUs) {
  const bool afterGap = timeline.GapUs != 0 && clipTimeUs >= timeline.GapAtUs;
  return clipTimeUs + timeline.StartUs + (afterGap ? timeline.GapUs : 0);
}

void RetimePacket(const TClipTimeline& timeline, AVPacket& packet, AVRational timeBase) {
  if (!timeline.Shifted()) return;
  // The shift is taken whole in the stream's ticks, so that times keep their order and distances.
  const auto retime = [&](int64_t& stamp) {
    if (stamp == AV_NOPTS_VALUE) return;
    const int64_t clipTime = av::av_rescale_q(stamp, timeBase, AV_TIME_BASE_Q);
    stamp += av::av_rescale_q(TimelineTime(timeline, clipTime) - clipTime, AV_TIME_BASE_Q, timeBase);
  };
  retime(packet.pts);
  retime(packet.dts);
}

// The ASF file properties object: its play and send durations (100 ns units, the preroll included).
void StateHeaderDuration(const TClipTimeline& timeline, const std::string& path) {
  if (timeline.HeaderDurationUs < 0) return;
  static const unsigned char kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                    0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto found = std::search(bytes.begin(), bytes.end(), std::begin(kFileProperties), std::end(kFileProperties));
  // GUID, object size, file id, file size, creation date, packet count, then the two durations and the preroll.
  const size_t durations = static_cast<size_t>(found - bytes.begin()) + 16 + 8 + 16 + 8 + 8 + 8;
  if (found == bytes.end() || durations + 24 > bytes.size())
    throw std::runtime_error(path + ": no ASF file properties object");
  const auto read64 = [&bytes](size_t at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
  };
  const uint64_t prerollMs = read64(durations + 16);
  const uint64_t duration = static_cast<uint64_t>(timeline.HeaderDurationUs) * 10 + prerollMs * 10000;
  for (size_t field = durations; field < durations + 16; field += 8)
    for (int i = 0; i < 8; ++i) bytes[field + i] = static_cast<unsigned char>(duration >> (8 * i));
  file.seekp(0);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("Could not write " + path);
}

}  // namespace zephrion::test
