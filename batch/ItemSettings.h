// What a user sets on an item after probing it: the profile with its default choices, another codec
// choice, the quality, a clip range, a crop and the volume; and the output-size estimate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "batch/BatchItem.h"
#include "model/CommaText.h"

namespace zephrion {

// Takes the profile's default choices, extension and metadata marker, then estimates the output size.
void ApplyProfileToItem(TBatchItem& item, TProfile* profile);

// The estimated output size in bytes (a "default" bitrate is replaced by its choice's); -1 for a constant
// quality, whose size is not known in advance.
int64_t UpdateEstimate(TBatchItem& item);

// The quick panel's quality selector.
enum class TQuality { None, High, Normal, Low, Custom };

// What the selector shows for a bitrate text: Low for the first entry of the list, High for the last,
// else Normal when it equals the choice's own bitrate, else Custom; None without a list.
TQuality QualityShown(const TOptionalList& bitrates, const std::string& bitrate, const std::string& choiceBitrate);
// Stores the chosen quality: High the last entry, Low the first, Normal "default"; Custom and None (or a
// choice without a list) change nothing. True when Bitrate changed.
bool ChooseQuality(TQuality quality, const TOptionalList& bitrates, std::string& bitrate);
// The choice applied to both halves of the item (video only when its profile has video choices).
void ApplyQualityToItem(TBatchItem& item, TQuality quality);

// Changes after the profile's defaults; what is not set stays.
struct TItemOverrides {
  std::optional<std::string> VideoChoice;  // name of a video choice of the item's profile
  std::optional<std::string> AudioChoice;
  std::optional<std::string> FrameSize;  // "WIDTHxHEIGHT"
  std::optional<TQuality> Quality;
  std::optional<int> VideoQuality;  // a constant quality instead of a bitrate (the codec's own scale)
  std::optional<int64_t> Start;     // microseconds from the file's start
  std::optional<int64_t> Length;    // microseconds; without it the clip runs to the file's end
  std::optional<TCropEft> Crop;
  std::optional<int> Volume;  // percent
  std::optional<TAudioTrackChoice> AudioTrack;
};

// Empty when the overrides fit the profile, else a text for the user (a choice name it does not have, a
// frame size that is no size or larger than the engine makes, a constant quality for a video codec without
// that mode or out of its scale).
std::string CheckOverrides(const TProfile& profile, const TItemOverrides& overrides);

// Applies the overrides to an item that has a profile. Throws std::invalid_argument with a text for the
// user when CheckOverrides refuses them, the clip lies outside the file or the file has no such audio track.
void ApplyOverrides(TBatchItem& item, const TItemOverrides& overrides);

}  // namespace zephrion
