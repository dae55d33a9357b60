// PNG files of bitmaps, for the verbs that write pictures.
#pragma once

#include <string>

#include "media/Bitmap.h"

namespace zephrion::cli {

// Encodes a 24-bit bitmap with the libraries' PNG encoder; 0 or a library error code.
int EncodePng(const Bitmap& bitmap, std::string& png);

// Encodes the bitmap and writes it as the whole file FileName (which takes the name only when complete);
// false after printing the failure with its cause.
bool WritePngFile(const Bitmap& bitmap, const std::string& fileName);

}  // namespace zephrion::cli
