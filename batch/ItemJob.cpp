/*
 * Builds the input and output records for converting one item, or throws when its profile or
 * subtitle choice cannot be met. The builder's records come first; they are then adjusted to the
 * streams the probe found, and the subtitle choice is applied last because it works on both
 * finished records. The item itself is only read, so a refusal leaves it unchanged.
 */
#include "batch/ItemJob.h"

#include "media/Av.h"
#include "model/JobBuilder.h"
#include "model/SubtitleJob.h"

namespace zephrion {
namespace {

// The item's subtitle choice in its records; EItemRefused when it cannot be met.
void ApplySubtitles(const TBatchItem& item, TItemJob& job) {
  const TMediaInfo& info = item.Info;
  const TSubtitleChoice& choice = info.Subtitles;
  // Only text subtitles need this filter, and FFmpeg can be built without it. Bitmap tracks pass,
  // and a choice that finds no track is left to ApplySubtitleChoice.
  if (choice.Mode == TSubtitleMode::Burn && av::avfilter_get_by_name("subtitles") == nullptr) {
    const TSubtitleTrack* track = ChosenSubtitleTrack(choice, info.SubtitleTracks);
    if (track != nullptr && !track->Bitmap) throw EItemRefused({TBatchTextKind::SubtitleBurnUnavailable, {}, {}});
  }
  const TSubtitleSources sources{info.SubtitleTracks, item.Facts.VideoStreamIndex, item.Facts.AudioStreamIndex};
  switch (ApplySubtitleChoice(info, sources, job.Input, job.Output)) {
    case TSubtitleRefusal::None:
      return;
    case TSubtitleRefusal::NoSuchTrack:
      // Tracks count from 0 inside and from 1 for the user, so track 2 is named "3"; an added file
      // has no number and shows as "+".
      throw EItemRefused({TBatchTextKind::SubtitleTrackMissing, info.FileName,
                          choice.Track == kAddedSubtitleTrack ? "+" : std::to_string(choice.Track + 1)});
    case TSubtitleRefusal::NotCarried:
      throw EItemRefused({TBatchTextKind::SubtitlesNotCarried, info.FileName, info.OutputExt});
    case TSubtitleRefusal::BitmapNotCarried:
      throw EItemRefused({TBatchTextKind::SubtitleBitmapNotCarried, info.FileName, info.OutputExt});
  }
}

}  // namespace

TItemJob BuildItemJob(const TBatchItem& item, const std::string& outputDir, bool watermarkHook) {
  const TMediaInfo& info = item.Info;
  // A profile without video choices makes audio files; an item without a profile does not count as
  // one.
  const bool audioProfile = info.Profile != nullptr && info.Profile->VideoChoices.empty();
  if (audioProfile && !item.Facts.HasAudio())
    throw EItemRefused({TBatchTextKind::NoAudio, info.FileName,
                        info.Profile->FullName.empty() ? info.Profile->UniqueId : info.Profile->FullName});
  TItemJob job;
  // Probing never forces a format.
  job.Input = BuildInputOptions(info, {info.FilePath, {}, item.Facts.Duration});
  job.Output = BuildOutputOptions(info, outputDir);
  // AudioOnly marks a file whose missing video turned the picture off here, not an output that the
  // builder had already left without video.
  if (!item.Facts.HasVideo() && !job.Output.VideoDisable) {
    job.Output.VideoDisable = true;
    job.AudioOnly = true;
  }
  // An output without audio keeps the stream choice the builder gave it.
  if (!job.Output.AudioDisable) {
    const bool several = OutputHoldsSeveralAudioTracks(info);
    job.Output.AudioStreams = ChosenAudioStreams(info.AudioTracks, info.AudioTrack, several);
    job.OneAudioTrack = info.AudioTrack.All && !several && info.AudioTracks.size() > 1;
  }
  // The input hook draws nothing; a hook that is not asked for costs the run no picture conversion.
  job.Output.VideoInputHook = false;
  job.Output.VideoOutputHook = watermarkHook;
  ApplySubtitles(item, job);
  return job;
}

}  // namespace zephrion
