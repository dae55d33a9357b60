// The three kinds of streams a job creates from options (video, audio, subtitle), and one value per kind
// indexed by the libraries' media type.
#pragma once

#include <array>
#include <stdexcept>

#include "media/Av.h"

namespace zephrion {

// In the order output files create their streams.
inline constexpr std::array<AVMediaType, 3> kStreamKinds = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO,
                                                            AVMEDIA_TYPE_SUBTITLE};

constexpr bool IsStreamKind(AVMediaType kind) {
  return kind == AVMEDIA_TYPE_VIDEO || kind == AVMEDIA_TYPE_AUDIO || kind == AVMEDIA_TYPE_SUBTITLE;
}

// "video", "audio" or "subtitle".
constexpr const char* StreamKindName(AVMediaType kind) {
  return kind == AVMEDIA_TYPE_VIDEO ? "video" : kind == AVMEDIA_TYPE_AUDIO ? "audio" : "subtitle";
}

template <typename T>
class TPerStreamKind {
 public:
  // Another media type (data, attachment) has no value and throws std::out_of_range.
  T& operator[](AVMediaType kind) { return Values[Slot(kind)]; }
  const T& operator[](AVMediaType kind) const { return Values[Slot(kind)]; }

  auto begin() { return Values.begin(); }
  auto end() { return Values.end(); }
  auto begin() const { return Values.begin(); }
  auto end() const { return Values.end(); }

 private:
  static size_t Slot(AVMediaType kind) {
    switch (kind) {
      case AVMEDIA_TYPE_VIDEO:
        return 0;
      case AVMEDIA_TYPE_AUDIO:
        return 1;
      case AVMEDIA_TYPE_SUBTITLE:
        return 2;
      default:
        throw std::out_of_range("no options for this stream kind");
    }
  }

  std::array<T, kStreamKinds.size()> Values{};
};

}  // namespace zephrion
