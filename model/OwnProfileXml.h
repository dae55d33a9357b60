// The file of a profile of the user's own, in the catalogue's profile format: what the loader reads back.
#pragma once

#include <string>

#include "model/MediaInfo.h"

namespace zephrion {

// The profile Id named Name that gives back the item's settings: the codec choices of the item's profile
// (with their codec files as that profile refers to them and their values and lists), the item's choices as
// the defaults holding the item's values, and an <own> element with the profile it was made from and the
// values the choices do not hold. The item must have a profile.
std::string OwnProfileXml(const std::string& id, const std::string& name, const TMediaInfo& item);

}  // namespace zephrion
