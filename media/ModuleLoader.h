// Plug-in modules of the program (the engine's frame hooks): dynamic libraries loaded by their path once
// per process and never unloaded, and their exported entry points.
#pragma once

#include <string>

namespace zephrion {

// The handle of the module at Path, loaded on the first request for exactly that path and taken from the
// process-wide cache afterwards. A path with a folder part is loaded as given (make it absolute first); a
// bare name goes through the system's library search. Null with the system's text in ErrorText when the
// module cannot be loaded.
void* LoadModule(const std::string& path, std::string& errorText);

// The exported entry point Name of a loaded module, or null.
void* ModuleEntry(void* module, const char* name);

// While it lives the current directory is Folder (restored at destruction, in every outcome); Folder is put
// at the front of the "PATH" search list unless one of its entries already is Folder, and stays there.
class TModuleFolderScope {
 public:
  explicit TModuleFolderScope(const std::string& folder);
  ~TModuleFolderScope();
  TModuleFolderScope(const TModuleFolderScope&) = delete;
  TModuleFolderScope& operator=(const TModuleFolderScope&) = delete;

 private:
  std::string SavedDirectory;
  bool Changed = false;
};

// "PATH" with Folder in front, or Path itself when one of its ":"-separated entries is Folder already.
std::string PathWithFolder(const std::string& path, const std::string& folder);

}  // namespace zephrion
