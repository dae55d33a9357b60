// What a user sets on an item's subtitles: the mode (none, keep, burn), the track, and a subtitle file
// added to it. Both front ends go through these rules.
#pragma once

#include <optional>
#include <string>

#include "batch/BatchItem.h"
#include "batch/BatchText.h"

namespace zephrion {

// Adds a subtitle file to the item as its chosen track: an item that dropped subtitles now keeps it, or
// burns it when its container takes no subtitles. False with Problem set when the file cannot be read; the
// item is then unchanged.
bool AddSubtitleFile(TMediaInfo& item, const std::string& path, TBatchText& problem);

// Forgets the added file; a choice of it goes back to the file's first track (none without tracks).
void RemoveSubtitleFile(TMediaInfo& item);

// The command line's subtitle options for every item of a batch.
struct TSubtitleRequest {
  std::optional<TSubtitleMode> Mode;     // unset: none, or with AddedFile as AddSubtitleFile chooses
  std::optional<int> Track;              // the file's subtitle track counted from 1
  std::optional<std::string> AddedFile;  // the track unless Track names another
};

// Applies the request to a probed item with its profile; throws EItemRefused (batch/ItemJob.h) for a track
// the file does not have or an added file that cannot be read.
void ApplySubtitleRequest(TMediaInfo& item, const TSubtitleRequest& request);

}  // namespace zephrion
