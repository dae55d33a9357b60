/*
 * Maps option names to typed targets that say where a value goes: a field of the option state, a
 * slot of the frame limits, or a member function of the job. Small constexpr builders each fix one
 * target type, and the table is written as calls to them, so it is a constant with no state to set
 * up. Lookups scan the table by exact name, and the questions about a row, its kind and whether it
 * takes a value, are answered from the row found. The rows hold pointers to members, not to
 * objects, so one table serves every job and a target has to be combined with a job or its state
 * when it is used.
 */
#include "engine/OptionTable.h"

#include "engine/FFmpeg.h"

namespace zephrion {
namespace {

// The target's false keeps the value significant, so a "0" can still clear the field when a value
// is given. The row's own false means that none is taken on a command line.
constexpr TOptionRow Flag(const char* name, bool TOptionState::*field) {
  return {name, TFlagTarget{field, false}, false};
}
// The inner braces build a TStateField from kind and member. Its Field stays null, which is what
// makes In() go to PerKind[kind] instead of the state itself.
constexpr TOptionRow Flag(const char* name, AVMediaType kind, bool TStreamKindOptions::*field) {
  return {name, TFlagTarget{{kind, field}, false}, false};
}
// Unlike Flag, the target ignores its value: "copyts" with "0" still sets CopyTimestamps to true.
constexpr TOptionRow Switch(const char* name, bool TOptionState::*field) {
  return {name, TFlagTarget{field, true}, false};
}
// The Number overloads are chosen by the field's type, so changing a field in TOptionState from
// int to int64_t or float also changes the row's target alternative, with no edit in the table.
constexpr TOptionRow Number(const char* name, int TOptionState::*field) { return {name, TIntTarget{field, false}}; }
// For fields where zero or less makes no sense: "ar" with "0" leaves AudioSampleRate as it was,
// 44100 by default.
constexpr TOptionRow PositiveNumber(const char* name, int TOptionState::*field) {
  return {name, TIntTarget{field, true}};
}
constexpr TOptionRow Number(const char* name, int64_t TOptionState::*field) {
  return {name, TInt64Target{field, false}};
}
// Shares the int64_t target with Number but marks the value as a time, so two seconds are stored
// as 2000000, while "fs" through Number stores its integer unchanged.
constexpr TOptionRow Duration(const char* name, int64_t TOptionState::*field) {
  return {name, TInt64Target{field, true}};
}
constexpr TOptionRow Number(const char* name, float TOptionState::*field) { return {name, TFloatTarget{field}}; }
// Takes a slot rather than a field because the limits share the MaxFrames array; "dframes"
// addresses element 2.
constexpr TOptionRow FrameLimit(const char* name, TFrameLimitSlot slot) { return {name, TFrameLimitTarget{slot}}; }
constexpr TOptionRow Text(const char* name, std::string TOptionState::*field) { return {name, TTextTarget{field}}; }
constexpr TOptionRow Text(const char* name, AVMediaType kind, std::string TStreamKindOptions::*field) {
  return {name, TTextTarget{{kind, field}}};
}
// The handler receives the kind instead of the option name, so one function can serve "vcodec",
// "acodec" and "scodec".
constexpr TOptionRow PerKind(const char* name, AVMediaType kind, TStreamKindHandler handler) {
  return {name, TStreamKindTarget{kind, handler}};
}
// The handler is passed the option name, which lets rows such as "croptop" and "cropleft" share
// SetCrop and still be told apart.
constexpr TOptionRow Handled(const char* name, TOptionHandler handler) { return {name, THandlerTarget{handler}}; }

// Applied has no short form here because a row has it by default.
constexpr TOptionTextUse kStreamOption = TOptionTextUse::StreamOption;
constexpr TOptionTextUse kSkipped = TOptionTextUse::Skipped;

}  // namespace

// Taking the addresses of the job's member functions needs the complete class, hence the include
// of its header above.
std::span<const TOptionRow> OptionRows() {
  using S = TOptionState;
  using K = TStreamKindOptions;
  using J = TCustomFFmpeg;
  constexpr TOptionHandler ignored = &J::LogIgnoredOption;
  // Static storage is needed because the returned span only refers to the array. WithoutValue and
  // InText return changed copies, so they chain: "newvideo" ends with TakesValue false and TextUse
  // Skipped. Note that "apre", "vpre" and "spre" are skipped in a text block while "fpre" is
  // applied.
  static constexpr TOptionRow kRows[] = {
      Handled("L", ignored).WithoutValue(),
      Handled("h", ignored).WithoutValue(),
      Handled("version", ignored).WithoutValue(),
      Handled("formats", ignored).WithoutValue(),
      Handled("codecs", ignored).WithoutValue(),
      Handled("bsfs", ignored).WithoutValue(),
      Handled("protocols", ignored).WithoutValue(),
      Handled("filters", ignored).WithoutValue(),
      Handled("i", ignored).WithoutValue(),
      Handled("y", ignored).WithoutValue(),
      Handled("benchmark", ignored).WithoutValue(),
      Handled("loglevel", &J::SetLogLevel),
      Handled("f", &J::SetFormatName),
      Handled("map", &J::SetMap),
      Handled("map_meta_data", &J::SetMetaDataMap),
      Handled("t", &J::SetRecordingTimeOption),
      Number("fs", &S::FileSizeLimit),
      Duration("ss", &S::StartTime),
      Duration("force_key_frames", &S::ForcedKeyFrameTime),
      Duration("itsoffset", &S::InputTsOffsetOption),
      Handled("itsscale", &J::SetInputTsScale),
      Handled("timestamp", &J::SetRecTimestamp),
      Handled("metadata", &J::SetMetadataOption),
      FrameLimit("dframes", flData),
      Handled("timelimit", &J::WarnTimeLimit).WithoutValue(),
      Flag("dump", &S::PacketDump),
      Flag("hex", &S::HexDump),
      Flag("re", &S::RateEmulation),
      Flag("loop_input", &S::LoopInput),
      Flag("shortest", &S::Shortest),
      Flag("intra", &S::IntraOnly),
      Flag("vn", AVMEDIA_TYPE_VIDEO, &K::Disable),
      Flag("sameq", &S::SameQuality),
      Flag("deinterlace", &S::Deinterlace),
      Flag("psnr", &S::DoPsnr),
      Flag("qphist", &S::QpHistogram),
      Flag("force_fps", &S::ForceFps),
      Flag("an", AVMEDIA_TYPE_AUDIO, &K::Disable),
      Flag("sn", AVMEDIA_TYPE_SUBTITLE, &K::Disable),
      Flag("isync", &S::InputSync),
      Switch("copyts", &S::CopyTimestamps),
      Switch("xerror", &S::ExitOnError),
      Number("loop_output", &S::LoopOutput),
      Number("vsync", &S::VideoSyncMethod),
      Number("async", &S::AudioSyncMethod),
      Number("vglobal", &S::VideoGlobalHeader),
      Number("programid", &S::ProgramId),
      Number("copyinkf", &S::CopyInitialNonKeyframes),
      FrameLimit("vframes", flVideo),
      FrameLimit("aframes", flAudio),
      Number("vdt", &S::VideoDiscard),
      Number("dc", &S::IntraDcPrecision),
      Number("vol", &S::AudioVolume),
      Number("vc", &S::VideoChannel),
      Number("me_threshold", &S::MeThreshold),
      Number("top", &S::TopFieldFirst),
      Number("v", &S::Verbose),
      Number("adrift_threshold", &S::AudioDriftThreshold),
      Number("dts_delta_threshold", &S::DtsDeltaThreshold),
      Number("aq", &S::AudioQScale),
      Number("muxdelay", &S::MuxMaxDelay),
      Number("muxpreload", &S::MuxPreload),
      Handled("target", &J::ApplyTargetOption),
      Handled("threads", &J::RefuseUnfinishedOption),
      Handled("b", &J::SetBitRate),
      Handled("vb", &J::SetBitRate),
      Handled("ab", &J::SetBitRate),
      Handled("r", &J::SetFrameRate),
      Handled("s", &J::SetFrameSize).InText(kStreamOption),
      Handled("aspect", &J::SetAspect),
      Handled("pix_fmt", &J::SetPixelFormat),
      Handled("croptop", &J::SetCrop),
      Handled("cropbottom", &J::SetCrop),
      Handled("cropleft", &J::SetCrop),
      Handled("cropright", &J::SetCrop),
      Handled("padtop", &J::RefusePadding),
      Handled("padbottom", &J::RefusePadding),
      Handled("padleft", &J::RefusePadding),
      Handled("padright", &J::RefusePadding),
      Handled("padcolor", &J::RefusePadding),
      Handled("qscale", &J::SetVideoQScale),
      Text("rc_override", &S::VideoRcOverride),
      PerKind("vcodec", AVMEDIA_TYPE_VIDEO, &J::SetCodecName).InText(kStreamOption),
      PerKind("acodec", AVMEDIA_TYPE_AUDIO, &J::SetCodecName).InText(kStreamOption),
      PerKind("scodec", AVMEDIA_TYPE_SUBTITLE, &J::SetCodecName).InText(kStreamOption),
      Handled("pass", &J::SetPassNumber),
      Text("passlogfile", &S::PassLogFilePrefix),
      Handled("vstats", &J::SetVStats).WithoutValue(),
      Text("vstats_file", &S::VStatsFileName),
      Handled("vhook", &J::SetVideoHook),
      Text("vfilters", &S::VideoFilters).InText(kSkipped),
      Text("vf", &S::VideoFilters).InText(kSkipped),
      Handled("intra_matrix", &J::SetMatrix),
      Handled("inter_matrix", &J::SetMatrix),
      PerKind("vtag", AVMEDIA_TYPE_VIDEO, &J::SetTag),
      PerKind("atag", AVMEDIA_TYPE_AUDIO, &J::SetTag),
      PerKind("stag", AVMEDIA_TYPE_SUBTITLE, &J::SetTag),
      PerKind("newvideo", AVMEDIA_TYPE_VIDEO, &J::NewStreamOption).WithoutValue().InText(kSkipped),
      PerKind("newaudio", AVMEDIA_TYPE_AUDIO, &J::NewStreamOption).WithoutValue().InText(kSkipped),
      PerKind("newsubtitle", AVMEDIA_TYPE_SUBTITLE, &J::NewStreamOption).WithoutValue().InText(kSkipped),
      Text("vlang", AVMEDIA_TYPE_VIDEO, &K::Language),
      Text("alang", AVMEDIA_TYPE_AUDIO, &K::Language),
      Text("slang", AVMEDIA_TYPE_SUBTITLE, &K::Language),
      Number("burnsub", &S::BurnSubtitleStream),
      Handled("streamid", &J::SetStreamId),
      PositiveNumber("ar", &S::AudioSampleRate),
      PositiveNumber("ac", &S::AudioChannels),
      Handled("sample_fmt", &J::SetSampleFormat),
      Text("tvstd", &S::VideoStandard),
      PerKind("absf", AVMEDIA_TYPE_AUDIO, &J::SetBitstreamFilter),
      PerKind("vbsf", AVMEDIA_TYPE_VIDEO, &J::SetBitstreamFilter),
      PerKind("sbsf", AVMEDIA_TYPE_SUBTITLE, &J::SetBitstreamFilter),
      Handled("apre", &J::ApplyPreset).InText(kSkipped),
      Handled("vpre", &J::ApplyPreset).InText(kSkipped),
      Handled("spre", &J::ApplyPreset).InText(kSkipped),
      Handled("fpre", &J::ApplyPreset),
  };
  return kRows;
}

// The result points into the static table, so it stays valid and must not be freed.
const TOptionRow* FindOptionRow(const std::string& name) {
  // A linear scan in which the first match wins, so a second row with the same name would never be
  // reached. The comparison covers the whole name: "h" does not match "hex".
  for (const TOptionRow& row : OptionRows())
    if (name == row.Name) return &row;
  return nullptr;
}

// Derived from the alternative held in Target, so kind and target cannot disagree.
TOptionKind TOptionRow::Kind() const {
  // The visitor must accept every alternative, so a new target type without a lambda here fails to
  // compile. The integer, float and frame limit targets all count as Number.
  return std::visit(TOverloaded{
                        [](const TFlagTarget&) { return TOptionKind::Flag; },
                        [](const TIntTarget&) { return TOptionKind::Number; },
                        [](const TInt64Target&) { return TOptionKind::Number; },
                        [](const TFloatTarget&) { return TOptionKind::Number; },
                        [](const TFrameLimitTarget&) { return TOptionKind::Number; },
                        [](const TTextTarget&) { return TOptionKind::Text; },
                        [](const TStreamKindTarget&) { return TOptionKind::StreamKind; },
                        [](const THandlerTarget&) { return TOptionKind::Handler; },
                    },
                    Target);
}

// An unknown name gives false, the same as an option that takes a value; a caller that must tell
// them apart needs FindOptionRow. "shortest" gives true, "map" gives false.
bool OptionTakesNoValue(const std::string& name) {
  const TOptionRow* row = FindOptionRow(name);
  return row != nullptr && !row->TakesValue;
}

}  // namespace zephrion
