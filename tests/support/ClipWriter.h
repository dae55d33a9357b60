// Writing one synthetic clip: the lavfi test sources are decoded, converted to what each encoder takes,
// encoded with the real encoders and muxed into one file.
#pragma once

#include <string>

#include "media/Av.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {

// Writes the clip of spec to path with the given muxer. Throws std::runtime_error with the library's text.
void WriteClip(const TClipSpec& spec, const AVOutputFormat* format, const std::string& path);

// The library's text for one of its error codes.
std::string ErrorText(int error);

}  // namespace zephrion::test
