// The library option contexts of a job: one codec context per media kind, a format context and a scaler
// context that hold the values of library options by name until a real codec or format context is made.
// Options that only some encoder, decoder, muxer or demuxer knows privately (libx264's "preset", the MPEG
// muxer's "muxrate") are kept as text for their kind and handed over when such a context is opened.
#pragma once

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "media/LibraryHolders.h"

namespace zephrion {

// Option flags of the libraries (AV_OPT_FLAG_*), and the flag that selects each codec kind.
inline constexpr int kOptionEncoding = AV_OPT_FLAG_ENCODING_PARAM;  // 1
inline constexpr int kOptionDecoding = AV_OPT_FLAG_DECODING_PARAM;  // 2
inline constexpr int kOptionAudio = AV_OPT_FLAG_AUDIO_PARAM;        // 8
inline constexpr int kOptionVideo = AV_OPT_FLAG_VIDEO_PARAM;        // 16
inline constexpr int kOptionSubtitle = AV_OPT_FLAG_SUBTITLE_PARAM;  // 32

// Codec kinds are the media types 0..4 (video, audio, data, subtitle, attachment).
inline constexpr int kCodecKindCount = 5;
// The kind under which private muxer and demuxer options are kept.
inline constexpr int kFormatKind = kCodecKindCount;

// An option that no generic context knows but some codec or format of that kind offers privately.
struct TKeptOption {
  int Kind = 0;  // media type, or kFormatKind
  std::string Name;
  std::string Value;
  int Flags = 0;  // the flags of the private option that accepted the value
};

class TLibraryOptionContexts {
 public:
  explicit TLibraryOptionContexts(int swsFlags);
  TLibraryOptionContexts(const TLibraryOptionContexts&) = delete;
  TLibraryOptionContexts& operator=(const TLibraryOptionContexts&) = delete;

  AVCodecContext* Codec(int kind) const { return Codecs[kind].get(); }
  AVFormatContext* Format() const { return FormatContext.get(); }
  SwsContext* Scaler() const { return ScalerContext.get(); }

  // Names of the generic options set so far, in the order they were first set.
  const std::vector<std::string>& OptionsSet() const { return Names; }
  const std::vector<TKeptOption>& KeptOptions() const { return Kept; }

  // See SetLibraryOption below.
  bool Set(const std::string& name, const std::string& value);

  // The codec (encoder or decoder name) of a kind whose private options are tried first.
  void PreferCodec(int kind, const std::string& codecName) { PreferredCodecs[kind] = codecName; }

  // Every option of the list, read as text from Source and set on Destination when its flags contain all
  // of Flags. Source is one of the contexts above, Destination a context of the same class.
  void CopyTo(void* destination, const void* source, int flags) const;

  // The kept options of Kind whose flags contain all of Flags, as a dictionary for an open call.
  TDictionaryPtr PrivateOptions(int kind, int flags) const;

  // Logs, once per name and kind, a warning for each entry the open call left unused in Options.
  void WarnUnused(int kind, const AVDictionary* options, const char* user);

 private:
  bool SetGeneric(const std::string& name, const std::string& value, bool& found, std::string& foundName);
  bool KeepPrivate(const std::string& name, const std::string& value, bool& offered);
  void Remember(const std::string& name);
  void Keep(int kind, const std::string& name, const std::string& value, int flags);

  std::array<TCodecContextPtr, kCodecKindCount> Codecs;
  TFormatContextPtr FormatContext;
  TSwsPtr ScalerContext;
  std::vector<std::string> Names;
  std::vector<TKeptOption> Kept;
  std::set<std::string> Warned;
  std::array<std::string, kCodecKindCount> PreferredCodecs;
};

using TLibraryOptionContextsPtr = std::unique_ptr<TLibraryOptionContexts>;

// Five codec contexts, one format context and a 16 x 16 scaler context made with SwsFlags.
TLibraryOptionContextsPtr CreateOptionContexts(int swsFlags);
void FreeOptionContexts(TLibraryOptionContextsPtr& contexts);

// Sets a library option by name on the contexts that know it:
// 1. the codec contexts in kind order, each where an option of that name carries the kind's flag (video
//    16, audio 8, data 0, subtitle 32, attachment 0), stopping at the first value that is refused;
// 2. else the format context, then the scaler context;
// 3. else, for names beginning with "a", "v" or "s", the audio, video or subtitle context without that letter;
// 4. when no generic context took the value, the private options of the encoders and decoders of each
//    codec kind (the preferred codec of the kind first), and then those of the muxers and demuxers, keep
//    it for their kind.
// A value that was refused logs "Invalid value \"%s\" for option \"%s\"\n" into the library log; a name that
// nothing knows logs one warning, the first time it is set. When the
// video codec context's or the format context's debug setting is non-zero afterwards the logger is raised
// to the debug level. True when the value was taken.
bool SetLibraryOption(TLibraryOptionContexts& contexts, const std::string& name, const std::string& value);
void CopyLibraryOptions(const TLibraryOptionContexts& contexts, void* destination, const void* source, int flags);

}  // namespace zephrion
