/*
 * Changes an item's subtitle choice in place, for a file added, a file removed or a whole
 * command-line request. The request runs the same adding step first, then lets an explicit mode
 * and track replace what that step chose.
 */
#include "batch/ItemSubtitles.h"

#include "batch/ItemJob.h"
#include "batch/SubtitleFile.h"
#include "model/SubtitleJob.h"

namespace zephrion {

bool AddSubtitleFile(TMediaInfo& item, const std::string& path, TBatchText& problem) {
  TSubtitleFileResult read = ReadSubtitleFile(path);
  if (!read.Readable) {
    problem = read.Problem;
    return false;
  }
  TSubtitleChoice& choice = item.Subtitles;
  choice.Added = std::move(read.Added);
  choice.Track = kAddedSubtitleTrack;
  if (choice.Mode == TSubtitleMode::None)
    choice.Mode =
        SubtitleCarriageOf(item.OutputExt) == TSubtitleCarriage::None ? TSubtitleMode::Burn : TSubtitleMode::Keep;
  return true;
}

void RemoveSubtitleFile(TMediaInfo& item) {
  TSubtitleChoice& choice = item.Subtitles;
  choice.Added = {};
  // Any other chosen track stays as it is, and the mode with it.
  if (choice.Track != kAddedSubtitleTrack) return;
  choice.Track = 0;
  if (item.SubtitleTracks.empty()) choice.Mode = TSubtitleMode::None;
}

void ApplySubtitleRequest(TMediaInfo& item, const TSubtitleRequest& request) {
  TSubtitleChoice& choice = item.Subtitles;
  if (request.AddedFile) {
    TBatchText problem;
    if (!AddSubtitleFile(item, *request.AddedFile, problem)) throw EItemRefused(problem);
  }
  if (request.Mode) choice.Mode = *request.Mode;
  if (!request.Track) return;
  // The request counts tracks from 1 and the item from 0: with two tracks, 2 is stored as 1 and 3
  // is refused.
  if (*request.Track < 1 || *request.Track > static_cast<int>(item.SubtitleTracks.size()))
    throw EItemRefused({TBatchTextKind::SubtitleTrackMissing, item.FileName, std::to_string(*request.Track)});
  choice.Track = *request.Track - 1;
}

}  // namespace zephrion
