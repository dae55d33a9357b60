/*
 * Copies a generated clip's packets into a new file with their times moved, without encoding
 * anything again. RetimedSpec describes the known cases, and GenerateRetimedClip makes the source
 * clip, has CopyRetimed write the copy under a temporary name, patches the ASF header where the
 * spec asks for it and renames the result into place. Library errors become exceptions on the way,
 * and a failed copy is removed before the error goes on to the caller.
 */
#include "tests/support/RetimedMedia.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "media/FFLoad.h"
#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"
#include "tests/support/ClipWriter.h"

namespace zephrion::test {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

int Check(int result, const std::string& what) {
  if (result < 0) Fail(what + ": " + ErrorText(result));
  return result;
}

int64_t Microseconds(int64_t time, AVRational timeBase) { return av::av_rescale_q(time, timeBase, AV_TIME_BASE_Q); }

// Where a packet goes on the new timeline: the gap is decided by its decoding time, so that the decoding
// order stays as it was.
int64_t MovedBy(const TRetimedSpec& spec, const AVPacket& packet, AVRational timeBase) {
  int64_t moved = spec.ShiftUs;
  // Example with a gap of 1.1 s after 2 s: a packet decoded at 1.96 s but shown at 2.04 s stays,
  // one decoded at 2.00 s moves to 3.10 s. A packet with neither time gets the shift alone.
  const int64_t decodedAt = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
  if (spec.GapAfterUs >= 0 && decodedAt != AV_NOPTS_VALUE && Microseconds(decodedAt, timeBase) >= spec.GapAfterUs)
    moved += spec.GapUs;
  return moved;
}

// The ASF file properties object: its play and send durations (100 ns units, the preroll included).
void WriteAsfHeaderDuration(const std::string& path, int64_t durationUs) {
  static const unsigned char kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                    0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The object is found by its GUID, wherever it lies in the header.
  const auto found = std::search(bytes.begin(), bytes.end(), std::begin(kFileProperties), std::end(kFileProperties));
  // GUID, object size, file id, file size, creation date, packet count, then the two durations and the preroll.
  const size_t durations = static_cast<size_t>(found - bytes.begin()) + 16 + 8 + 16 + 8 + 8 + 8;
  // The 24 bytes are the two durations and the preroll, 8 each, which are read or written below.
  if (found == bytes.end() || durations + 24 > bytes.size()) Fail(path + ": no ASF file properties object");
  const auto read64 = [&bytes](size_t at) {
    uint64_t value = 0;
    // ASF numbers are little-endian, so the bytes are gathered from the highest down.
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
  };
  const uint64_t prerollMs = read64(durations + 16);
  // Microseconds times 10 and milliseconds times 10000 both give 100 ns units: 3300000 us with a
  // preroll of 3100 ms becomes 33000000 + 31000000 = 64000000.
  const uint64_t duration = static_cast<uint64_t>(durationUs) * 10 + prerollMs * 10000;
  for (size_t field = durations; field < durations + 16; field += 8)
    for (int i = 0; i < 8; ++i) bytes[field + i] = static_cast<unsigned char>(duration >> (8 * i));
  // Reading through stream buffer iterators leaves no end-of-file state on the stream, so it can
  // seek and write at once. The length is unchanged, so every other offset in the file still
  // holds.
  file.seekp(0);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) Fail("Could not write " + path);
}

