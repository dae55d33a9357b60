/*
 * Opens the media libraries at run time, binds their functions into slots and keeps one
 * process-wide record of what is open. A fixed table says which file to open, which names to bind,
 * how to ask the version and what to run after binding; a status array with the same index holds
 * the handle and the bound flag. Sets are loaded up the table and unloaded down it. A failed load
 * leaves its reason for GetLastLoadError. A folder set with SetLibraryPath affects later loads,
 * not libraries already open.
 */
#include "media/FFLoad.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <cassert>
#include <cstdio>
#include <span>

#include "media/Av.h"
#include "media/Crt.h"
#include "media/FFLog.h"
#include "media/FloatingPoint.h"
#include "media/LibraryBinding.h"
#include "media/Sdl.h"

namespace zephrion {
namespace {

struct TLibraryItem {
  const char* BaseName;
  const char* FileName;
  int HeaderMajor;
  std::span<const TBoundName> (*Names)();
  unsigned (*RuntimeVersion)();  // AV_VERSION_INT form; null when the library has no version to check
  void (*AfterBind)();
};

unsigned SdlVersion() {
  SDL_version version;
  sdl::SDL_GetVersion(&version);
  return AV_VERSION_INT(version.major, version.minor, version.patch);
}

// Connecting the library log once avutil is there.
void AfterAvUtil() { HookLibraryLog(); }
// Registers the device formats with avformat, which cannot find inputs such as lavfi by name
// before this.
void AfterAvDevice() { av::avdevice_register_all(); }

#define ZEPHRION_SONAME(base, major) "lib" base ".so." AV_STRINGIFY(major)

// Rows stand in the order of TLibrary, since Item and StatusOf use its ordinal as the index. The
// version lambdas read their function slot when called, which is after binding; a slot's value
// stored here directly would date from before the library was open.
const std::array<TLibraryItem, kLibraryCount> kLibraries{{
    {"avutil", ZEPHRION_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), LIBAVUTIL_VERSION_MAJOR, AvUtilNames,
     [] { return av::avutil_version(); }, AfterAvUtil},
    {"swresample", ZEPHRION_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR), LIBSWRESAMPLE_VERSION_MAJOR,
     SwResampleNames, [] { return av::swresample_version(); }, nullptr},
    {"swscale", ZEPHRION_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), LIBSWSCALE_VERSION_MAJOR, SwScaleNames,
     [] { return av::swscale_version(); }, nullptr},
    {"postproc", ZEPHRION_SONAME("postproc", LIBPOSTPROC_VERSION_MAJOR), LIBPOSTPROC_VERSION_MAJOR,
     PostProcNames, [] { return av::postproc_version(); }, nullptr},
    {"avcodec", ZEPHRION_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), LIBAVCODEC_VERSION_MAJOR, AvCodecNames,
     [] { return av::avcodec_version(); }, nullptr},
    {"avformat", ZEPHRION_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), LIBAVFORMAT_VERSION_MAJOR,
     AvFormatNames, [] { return av::avformat_version(); }, nullptr},
    {"avfilter", ZEPHRION_SONAME("avfilter", LIBAVFILTER_VERSION_MAJOR), LIBAVFILTER_VERSION_MAJOR,
     AvFilterNames, [] { return av::avfilter_version(); }, nullptr},
    {"avdevice", ZEPHRION_SONAME("avdevice", LIBAVDEVICE_VERSION_MAJOR), LIBAVDEVICE_VERSION_MAJOR,
     AvDeviceNames, [] { return av::avdevice_version(); }, AfterAvDevice},
    {"libc", "libc.so.6", -1, CrtNames, nullptr, nullptr},
    {"SDL2", "libSDL2-2.0.so.0", SDL_MAJOR_VERSION, SdlNames, SdlVersion, nullptr},
}};

struct TLibraryStatus {
  void* Handle = nullptr;
  bool Bound = false;
};

// Process-wide loader state. It lives from the first use to the end of the process.
struct TLoaderState {
  std::array<TLibraryStatus, kLibraryCount> Status;
  std::string LibraryPath;
  std::string LastLoadError;
  std::recursive_mutex CodecLock;

  // The first use of the state thus also masks floating-point exceptions, before a library is
  // opened through it.
  TLoaderState() { MaskFloatingPointExceptions(); }
  // Taking and releasing the codec lock first waits for a holder on another thread, whose library
  // functions are about to be unbound.
  ~TLoaderState() {
    { std::lock_guard<std::recursive_mutex> wait(CodecLock); }
    RestoreFloatingPointState();
    // The libraries stay mapped until the process is gone: their own exit handlers and threads may still
    // run code of theirs, so only the bindings are dropped here.
    for (int i = 0; i < kLibraryCount; ++i)
      if (Status[i].Bound) UnbindFunctions(kLibraries[i].Names());
  }
};

TLoaderState& State() {
  static TLoaderState state;
  return state;
}

const TLibraryItem& Item(TLibrary library) { return kLibraries[static_cast<int>(library)]; }
TLibraryStatus& StatusOf(TLibrary library) { return State().Status[static_cast<int>(library)]; }

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file from the library folder when it is there, else the name for the system search path.
std::string LibraryLocation(const std::string& fileName) {
  // A name without a slash makes dlopen search the system path, while a joined path is opened as
  // it is. The folders "/opt/av" and "/opt/av/" both give "/opt/av/libavcodec.so.59".
  std::string folder = State().LibraryPath;
  if (folder.empty()) return fileName;
  if (folder.back() != '/') folder += '/';
  const std::string candidate = folder + fileName;
  return IsRegularFile(candidate) ? candidate : fileName;
}

