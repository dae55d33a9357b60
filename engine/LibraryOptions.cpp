/*
 * Takes library options as name and value text, tests them against the libraries' own option
 * tables and stores them until real contexts are opened. Set tries the generic contexts first and
 * falls back to private options of codecs and formats, so a value ends up either inside a context
 * with its name in Names, or as text in Kept. CopyTo later replays the first group and
 * PrivateOptions hands out the second. Both select by option flags, which is why the flags are
 * stored with each kept value.
 */
#include "engine/LibraryOptions.h"

#include <algorithm>

#include "engine/OptionText.h"
#include "media/FFLog.h"

namespace zephrion {
namespace {

// The flag an option needs to count for each codec kind: video, audio, data, subtitle, attachment.
constexpr int kKindFlags[kCodecKindCount] = {kOptionVideo, kOptionAudio, 0, kOptionSubtitle, 0};

// Finds only options that carry all bits of flags; with 0 the name alone decides.
const AVOption* FindGeneric(void* context, const char* name, int flags) {
  return av::av_opt_find(context, name, nullptr, flags, 0);
}

// Searches the class itself, so no codec or format has to be opened to learn whether it has the
// option.
const AVOption* FindPrivate(const AVClass* const* privateClass, const char* name) {
  if (*privateClass == nullptr) return nullptr;
  return av::av_opt_find(const_cast<const AVClass**>(privateClass), name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}

// The flags of Codec's private option of that name when it accepts the value, else -1.
int Accepting(const AVCodec* codec, const char* name, const char* value, bool& offered) {
  const AVOption* option = FindPrivate(&codec->priv_class, name);
  if (option == nullptr) return -1;
  offered = true;
  // Only a real set on the codec's private data shows whether the value parses and lies in range,
  // so a throwaway context is made for it.
  TCodecContextPtr probe(av::avcodec_alloc_context3(codec));
  if (probe && probe->priv_data != nullptr && av::av_opt_set(probe->priv_data, name, value, 0) >= 0)
    return option->flags;
  return -1;
}

// The flags of a private option of some codec of Kind that accepts the value (the preferred codec is
// asked first), or -1 when none does; Offered tells whether any codec of that kind has such an option.
int CodecAccepting(int kind, const std::string& preferred, const char* name, const char* value, bool& offered) {
  if (!preferred.empty()) {
    const AVCodec* codec = av::avcodec_find_encoder_by_name(preferred.c_str());
    if (codec == nullptr) codec = av::avcodec_find_decoder_by_name(preferred.c_str());
    // A preferred name of another media type is ignored, and the full search below decides.
    if (codec != nullptr && codec->type == kind) {
      const int flags = Accepting(codec, name, value, offered);
      if (flags >= 0) return flags;
    }
  }
  void* iterator = nullptr;
  // The iteration yields encoders and decoders alike. The first that accepts supplies the flags,
  // and those later decide which PrivateOptions calls return the option.
  while (const AVCodec* codec = av::av_codec_iterate(&iterator)) {
    if (codec->type != kind) continue;
    const int flags = Accepting(codec, name, value, offered);
    if (flags >= 0) return flags;
  }
  return -1;
}

// The flags of a private muxer or demuxer option of that name, or -1.
int FormatOffering(const char* name) {
  // Only the name is matched here; the value is not tried.
  void* muxers = nullptr;
  while (const AVOutputFormat* format = av::av_muxer_iterate(&muxers))
    if (const AVOption* option = FindPrivate(&format->priv_class, name)) return option->flags;
  void* demuxers = nullptr;
  while (const AVInputFormat* format = av::av_demuxer_iterate(&demuxers))
    if (const AVOption* option = FindPrivate(&format->priv_class, name)) return option->flags;
  return -1;
}

}  // namespace

TLibraryOptionContexts::TLibraryOptionContexts(int swsFlags) {
  for (int kind = 0; kind < kCodecKindCount; ++kind) {
    Codecs[kind].reset(av::avcodec_alloc_context3(nullptr));
    if (Codecs[kind]) Codecs[kind]->codec_type = static_cast<AVMediaType>(kind);
  }
  FormatContext.reset(av::avformat_alloc_context());
  ScalerContext.reset(
      av::sws_getContext(16, 16, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_YUV420P, swsFlags, nullptr, nullptr, nullptr));
  const bool complete =
      FormatContext && ScalerContext &&
      std::all_of(Codecs.begin(), Codecs.end(), [](const TCodecContextPtr& c) { return c != nullptr; });
  // Later code uses the contexts without null checks, so a partly built object must not exist.
  if (!complete) throw std::bad_alloc();
}

bool TLibraryOptionContexts::SetGeneric(const std::string& name, const std::string& value, bool& found,
                                        std::string& foundName) {
  const char* text = value.c_str();
  bool accepted = true;
  found = false;
  // A refusal still counts as found, which keeps the later fallbacks from trying the same name
  // elsewhere.
  auto setOn = [&](void* context, const char* optionName, int flags) {
    const AVOption* option = FindGeneric(context, optionName, flags);
    if (option == nullptr) return;
    found = true;
    foundName = option->name;
    accepted = av::av_opt_set(context, optionName, text, 0) >= 0;
  };
  // An option flagged 16 (video) is set on kind 0, skipped for audio (8) and subtitle (32), and
  // also set on data and attachment, whose required flag is 0. Kinds set before a refusal keep the
  // new value.
  for (int kind = 0; kind < kCodecKindCount && accepted; ++kind)
    setOn(Codecs[kind].get(), name.c_str(), kKindFlags[kind]);
  if (!found) setOn(FormatContext.get(), name.c_str(), 0);
  if (!found) setOn(ScalerContext.get(), name.c_str(), 0);
  // If no context knows "vb", "b" is set on the video context and foundName becomes "b", the name
  // CopyTo can look up.
  if (!found && name.size() > 1) {
    const std::string rest = name.substr(1);
    if (name[0] == 'a') setOn(Codecs[AVMEDIA_TYPE_AUDIO].get(), rest.c_str(), 0);
    if (name[0] == 'v') setOn(Codecs[AVMEDIA_TYPE_VIDEO].get(), rest.c_str(), 0);
    if (name[0] == 's') setOn(Codecs[AVMEDIA_TYPE_SUBTITLE].get(), rest.c_str(), 0);
  }
  // Since accepted starts out true, found is needed to tell an unknown name from a taken one.
  return found && accepted;
}

bool TLibraryOptionContexts::KeepPrivate(const std::string& name, const std::string& value, bool& offered) {
  bool kept = false;
  for (int kind = 0; kind < kCodecKindCount; ++kind) {
    const int flags = CodecAccepting(kind, PreferredCodecs[kind], name.c_str(), value.c_str(), offered);
    if (flags < 0) continue;
    Keep(kind, name, value, flags);
    kept = true;
  }
  // If a codec has the option but refuses the value, formats are not asked, and Set reports an
  // invalid value instead of an unknown name.
  if (kept || offered) return kept;
  const int flags = FormatOffering(name.c_str());
  if (flags < 0) return false;
  Keep(kFormatKind, name, value, flags);
  return true;
}

void TLibraryOptionContexts::Remember(const std::string& name) {
  if (std::find(Names.begin(), Names.end(), name) == Names.end()) Names.push_back(name);
}

// Holds one entry per kind and name; setting it again replaces value and flags in place.
void TLibraryOptionContexts::Keep(int kind, const std::string& name, const std::string& value, int flags) {
  for (TKeptOption& option : Kept) {
    if (option.Kind == kind && option.Name == name) {
      option.Value = value;
      option.Flags = flags;
      return;
    }
  }
  Kept.push_back({kind, name, value, flags});
}

bool TLibraryOptionContexts::Set(const std::string& rawName, const std::string& rawValue) {
  const std::string name = TrimText(rawName);
  const std::string value = TrimText(rawValue);
  if (name.empty() || value.empty()) return false;
  bool found = false;
  std::string foundName;
  bool offered = false;
  bool accepted = SetGeneric(name, value, found, foundName);
  if (accepted)
    Remember(foundName);
  else
    accepted = KeepPrivate(name, value, offered);
  if (!accepted) {
    if (found || offered)
      av::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(), name.c_str());
    else if (Warned.insert("unknown:" + name).second)
      GetLogger().LogFmt(this, llWarning, "Option \"%s\" is known to no codec or format and is ignored", name.c_str());
    return false;
  }
  if (Codecs[AVMEDIA_TYPE_VIDEO]->debug != 0 || FormatContext->debug != 0) GetLogger().SetLogLevel(llDebug);
  return true;
}

void TLibraryOptionContexts::CopyTo(void* destination, const void* source, int flags) const {
  void* from = const_cast<void*>(source);
  for (const std::string& name : Names) {
    // Names mixes codec, format and scaler options, so those the source's class lacks are skipped.
    const AVOption* option = FindGeneric(from, name.c_str(), 0);
    // For video encoding (16 + 1 = 17), an option flagged 18 gives 18 & 17 = 16 and is left out.
    if (option == nullptr || (option->flags & flags) != flags) continue;
    uint8_t* text = nullptr;
    // The text is the source context's current value, not necessarily what the user typed: after
    // "b" was set for video only, copying from the audio context passes on audio's own "b". The
    // library allocates the text, and holder frees it.
    if (av::av_opt_get(from, name.c_str(), 0, &text) < 0) continue;
    const TAvMemoryPtr<uint8_t> holder(text);
    av::av_opt_set(destination, name.c_str(), reinterpret_cast<const char*>(text), 0);
  }
}

TDictionaryPtr TLibraryOptionContexts::PrivateOptions(int kind, int flags) const {
  AVDictionary* options = nullptr;
  for (const TKeptOption& option : Kept)
    if (option.Kind == kind && (option.Flags & flags) == flags)
      av::av_dict_set(&options, option.Name.c_str(), option.Value.c_str(), 0);
  return TDictionaryPtr(options);
}

void TLibraryOptionContexts::WarnUnused(int kind, const AVDictionary* options, const char* user) {
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av::av_dict_get(options, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    // The kind number in the key keeps these entries apart from the "unknown:" ones that Set puts
    // into the same set.
    if (!Warned.insert(std::to_string(kind) + ":" + entry->key).second) continue;
    GetLogger().LogFmt(this, llWarning, "Option \"%s\" is not used by %s and is ignored", entry->key, user);
  }
}

TLibraryOptionContextsPtr CreateOptionContexts(int swsFlags) {
  return std::make_unique<TLibraryOptionContexts>(swsFlags);
}

// Leaves the caller's pointer null, so a second call does nothing; pointers obtained from Codec,
// Format or Scaler end here.
void FreeOptionContexts(TLibraryOptionContextsPtr& contexts) { contexts.reset(); }

bool SetLibraryOption(TLibraryOptionContexts& contexts, const std::string& name, const std::string& value) {
  return contexts.Set(name, value);
}

void CopyLibraryOptions(const TLibraryOptionContexts& contexts, void* destination, const void* source, int flags) {
  contexts.CopyTo(destination, source, flags);
}

}  // namespace zephrion
