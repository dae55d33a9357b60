// The batch layer's texts in the window's language: the system's Chinese wording of each kind, translated
// like every other window text (the Chinese wording is the source), with the record's parts filled in.
#pragma once

#include <QString>

#include "batch/BatchText.h"

namespace zephrion {

QString WindowText(const TBatchText& text);

}  // namespace zephrion
