// One file of a batch: what probing it found (typed facts from the decoder and the list item's record read
// from the decoder's report), the decoder kept with it, and its first picture for a thumbnail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "batch/BatchText.h"
#include "media/Bitmap.h"
#include "media/PictureGeometry.h"
#include "model/MediaInfo.h"

namespace zephrion {

// What the decoder reports about the file, as values.
struct TProbeFacts {
  std::string FormatName;  // the demuxer's short name ("avi", "mov,mp4,m4a,3gp,3g2,mj2")
  int64_t FileSize = -1;   // bytes, -1 when unknown
  int64_t Duration = -1;   // microseconds, -1 when unknown
  int VideoStreamCount = 0;
  int AudioStreamCount = 0;
  // The first video stream; empty and 0 without one.
  std::string VideoCodec;  // codec name ("h264", "mpeg4")
  int Width = 0;
  int Height = 0;
  TSampleAspect SampleAspect;  // unknown when the file does not say (square pixels)
  // The first audio stream; empty and 0 without one.
  std::string AudioCodec;
  int SampleRate = 0;
  int Channels = 0;

  bool HasVideo() const { return VideoStreamCount > 0; }
  bool HasAudio() const { return AudioStreamCount > 0; }
};

// An item holds no open file: the decoder that probed it is closed again, and its task opens the file anew
// when it starts, so that a list of any length holds no descriptor while it waits.
class TBatchItem {
 public:
  TMediaInfo Info;  // the item's record; the front end's panels edit it (FilePath empty: not probed)
  TProbeFacts Facts;
  // The first decoded picture (24 bits), empty when the file has no video or it did not decode. Its
  // pixels have the source's sample aspect: draw it at ThumbnailDisplaySize() to show its real shape.
  Bitmap Thumbnail;
  bool HasThumbnail = false;

  // The thumbnail's size with the sample aspect applied (its pixel size for square pixels).
  TPictureSize ThumbnailDisplaySize() const;
};

enum class TProbeStatus {
  Accepted,    // Item is set
  Refused,     // the file opened but is not taken; Problem is the refusal for the user (NotSupported)
  Unreadable,  // the decoder could not open the file; Problem holds its error (the list skips it silently)
};

struct TProbeResult {
  TProbeStatus Status = TProbeStatus::Unreadable;
  std::unique_ptr<TBatchItem> Item;
  TBatchText Problem;
  // Refused: why, for a front end that says more than Problem. The parts of the accepted-input rule the
  // file fails (RefusedContainer, RefusedCodec, RefusedNoVideo), or NothingDecodes when every decodable
  // file was asked for.
  std::vector<TBatchText> Reasons;
  // Lines for the program's log (a thumbnail that did not decode); the caller logs them on its thread.
  std::vector<TBatchText> LogLines;

  // Problem in the system's own wording.
  std::string Message() const { return BatchTextString(Problem); }
  // Problem with its reasons (and, for the rule's refusal, how to take the file all the same), in one
  // language.
  std::string Explained(TTextLanguage language) const;
};

struct TProbeOptions {
  // Off: only the video formats and codecs the converter was made for are taken. On: every file whose
  // video or audio the libraries decode.
  bool AnyDecodable = false;
  bool Thumbnail = true;  // decode the first picture
};

// Opens, reads and judges one file. Safe to call on several threads at once (each call has its own
// decoder); the media libraries must be loaded. Never throws.
TProbeResult ProbeFile(const std::string& path, const TProbeOptions& options = {});

// A new item name: 16 random letters A-Z, a-z followed by the decimal position in the list being added.
std::string MakeItemName(int position);

}  // namespace zephrion
