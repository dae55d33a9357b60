/*
 * Fits the threading of libx265 and libvpx-vp9 to a job's thread count by adding private options
 * before the encoder is opened. AddCodecThreadOptions picks the case by codec name; for libx265
 * the values are merged into the x265-params list, and other codecs get nothing.
 */
#include "engine/CodecThreads.h"

#include <algorithm>
#include <cstring>

#include "media/Av.h"

namespace zephrion {
namespace {

constexpr int kMaxX265FrameThreads = 4;
constexpr int kThreadsPerX265Frame = 4;

// True when the "key=value:key=value" list names Key.
bool ListNames(const std::string& list, const std::string& key) {
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(':', start), list.size());
    const std::string item = list.substr(start, end - start);
    // An item without '=' is compared whole, since find then returns npos.
    if (item.substr(0, item.find('=')) == key) return true;
    start = end + 1;
  }
  return false;
}

void AddX265Pools(int threads, AVDictionary** options) {
  const AVDictionaryEntry* given = av::av_dict_get(*options, "x265-params", nullptr, 0);
  // The job's own list comes first and add only appends keys it lacks, so given values survive the
  // rewrite.
  std::string params = given != nullptr ? given->value : "";
  const auto add = [&params](const std::string& key, int value) {
    if (ListNames(params, key)) return;
    params += (params.empty() ? "" : ":") + key + "=" + std::to_string(value);
  };
  add("pools", threads);
  add("frame-threads", X265FrameThreads(threads));
  av::av_dict_set(options, "x265-params", params.c_str(), 0);
}

}  // namespace

// Integer division, kept within 1 to 4: 2 threads give 1, 10 give 2, 32 give 4.
int X265FrameThreads(int threads) { return std::clamp(threads / kThreadsPerX265Frame, 1, kMaxX265FrameThreads); }

void AddCodecThreadOptions(const AVCodec* codec, int threads, AVDictionary** options) {
  if (codec == nullptr || threads <= 0) return;
  if (std::strcmp(codec->name, "libx265") == 0) {
    AddX265Pools(threads, options);
  } else if (std::strcmp(codec->name, "libvpx-vp9") == 0) {
    if (av::av_dict_get(*options, "row-mt", nullptr, 0) == nullptr) av::av_dict_set(options, "row-mt", "1", 0);
  }
}

}  // namespace zephrion
