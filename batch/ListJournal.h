// The journal of a window's list: every item's file, profile, values and effects and what became of its
// conversion, so that a list the program could not close normally (killed, a crash, a power loss, a
// logout) can be brought back at the next start. One versioned XML document; reading it checks every
// value, so a damaged or foreign file is refused as a whole with a reason and never half restored.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/BatchItem.h"
#include "batch/BatchText.h"
#include "model/Catalog.h"
#include "model/MediaInfo.h"

namespace pugi {
class xml_document;
}

namespace zephrion {

inline constexpr int kListJournalVersion = 1;

enum class TJournalState {
  Waiting,     // not converted yet (or stopped)
  Converting,  // its task ran: a journal that still says so was left by a program that died during it
  Converted,   // OutputFile is the finished output
  Failed,      // FailureText says why
};

// What became of an item's conversion, as its list keeps it.
struct TItemRunState {
  TJournalState State = TJournalState::Waiting;
  std::string OutputFile;   // Converting, Converted
  std::string FailureText;  // Failed
};

// One row of a list, as the journal takes it from the window.
struct TJournalRow {
  const TMediaInfo* Info = nullptr;
  const TItemRunState* Run = nullptr;
  bool Selected = false;
};

// The journal document of a list (built on the list's thread; saving it may happen on another).
std::unique_ptr<pugi::xml_document> MakeListJournal(const std::vector<TJournalRow>& rows);
// The document as the text of its file.
std::string ListJournalText(const pugi::xml_document& journal);

// One item read back. Settings holds the source path, the profile with its choices (pointers into the
// catalogue), the values and the effects; its probe fields are empty.
struct TJournalItem {
  TMediaInfo Settings;
  TItemRunState Run;
  bool Selected = false;
  // The journal named a profile the catalogue no longer has: the item comes back without one.
  std::string MissingProfile;
};

struct TListJournal {
  std::vector<TJournalItem> Items;  // in list order
};

struct TJournalRead {
  bool Ok = false;
  std::string Error;  // why the file was refused ("line 3: ...", "not a list journal", ...)
  TListJournal Journal;
};

// Reads and checks a journal file, resolving profiles by their UniqueId in the catalogue.
TJournalRead ReadListJournal(const std::string& fileName, const TGeneral& catalogue);

// Puts the saved profile, choices, values and effects on a freshly probed item (its probe fields stay)
// and updates its estimate. An added subtitle file that can no longer be read is dropped: the line for the
// log that says so.
std::optional<TBatchText> RestoreItemSettings(TBatchItem& item, const TJournalItem& saved);

// The output of a conversion that was cut off by the program's end may be deleted: its name is one the job
// builder gives the outputs of that source with the item's extension (SOURCE_(new)_XXXX.EXT, the source's
// name perhaps shortened), and it is not the source itself. Anything else a journal names is left alone.
bool IsPartialOutputOf(const TJournalItem& item);

}  // namespace zephrion