void CopyRetimed(const TRetimedSpec& spec, const std::string& sourcePath, const std::string& path) {
  AVFormatContext* opened = nullptr;
  Check(OpenInputFormat(&opened, sourcePath, nullptr, nullptr), "Could not open " + sourcePath);
  const TFormatInputPtr source(opened);
  Check(av::avformat_find_stream_info(source.get(), nullptr), "Could not read " + sourcePath);

  // A format named in the spec wins over the file name's extension.
  const AVOutputFormat* format = spec.Format.empty() ? av::av_guess_format(nullptr, spec.FileName.c_str(), nullptr)
                                                     : av::av_guess_format(spec.Format.c_str(), nullptr, nullptr);
  if (format == nullptr) Fail("No muxer for " + spec.FileName);
  AVFormatContext* created = nullptr;
  Check(av::avformat_alloc_output_context2(&created, format, nullptr, path.c_str()), "Could not create the muxer");
  const TFormatOutputPtr muxer(created);
  for (unsigned index = 0; index < source->nb_streams; ++index) {
    const AVStream* from = source->streams[index];
    AVStream* to = av::avformat_new_stream(muxer.get(), nullptr);
    if (to == nullptr) Fail("Out of memory for a stream");
    Check(av::avcodec_parameters_copy(to->codecpar, from->codecpar), "Could not copy a stream");
    // The source container's tag may not be valid in the new one; 0 lets the muxer choose its own.
    to->codecpar->codec_tag = 0;
    // Only a wish: writing the header may change it, which is why packets are rescaled to the
    // muxer's stream time base afterwards.
    to->time_base = from->time_base;
    to->avg_frame_rate = from->avg_frame_rate;
  }
  // The times are written as they are: a pre-roll stays before zero.
  muxer->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
  Check(OpenOutputIO(muxer.get(), path), "Could not create " + path);
  Check(av::avformat_write_header(muxer.get(), nullptr), "Could not write the header");

  const TPacketPtr packet(av::av_packet_alloc());
  if (!packet) Fail("Out of memory for a packet");
  for (;;) {
    const int result = av::av_read_frame(source.get(), packet.get());
    if (result == AVERROR_EOF) break;
    Check(result, "Could not read " + sourcePath);
    const AVRational timeBase = source->streams[packet->stream_index]->time_base;
    // The move is worked out in microseconds and brought to the packet's units: -1500000 us is
    // -1500 at 1/1000. Adding the same amount to both times keeps the distance between decoding
    // and showing.
    const int64_t moved = av::av_rescale_q(MovedBy(spec, *packet, timeBase), AV_TIME_BASE_Q, timeBase);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts += moved;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts += moved;
    av::av_packet_rescale_ts(packet.get(), timeBase, muxer->streams[packet->stream_index]->time_base);
    // The byte position belongs to the source file and means nothing in the copy.
    packet->pos = -1;
    // The call takes over the packet's data and leaves the packet blank, so the next read can
    // reuse it without an unref.
    Check(av::av_interleaved_write_frame(muxer.get(), packet.get()), "Could not write a packet");
  }
  // Writes out packets still held for interleaving, so it has to come before the output is closed.
  Check(av::av_write_trailer(muxer.get()), "Could not write the trailer");
  Check(CloseOutputIO(muxer.get()), "Could not close " + path);
}

TClipSpec SmallClip(std::string fileName, std::string videoCodec, std::string audioCodec, double seconds) {
  TClipSpec spec;
  spec.FileName = std::move(fileName);
  spec.VideoCodec = std::move(videoCodec);
  spec.AudioCodec = std::move(audioCodec);
  spec.Width = 160;
  spec.Height = 120;
  spec.Seconds = seconds;
  return spec;
}

}  // namespace

std::string GenerateRetimedClip(const TRetimedSpec& spec) {
  const std::string sourcePath = GenerateClip(spec.Source);
  const std::string path = TestMediaDir() + spec.FileName;
  static std::mutex generating;
  std::lock_guard lock(generating);
  // Checked under the lock, so a second thread finds the first one's finished file. The name alone
  // is the key: a changed spec under the same FileName still gets the old copy.
  if (fs::exists(path)) return path;
  // Written under a name of this process and renamed when complete, as the other clips are.
  const fs::path target(path);
  // The lock covers only this process's threads; the process id keeps other processes from writing
  // the same partial file.
  const std::string partial = (target.parent_path() / (target.stem().string() + ".tmp-" + std::to_string(::getpid()) +
                                                       target.extension().string()))
                                  .string();
  try {
    CopyRetimed(spec, sourcePath, partial);
    if (spec.HeaderDurationUs >= 0) WriteAsfHeaderDuration(partial, spec.HeaderDurationUs);
    // Both names are in one folder, so the rename is atomic and no reader sees a half-written
    // clip.
    fs::rename(partial, target);
  } catch (const std::exception& error) {
    // With an error code, a failed removal does not throw and hide the first error.
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw std::runtime_error(spec.FileName + ": " + error.what());
  }
  return path;
}

TRetimedSpec RetimedSpec(TRetimedClip clip) {
  TRetimedSpec spec;
  switch (clip) {
    case TRetimedClip::MkvPreroll:
      spec.FileName = "retimed_preroll_h264_vorbis.mkv";
      spec.Source = SmallClip("retimed_source_h264_vorbis.mkv", "libx264", "libvorbis", 4.0);
      spec.ShiftUs = -1500000;
      return spec;
    case TRetimedClip::AsfCaptureGap:
      spec.FileName = "retimed_gap_wmv2_wmav2.wmv";
      spec.Source = SmallClip("retimed_source_wmv2_wmav2.wmv", "wmv2", "wmav2", 4.0);
      spec.GapAfterUs = 2000000;
      spec.GapUs = 1100000;
      spec.HeaderDurationUs = 3300000;
      return spec;
    case TRetimedClip::MpegProgramStream:
      spec.FileName = "retimed_program_stream_mpeg2_mp2.mpg";
      // Named because FFmpeg would pick its MPEG-1 systems muxer for the .mpg extension.
      spec.Format = "vob";
      spec.Source = SmallClip("retimed_source_mpeg2_mp2.ts", "mpeg2video", "mp2", 4.0);
      return spec;
  }
  throw std::invalid_argument("Unknown retimed clip " + std::to_string(static_cast<int>(clip)));
}

std::string RetimedClipPath(TRetimedClip clip) { return GenerateRetimedClip(RetimedSpec(clip)); }

}  // namespace zephrion::test
