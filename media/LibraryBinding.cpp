/*
 * Fills a table of function pointers by symbol name, all or nothing.
 */
#include "media/LibraryBinding.h"

#include <dlfcn.h>

#include <cstdio>

namespace zephrion {

bool BindFunctions(void* module, const std::string& libraryFile, std::span<const TBoundName> names,
                   std::string& errorText) {
  for (const TBoundName& entry : names) {
    // Clears any older error, so the reason read after a failure belongs to this symbol.
    dlerror();
    void* address = dlsym(module, entry.Name);
    if (address == nullptr) {
      const char* reason = dlerror();
      char text[1024];
      std::snprintf(text, sizeof text, "Load function %s@%s error: %s", entry.Name, libraryFile.c_str(),
                    reason != nullptr ? reason : "symbol not found");
      errorText = text;
      // Slots before the missing name are already filled, so the whole table is cleared.
      UnbindFunctions(names);
      return false;
    }
    *entry.Slot = address;
  }
  return true;
}

void UnbindFunctions(std::span<const TBoundName> names) {
  for (const TBoundName& entry : names) *entry.Slot = nullptr;
}

}  // namespace zephrion
