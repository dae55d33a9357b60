// The batch layer's texts in the window's language: the system's wording of each kind (the window's own
// Chinese one where the system's is English), translated like every other window text (the Chinese
// wording is the source), with the record's parts filled in.
#pragma once

#include <QString>

#include "batch/BatchText.h"

namespace zephrion {

QString WindowText(const TBatchText& text);

}  // namespace zephrion
