// One bound name: the exported symbol and the pointer that receives it.
#pragma once

#include <span>
#include <string>

namespace zephrion {

struct TBoundName {
  const char* Name;
  void** Slot;
};

// Looks every name up in the module; the first missing one fails with
// "Load function %s@%s error: %s" in ErrorText and leaves the table unbound.
bool BindFunctions(void* module, const std::string& libraryFile, std::span<const TBoundName> names,
                   std::string& errorText);
void UnbindFunctions(std::span<const TBoundName> names);

// The name tables of each library, in the order of their lists.
std::span<const TBoundName> AvUtilNames();
std::span<const TBoundName> SwResampleNames();
std::span<const TBoundName> SwScaleNames();
std::span<const TBoundName> PostProcNames();
std::span<const TBoundName> AvCodecNames();
std::span<const TBoundName> AvFormatNames();
std::span<const TBoundName> AvFilterNames();
std::span<const TBoundName> AvDeviceNames();
std::span<const TBoundName> SdlNames();
std::span<const TBoundName> CrtNames();

}  // namespace zephrion
