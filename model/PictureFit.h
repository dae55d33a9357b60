// An item's picture choices as the picture-geometry request of its job: the source it was probed with, its
// crop, the profile's frame size and aspect and the zoom choice. Job building and the effects editor both
// read them here, so the size the editor shows is the size that comes out.
#pragma once

#include <string>

#include "media/PictureGeometry.h"
#include "model/MediaInfo.h"

namespace zephrion {

// "letterbox" and "crop" as the catalogue's zoom values name them; anything else stretches.
TZoom ZoomOf(const std::string& value);

// The disc an output extension (with its dot) asks for: 1 VCD, 2 SVCD, 3 DVD, 0 none.
int DiscTargetOf(const std::string& ext);

// An aspect text ("16:9", "1.7778") as a fraction; false (and 0/1) for an empty or unreadable one.
bool ReadAspect(const std::string& text, long long& num, long long& den);

// The request of the item's job. A frame size that is not "WIDTHxHEIGHT" (and "ignore_me") leaves FixedSize
// empty; a fixed disc frame without an asked aspect has the disc's own (16:9 for DVD, 4:3 for VCD and
// SVCD).
TOutputRequest OutputRequestOf(const TMediaInfo& item);

}  // namespace zephrion
