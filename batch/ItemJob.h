// The option records of one item's task: the job builder's records with what the probe knows about the
// file's streams and what the run asks of the hooks.
#pragma once

#include <stdexcept>
#include <string>

#include "batch/BatchItem.h"
#include "batch/BatchText.h"
#include "encoder/FFEncodeOptions.h"

namespace zephrion {

struct TItemJob {
  TInputOptions Input;
  TOutputOptions Output;
  bool AudioOnly = false;  // the file has no video: only its audio is converted
};

// The item cannot be converted with its profile; Reason says why, for each front end to word (what()
// holds the system's own wording).
class EItemRefused : public std::invalid_argument {
 public:
  explicit EItemRefused(TBatchText reason)
      : std::invalid_argument(BatchTextString(reason)), Reason(std::move(reason)) {}
  TBatchText Reason;
};

// Throws EItemRefused for an audio profile on a file without audio, std::invalid_argument with a text for
// the user when the job cannot be built (a frame size that is not WIDTHxHEIGHT).
// WatermarkHook: the output hook is asked for (only items with a watermark need it).
TItemJob BuildItemJob(const TBatchItem& item, const std::string& outputDir, bool watermarkHook);

}  // namespace zephrion
