// The module cache and the folder step of module loading.
#include "media/ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>

namespace zephrion {
namespace {

// Path to handle; modules stay loaded for the life of the process, so the cache is never emptied.
struct TModuleCache {
  std::mutex Lock;
  std::map<std::string, void*> Modules;
};

TModuleCache& Cache() {
  static TModuleCache cache;
  return cache;
}

}  // namespace

void* LoadModule(const std::string& path, std::string& errorText) {
  TModuleCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.Lock);
  const auto found = cache.Modules.find(path);
  if (found != cache.Modules.end()) return found->second;
  dlerror();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    errorText = reason != nullptr ? reason : "cannot load " + path;
    return nullptr;
  }
  cache.Modules.emplace(path, module);
  return module;
}

void* ModuleEntry(void* module, const char* name) { return module != nullptr ? dlsym(module, name) : nullptr; }

std::string PathWithFolder(const std::string& path, const std::string& folder) {
  std::string_view rest = path;
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    if (rest.substr(0, colon) == folder) return path;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  // No trailing separator for an empty search list: an empty entry would mean the current directory.
  return path.empty() ? folder : folder + ":" + path;
}

TModuleFolderScope::TModuleFolderScope(const std::string& folder) {
  if (char* current = ::getcwd(nullptr, 0)) {
    SavedDirectory = current;
    std::free(current);
  }
  Changed = !SavedDirectory.empty() && ::chdir(folder.c_str()) == 0;
  const char* searchPath = std::getenv("PATH");
  const std::string oldPath = searchPath != nullptr ? searchPath : "";
  const std::string newPath = PathWithFolder(oldPath, folder);
  if (newPath != oldPath) ::setenv("PATH", newPath.c_str(), 1);
}

TModuleFolderScope::~TModuleFolderScope() {
  if (Changed) {
    [[maybe_unused]] const int restored = ::chdir(SavedDirectory.c_str());
  }
}

}  // namespace zephrion
