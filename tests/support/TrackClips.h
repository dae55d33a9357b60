// Clips for choosing audio tracks and finding black bars: a film with two audio tracks in two languages,
// and pictures with bars of known size.
#pragma once

#include <string>

#include "tests/support/TestMedia.h"

namespace zephrion::test {

// Two audio tracks: "eng" titled "English" first, "ger" titled "Deutsch" second; the file's extension
// picks the muxer. 320x240, 2 s.
TClipSpec TwoLanguageClip(const std::string& fileName, const std::string& videoCodec, const std::string& audioCodec);

enum class TBarsKind {
  Letterbox,  // a 16:9 picture inside 4:3: 640x480 with 60 rows of bars at the top and the bottom
  Pillarbox,  // a 4:3 picture inside 16:9: 640x360 with 80 columns of bars at the left and the right
  DarkScene,  // the letterbox whose first second is a dark scene (the picture at a tenth of its brightness and colour)
  NoBars,     // a 640x360 picture without bars
};

// The bars are black with noise over them (as a recording has), like the picture; H.264 in MP4, 2 s.
TClipSpec BarsClip(TBarsKind kind);

}  // namespace zephrion::test
