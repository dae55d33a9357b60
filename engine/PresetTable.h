// The built-in option presets: H.264 (libx264) settings as library option lines, one name=value a line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zephrion {

// The preset names in table order.
const std::vector<std::string>& BuiltInPresetNames();

// The text of the preset of that name (compared without regard to case), or nothing.
std::optional<std::string> BuiltInPreset(const std::string& name);

}  // namespace zephrion
