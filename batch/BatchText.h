// The texts the batch layer hands up to a front end, as records: what happened (a kind) and its variable
// parts (a file name, the library's failure text). Each front end renders them: the command line with the
// system's own wording below, the desktop window through its translations of the same wording.
#pragma once

#include <string>
#include <string_view>

namespace zephrion {

enum class TBatchTextKind {
  Blank,          // an empty log line that sets a failure off from the lines around it
  NotSupported,   // FileName opened but is not an input the converter takes
  Unreadable,     // Detail: why the decoder could not open the file
  DecodeFailed,   // Detail: why the first picture did not decode
  BitmapFailed,   // Detail: why the decoded picture could not be copied out
  OpenFailed,     // Detail: why the encoder could not add the item's task
  CannotConvert,  // Detail: why the item's job could not be built or its output set
  AudioOnly,      // FileName has no video: a video profile converts its audio alone
  Busy,           // a batch still runs: no other may start
};

struct TBatchText {
  TBatchTextKind Kind = TBatchTextKind::Blank;
  std::string FileName;
  std::string Detail;
};

// The system's wording of a kind: "%1" stands for the file name, "%2" for the detail.
const char* BatchTextFormat(TBatchTextKind kind);

// Format with "%1" and "%2" filled in from the record, in one pass (a name or detail that itself holds
// "%1" or "%2" is kept as it is).
std::string FillBatchText(std::string_view format, const TBatchText& text);

// The record in the system's own wording.
std::string BatchTextString(const TBatchText& text);

}  // namespace zephrion
