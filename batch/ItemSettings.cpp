/*
 * Changes an item's conversion settings: a whole profile, a quality step, or a set of single
 * overrides. Overrides are first checked against the profile by CheckOverrides, which a caller can
 * also use alone without an item. ApplyOverrides then writes them in an order where later steps
 * build on earlier ones, and ends by renewing the size estimate. Refusals are texts from
 * CheckOverrides and std::invalid_argument from ApplyOverrides.
 */
#include "batch/ItemSettings.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "engine/FrameSizeLimit.h"
#include "media/TextParsing.h"
#include "model/JobBuilder.h"

namespace zephrion {
namespace {

constexpr const char* kDefaultBitrate = "default";

// Gives the first choice with this name, or null. The profile keeps ownership, so the pointer is
// good only as long as the profile's choice is. The cast on the last line gives both returns the
// same type, which auto* needs.
template <typename Choices>
auto* FindChoice(const Choices& choices, const std::string& name) {
  for (const auto& choice : choices)
    if (choice->Name == name) return choice.get();
  return static_cast<typename Choices::value_type::pointer>(nullptr);
}

}  // namespace

void ApplyProfileToItem(TBatchItem& item, TProfile* profile) {
  ApplyProfile(item.Info, profile);
  UpdateEstimate(item);
}

int64_t UpdateEstimate(TBatchItem& item) { return EstimateOutputSize(item.Info, item.Facts.Duration); }

// Reads the list as running from low to high. With 500k, 1000k and 2000k, the first shows as Low
// and the last as High; 1000k is Normal if it is the choice's own bitrate, else Custom. The ends
// are tested first, so a choice's own bitrate that is also the first entry shows as Low, as does
// the entry of a list of one.
TQuality QualityShown(const TOptionalList& bitrates, const std::string& bitrate, const std::string& choiceBitrate) {
  if (!bitrates || bitrates->empty()) return TQuality::None;
  const auto found = std::find(bitrates->begin(), bitrates->end(), bitrate);
  if (found == bitrates->begin()) return TQuality::Low;
  if (found != bitrates->end() && found + 1 == bitrates->end()) return TQuality::High;
  return bitrate == choiceBitrate ? TQuality::Normal : TQuality::Custom;
}

// Returns whether the bitrate changed. Normal stores the word "default" instead of an entry of the
// list; Custom and None leave the bitrate alone.
bool ChooseQuality(TQuality quality, const TOptionalList& bitrates, std::string& bitrate) {
  if (!bitrates || bitrates->empty()) return false;
  const std::string before = bitrate;
  switch (quality) {
    case TQuality::High:
      bitrate = bitrates->back();
      break;
    case TQuality::Low:
      bitrate = bitrates->front();
      break;
    case TQuality::Normal:
      bitrate = kDefaultBitrate;
      break;
    case TQuality::Custom:
    case TQuality::None:
      break;
  }
  return bitrate != before;
}

void ApplyQualityToItem(TBatchItem& item, TQuality quality) {
  TMediaInfo& info = item.Info;
  // An audio profile has no video choices, so its item's video bitrate stays untouched.
  if (info.Profile != nullptr && !info.Profile->VideoChoices.empty() && info.VideoChoice != nullptr)
    ChooseQuality(quality, info.VideoChoice->Bitrate.Items, info.VideoBitrate);
  if (info.AudioChoice != nullptr) ChooseQuality(quality, info.AudioChoice->Bitrate.Items, info.AudioBitrate);
}

// An empty result means accepted. Only the profile is consulted here; what depends on the file,
// such as its length and audio tracks, is checked in ApplyOverrides.
std::string CheckOverrides(const TProfile& profile, const TItemOverrides& o) {
  if (o.VideoChoice && FindChoice(profile.VideoChoices, *o.VideoChoice) == nullptr)
    return "profile " + profile.UniqueId + " has no video choice named " + *o.VideoChoice;
  if (o.AudioChoice && FindChoice(profile.AudioChoices, *o.AudioChoice) == nullptr)
    return "profile " + profile.UniqueId + " has no audio choice named " + *o.AudioChoice;
  if (o.VideoQuality) {
    // The quality is judged by the codec that will be in use: the overriding choice, else the
    // profile's default. value_or returns a temporary, which the const reference keeps alive.
    const std::string& videoName = o.VideoChoice.value_or(profile.DefaultVideo);
    const TVideoCodc* video = FindChoice(profile.VideoChoices, videoName);
    if (const std::string refusal = QualityRefusal(video != nullptr ? video->Codec : "", *o.VideoQuality);
        !refusal.empty())
      return refusal;
  }
  if (o.FrameSize) {
    const std::optional<TPictureSize> size = ParseFrameSize(*o.FrameSize);
    if (!size) return "'" + *o.FrameSize + "' is not a frame size WIDTHxHEIGHT";
    // This returns the final verdict whether the size is refused or not, so a further check has to
    // come before this block.
    return FrameSizeRefusal(size->Width, size->Height);
  }
  return {};
}

void ApplyOverrides(TBatchItem& item, const TItemOverrides& o) {
  TMediaInfo& info = item.Info;
  if (info.Profile == nullptr) throw std::invalid_argument("the item has no profile");
  TProfile& profile = *info.Profile;
  // Checked before the first write, so an unknown choice name or a bad frame size leaves the item
  // as it was.
  if (const std::string refusal = CheckOverrides(profile, o); !refusal.empty()) throw std::invalid_argument(refusal);
  if (o.VideoChoice) ApplyVideoChoice(info, FindChoice(profile.VideoChoices, *o.VideoChoice));
  if (o.AudioChoice) ApplyAudioChoice(info, FindChoice(profile.AudioChoices, *o.AudioChoice));
  if (o.FrameSize) info.FrameSize = *o.FrameSize;
  // Must follow the choices above, because the quality step picks from the bitrate lists of the
  // choices the item has now.
  if (o.Quality) ApplyQualityToItem(item, *o.Quality);
  if (o.VideoQuality) {
    info.RateControl = TRateControl::Quality;
    info.VideoQuality = *o.VideoQuality;
  }
  if (o.Start || o.Length) {
    auto clip = std::make_unique<TDurationEft>();
    clip->Enabled = true;
    clip->StartTime = o.Start.value_or(0);
    if (o.Length) {
      clip->Duration = *o.Length;
    } else {
      // Without a given length the clip runs to the end of the file: a duration of 60 and a start
      // of 10 give 50. A start of 70 gives -10, which the check below refuses.
      if (item.Facts.Duration <= 0)
        throw std::invalid_argument("the file's length is unknown: give a length with the start");
      clip->Duration = item.Facts.Duration - clip->StartTime;
    }
    if (clip->Duration <= 0) throw std::invalid_argument("the start lies at or after the end of the file");
    // Stored only once it has passed, so a refused clip does not replace the item's present one.
    info.Clip = std::move(clip);
  }
  if (o.Crop) info.Crop = std::make_unique<TCropEft>(*o.Crop);
  if (o.Volume) info.Volume = *o.Volume;
  if (o.AudioTrack) {
    const int count = static_cast<int>(info.AudioTracks.size());
    if (count == 0) throw std::invalid_argument("the file has no audio track to choose");
    // Tracks count from 0, so with two tracks index 2 is refused and named "audio track 3".
    if (o.AudioTrack->Track >= count)
      throw std::invalid_argument("audio track " + std::to_string(o.AudioTrack->Track + 1) +
                                  " does not exist: the file has " + std::to_string(count) +
                                  (count == 1 ? " audio track" : " audio tracks"));
    info.AudioTrack = *o.AudioTrack;
  }
  UpdateEstimate(item);
}

}  // namespace zephrion
