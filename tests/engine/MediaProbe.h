// Reopens a converted file with the libraries and decodes it completely: stream kinds, codecs, sizes,
// rates, frame and sample counts, the time span of the decoded units, and the packets as they are stored.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/Av.h"

namespace zephrion::test {

struct TProbedStream {
  AVMediaType Kind = AVMEDIA_TYPE_UNKNOWN;
  std::string Codec;
  int Width = 0;
  int Height = 0;
  int SampleRate = 0;
  int Channels = 0;
  int64_t Frames = 0;   // decoded pictures or audio frames
  int64_t Samples = 0;  // decoded audio samples per channel
  double Start = 0;     // seconds: first decoded unit
  double End = 0;       // seconds: end of the last decoded unit
  int DecodeErrors = 0;
  std::vector<std::string> Packets;  // payload of every packet, in file order
  // With content only: every picture as grey bytes (16x12 unless asked otherwise), and the level (root mean square of
  // the first channel, full scale 1) of every audio frame, each with its time in seconds, in decoding order.
  struct TUnit {
    double Time = 0;
    std::vector<uint8_t> Grey;
    double Level = 0;
  };
  std::vector<TUnit> Units;
};

struct TProbedFile {
  bool Opened = false;
  std::string Format;
  std::map<std::string, std::string> Metadata;  // the file's own tags
  std::vector<TProbedStream> Streams;

  // The first stream of the kind, or null; only on a file that outlives the pointer.
  const TProbedStream* Find(AVMediaType kind) const&;
  const TProbedStream* Find(AVMediaType kind) const&& = delete;
};

TProbedFile ProbeFile(const std::string& fileName, bool content = false, int greyWidth = 16, int greyHeight = 12);

// Mean absolute difference of two grey pictures of ProbeFile's content (255 when the sizes differ).
double GreyDistance(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// The first stream of the kind in the file (Kind stays AVMEDIA_TYPE_UNKNOWN when there is none).
TProbedStream ProbeStream(const std::string& fileName, AVMediaType kind);

}  // namespace zephrion::test
