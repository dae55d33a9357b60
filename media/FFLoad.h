// Run-time loader of the media libraries: file names, load order, sets, errors, and the
// process-wide settings every media call relies on (the codec lock, masked floating-point exceptions).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>

namespace zephrion {

// Ordinals in load order: every library comes after the ones it depends on.
enum class TLibrary : int {
  AvUtil,
  SwResample,
  SwScale,
  PostProc,
  AvCodec,
  AvFormat,
  AvFilter,
  AvDevice,
  Crt,
  Sdl,
};
constexpr int kLibraryCount = 10;

// A bit set over the ordinals.
class TLibrarySet {
 public:
  constexpr TLibrarySet() = default;
  constexpr TLibrarySet(std::initializer_list<TLibrary> members) {
    for (TLibrary member : members) Bits |= Bit(member);
  }
  constexpr bool Contains(TLibrary library) const { return (Bits & Bit(library)) != 0; }
  constexpr bool Empty() const { return Bits == 0; }

 private:
  static constexpr uint32_t Bit(TLibrary library) { return 1u << static_cast<int>(library); }
  uint32_t Bits = 0;
};

// What a conversion job needs (the lavfi input device included), and everything.
inline constexpr TLibrarySet kEngineLibraries{TLibrary::AvUtil,   TLibrary::SwResample, TLibrary::SwScale,
                                              TLibrary::AvCodec,  TLibrary::AvFormat,   TLibrary::AvFilter,
                                              TLibrary::AvDevice, TLibrary::Crt};
inline constexpr TLibrarySet kAllLibraries{TLibrary::AvUtil,   TLibrary::SwResample, TLibrary::SwScale,
                                           TLibrary::PostProc, TLibrary::AvCodec,    TLibrary::AvFormat,
                                           TLibrary::AvFilter, TLibrary::AvDevice,   TLibrary::Crt,
                                           TLibrary::Sdl};

// Base name ("avcodec"), file name ("libavcodec.so.59") and the major version the headers expect (-1: none).
std::string LibraryBaseName(TLibrary library);
std::string LibraryFileName(TLibrary library);
int LibraryHeaderMajor(TLibrary library);

// The folder libraries are taken from when they are there (else from the system search path).
void SetLibraryPath(const std::string& folder);
std::string GetLibraryPath();
std::string GetLastLoadError();

bool LoadLib(TLibrary library);
bool LoadLibs(TLibrarySet libraries);  // at the first failure the whole set is unloaded again
bool IsLibLoaded(TLibrary library);
bool AreLibsLoaded(TLibrarySet libraries);
void UnloadLib(TLibrary library);
void UnloadLibs(TLibrarySet libraries);

// Where a loaded library came from, and its run-time version text ("59.37.100").
std::string LoadedLibraryPath(TLibrary library);
std::string LoadedLibraryVersion(TLibrary library);

// Held around stream probing and every codec open and close, by every component.
std::recursive_mutex& CodecLock();

}  // namespace zephrion
