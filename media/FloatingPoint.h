// All floating-point exceptions stay masked while the media libraries are in use: they compute with
// values that would otherwise trap. Threads started later inherit the setting.
#pragma once

namespace zephrion {

void MaskFloatingPointExceptions();  // saves the current state first
void RestoreFloatingPointState();

}  // namespace zephrion
