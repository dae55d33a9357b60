// The item rules that need no window: applying a profile to an item, the output-size estimate, the
// accepted-input rule, and turning an item into the encoder's input and output option records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "encoder/FFEncodeOptions.h"
#include "model/MediaInfo.h"

namespace zephrion {

// What the item's decoder knows about the source, passed in as values.
struct TSourceFacts {
  std::string FileName;      // the decoder's file name (full path)
  std::string ForcedFormat;  // the decoder's forced format name, empty when probed
  int64_t Duration = -1;     // microseconds, -1 when unknown
};

// Takes the profile's default video and audio choices and its extension and metadata marker. A default
// that names no choice leaves that half of the item as it was.
void ApplyProfile(TMediaInfo& item, TProfile* profile);

// Takes a codec choice of the item's profile into the item: the choice and its codec, size, aspect,
// bit rate, frame rate and zoom (video), or codec, bit rate, sample rate and channels (audio).
void ApplyVideoChoice(TMediaInfo& item, TVideoCodc* choice);
void ApplyAudioChoice(TMediaInfo& item, TAudioCodc* choice);

// Replaces a "default" bitrate of the item by its choice's bitrate, then estimates the output size in
// bytes from the video and audio bitrates and the length to convert.
int64_t EstimateOutputSize(TMediaInfo& item, int64_t sourceDuration);

// Files are taken into the list when their format name and video codec (the demuxer's and the codec's
// short names, as the information text shows them) occur in the lists of formats and codecs the
// converter reads well.
struct TInputCheck {
  bool FormatTaken = false;
  bool VideoCodecTaken = false;  // false as well without a video stream (an empty name)
  bool Accepted() const { return FormatTaken && VideoCodecTaken; }
};
TInputCheck CheckAcceptedInput(const std::string& formatName, const std::string& videoCodec);
// The extensions (lower case, no dot) the files of the containers above carry, for choosing files to add;
// with AnyDecodable, those of every video, audio and picture file the libraries commonly read as well.
std::vector<std::string> AcceptedInputExtensions(bool anyDecodable);

TInputOptions BuildInputOptions(const TMediaInfo& item, const TSourceFacts& source);

// Draws the letters of generated output names; TPFTools::RandomLetters unless a test scripts them.
using TLetterSource = std::function<std::string(int count)>;

// The output record of an item (its name in OutputDir, never one of an existing file). The picture is
// OutputPicture of the item's request (model/PictureFit.h): "ignore_me" as the frame size takes the kept
// part of the source (even sizes) with its shape; crop amounts are percentages of the source picture; the
// zoom choice fits the kept picture into another frame shape. Throws std::invalid_argument when the item
// has a crop and its source size is not known.
TOutputOptions BuildOutputOptions(const TMediaInfo& item, const std::string& outputDir,
                                  const TLetterSource& letters = {});

}  // namespace zephrion
