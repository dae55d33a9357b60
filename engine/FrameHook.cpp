// Frame hook modules: loading through the module cache, the entry points, configuration and the calls.
#include "engine/FrameHook.h"

#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "media/Av.h"
#include "media/ModuleLoader.h"

namespace zephrion {

TFrameHookList::~TFrameHookList() { FrameHookRelease(*this); }

int FrameHookAdd(TFrameHookList& list, int argc, char* argv[]) {
  if (argc < 1) return -2;
  const std::filesystem::path given(argv[0]);
  // A module with a folder part is loaded by its full path, found from the directory of the caller; its
  // folder is the current directory while it loads and joins the search path.
  std::string path = argv[0];
  std::optional<TModuleFolderScope> folderScope;
  if (given.has_parent_path()) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(given, error).lexically_normal();
    if (!error) path = full.string();
    folderScope.emplace(std::filesystem::path(path).parent_path().string());
  }

  std::string errorText;
  void* module = LoadModule(path, errorText);
  if (module == nullptr) {
    av::av_log(nullptr, AV_LOG_ERROR, "%s\n", errorText.c_str());
    return -1;
  }
  TFrameHook hook;
  hook.Configure = reinterpret_cast<TFrameHookConfigureFn>(ModuleEntry(module, "Configure"));
  hook.Process = reinterpret_cast<TFrameHookProcessFn>(ModuleEntry(module, "Process"));
  hook.Release = reinterpret_cast<TFrameHookReleaseFn>(ModuleEntry(module, "Release"));
  if (hook.Process == nullptr) {
    av::av_log(nullptr, AV_LOG_ERROR, "Failed to find Process entrypoint in %s\n", argv[0]);
    return -2;
  }
  if (hook.Configure == nullptr && argc > 1) {
    av::av_log(nullptr, AV_LOG_ERROR, "Failed to find Configure entrypoint in %s\n", argv[0]);
    return -2;
  }
  // Room for the entry first, so a configured context is never left without its entry.
  try {
    list.Hooks.reserve(list.Hooks.size() + 1);
  } catch (const std::bad_alloc&) {
    return -12;
  }
  if (hook.Configure != nullptr && hook.Configure(&hook.Ctx, argc, argv) != 0) {
    av::av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", argv[0]);
    return -22;
  }
  list.Hooks.push_back(hook);
  return 0;
}

void FrameHookProcess(const TFrameHookList& list, TFrameHookPicture& picture, int pixelFormat, int width, int height,
                      int64_t pts) {
  for (const TFrameHook& hook : list.Hooks) hook.Process(hook.Ctx, &picture, pixelFormat, width, height, pts);
}

void FrameHookRelease(TFrameHookList& list) {
  for (const TFrameHook& hook : list.Hooks)
    if (hook.Release != nullptr) hook.Release(hook.Ctx);
  list.Hooks.clear();
}

}  // namespace zephrion