// AV_VERSION_INT packs the parts as major * 65536 + minor * 256 + micro: 3876196 gives
// "59.37.100".
std::string VersionText(unsigned version) {
  return std::to_string(AV_VERSION_MAJOR(version)) + "." + std::to_string(AV_VERSION_MINOR(version)) + "." +
         std::to_string(AV_VERSION_MICRO(version));
}

void SetLoadError(const std::string& file, const std::string& reason) {
  char text[2048];
  std::snprintf(text, sizeof text, "Load library %s error: %s", file.c_str(), reason.c_str());
  State().LastLoadError = text;
}

// Binds the names and checks the run-time major against the headers'.
bool BindLibrary(const TLibraryItem& item, void* handle, const std::string& location) {
  std::string error;
  if (!BindFunctions(handle, location, item.Names(), error)) {
    State().LastLoadError = error;
    return false;
  }
  // Structure layouts may change between major versions, so code built with headers of major 59
  // must not use a library of major 60. Minor and micro differences pass. The check follows the
  // binding because the version function is itself a bound one.
  if (item.RuntimeVersion != nullptr && item.HeaderMajor >= 0) {
    const unsigned version = item.RuntimeVersion();
    if (static_cast<int>(AV_VERSION_MAJOR(version)) != item.HeaderMajor) {
      SetLoadError(location, "run-time version " + VersionText(version) + " differs from major version " +
                                 std::to_string(item.HeaderMajor) + " of the headers");
      UnbindFunctions(item.Names());
      return false;
    }
  }
  return true;
}

}  // namespace

std::string LibraryBaseName(TLibrary library) { return Item(library).BaseName; }
std::string LibraryFileName(TLibrary library) { return Item(library).FileName; }
int LibraryHeaderMajor(TLibrary library) { return Item(library).HeaderMajor; }

void SetLibraryPath(const std::string& folder) { State().LibraryPath = folder; }
std::string GetLibraryPath() { return State().LibraryPath; }
std::string GetLastLoadError() { return State().LastLoadError; }
std::recursive_mutex& CodecLock() { return State().CodecLock; }

bool LoadLib(TLibrary library) {
  const TLibraryItem& item = Item(library);
  TLibraryStatus& status = StatusOf(library);
  // No count of loads is kept, so a single UnloadLib closes the library however often LoadLib was
  // called.
  if (status.Handle == nullptr) {
    const std::string location = LibraryLocation(item.FileName);
    dlerror();
    // RTLD_NOW makes unresolved functions fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols from serving libraries loaded after it.
    status.Handle = dlopen(location.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (status.Handle == nullptr) {
      const char* reason = dlerror();
      SetLoadError(location, reason != nullptr ? reason : "unknown error");
      return false;
    }
    // After a version mismatch BindLibrary has already dropped the bindings. Bound is false here,
    // so UnloadLib just closes the handle, and a later LoadLib starts afresh.
    if (!(status.Bound = BindLibrary(item, status.Handle, location))) {
      UnloadLib(library);
      return false;
    }
    if (item.AfterBind != nullptr) item.AfterBind();
  }
  return status.Bound;
}

// The unloading after a failure includes members of the set that were open before this call.
bool LoadLibs(TLibrarySet libraries) {
  assert(!libraries.Empty());
  for (int i = 0; i < kLibraryCount; ++i) {
    const auto library = static_cast<TLibrary>(i);
    if (libraries.Contains(library) && !LoadLib(library)) {
      const std::string error = State().LastLoadError;
      UnloadLibs(libraries);
      State().LastLoadError = error;
      return false;
    }
  }
  return true;
}

bool IsLibLoaded(TLibrary library) {
  const TLibraryStatus& status = StatusOf(library);
  return status.Handle != nullptr && status.Bound;
}

bool AreLibsLoaded(TLibrarySet libraries) {
  assert(!libraries.Empty());
  for (int i = 0; i < kLibraryCount; ++i)
    if (libraries.Contains(static_cast<TLibrary>(i)) && !IsLibLoaded(static_cast<TLibrary>(i))) return false;
  return true;
}

// The bindings are dropped before the code they point to may be unmapped. Each step tests its own
// part of the status, so a library that is closed, or open but not bound, is handled too.
void UnloadLib(TLibrary library) {
  TLibraryStatus& status = StatusOf(library);
  if (status.Bound) UnbindFunctions(Item(library).Names());
  status.Bound = false;
  if (status.Handle != nullptr) dlclose(status.Handle);
  status.Handle = nullptr;
}

void UnloadLibs(TLibrarySet libraries) {
  assert(!libraries.Empty());
  // Dependents go before what they depend on.
  for (int i = kLibraryCount - 1; i >= 0; --i)
    if (libraries.Contains(static_cast<TLibrary>(i))) UnloadLib(static_cast<TLibrary>(i));
}

std::string LoadedLibraryPath(TLibrary library) {
  const TLibraryStatus& status = StatusOf(library);
  if (!status.Bound) return {};
  Dl_info info{};
  // Finds the mapped object that holds the first bound function, which names the actual file even
  // when the system search chose it.
  if (dladdr(*Item(library).Names()[0].Slot, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

std::string LoadedLibraryVersion(TLibrary library) {
  const TLibraryItem& item = Item(library);
  if (!IsLibLoaded(library)) return {};
  // The libc row has no version function, so its text comes from glibc itself.
  if (item.RuntimeVersion != nullptr) return VersionText(item.RuntimeVersion());
  if (library == TLibrary::Crt) return crt::gnu_get_libc_version();
  return {};
}

}  // namespace zephrion
