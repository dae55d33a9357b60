#include "batch/ItemJob.h"

#include "model/JobBuilder.h"

namespace zephrion {

TItemJob BuildItemJob(const TBatchItem& item, const std::string& outputDir, bool watermarkHook) {
  const TMediaInfo& info = item.Info;
  const bool audioProfile = info.Profile != nullptr && info.Profile->VideoChoices.empty();
  if (audioProfile && !item.Facts.HasAudio())
    throw EItemRefused({TBatchTextKind::NoAudio, info.FileName,
                        info.Profile->FullName.empty() ? info.Profile->UniqueId : info.Profile->FullName});
  TItemJob job;
  // Probing never forces a format.
  job.Input = BuildInputOptions(info, {info.FilePath, {}, item.Facts.Duration});
  job.Output = BuildOutputOptions(info, outputDir);
  if (!item.Facts.HasVideo() && !job.Output.VideoDisable) {
    job.Output.VideoDisable = true;
    job.AudioOnly = true;
  }
  // The input hook draws nothing; a hook that is not asked for costs the run no picture conversion.
  job.Output.VideoInputHook = false;
  job.Output.VideoOutputHook = watermarkHook;
  return job;
}

}  // namespace zephrion
