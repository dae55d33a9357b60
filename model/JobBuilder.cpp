#include "model/JobBuilder.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "media/TextParsing.h"
#include "model/PFTools.h"
#include "model/PictureFit.h"

namespace zephrion {
namespace {

constexpr const char* kIgnoreMe = "ignore_me";
constexpr const char* kDefaultBitrate = "default";
constexpr const char* kAcceptedFormats = "avi,asf,mpegts,mov,mp4,m4a,3gp,3g2,mj2";
constexpr const char* kAcceptedVideoCodecs = "mpeg4,msmpeg4,wmv2,h264,mpeg2video";
// The files of the accepted containers, by the container's format name: each name occurs in
// kAcceptedFormats (the program stream's "mpeg" as part of "mpegts").
struct TContainerFiles {
  const char* FormatName;
  const char* Extensions;
};
constexpr TContainerFiles kAcceptedContainerFiles[] = {
    {"avi", "avi,divx"},
    {"asf", "asf,wmv"},
    {"mpegts", "ts,mts,m2ts,m2t,tp,trp"},
    {"mov,mp4,m4a,3gp,3g2,mj2", "mov,mp4,m4v,3gp,3g2,mj2"},
    {"mpeg", "mpg,mpeg,vob,dat"},
};
// Further files every decodable input takes in: other containers, sound and pictures.
constexpr const char* kOtherDecodableExtensions =
    "flv,f4v,mkv,webm,ogv,ogm,ogg,oga,opus,rm,rmvb,nsv,avs,avm,dv,mxf,y4m,m2v,h264,264,hevc,"
    "aac,ac3,ape,dts,flac,m4a,mka,mp2,mp3,mpa,mpc,ofr,ra,tta,wav,wma,amr,aiff,"
    "bmp,gif,jpeg,jpg,png,tif,tiff,webp";
constexpr const char* kDiscExtensions = ".vob.vcd.svcd.dvd.mpg";
constexpr const char* kFlashExtensions = ".flv.swf";
constexpr int kPal = 1;
constexpr int kNtsc = 2;
constexpr int kNameAttempts = 1000;

// A whole decimal integer (sign allowed, blanks before it), else Fallback.
int ToInt(const std::string& text, int fallback) { return ParseNumber<int>(text, kLenientNumber).value_or(fallback); }

// The number in front of the first "K" of a bitrate text ("768K"), else Fallback.
int KiloNumber(const std::string& bitrate, int fallback) {
  const size_t k = bitrate.find('K');
  return k == std::string::npos ? fallback : ToInt(bitrate.substr(0, k), fallback);
}

// Plain substring test; an empty text counts as absent.
bool OccursIn(const std::string& text, const std::string& list) {
  return !text.empty() && list.find(text) != std::string::npos;
}

// The engine's crop options: source pixels cut before scaling.
void SetCrop(TOutputOptions& options, const TCropBands& bands) {
  options.CropLeft = bands.Left;
  options.CropTop = bands.Top;
  options.CropRight = bands.Right;
  options.CropBottom = bands.Bottom;
}

std::string ResolvedVideoBitrate(const TMediaInfo& item) {
  if (item.VideoBitrate == kDefaultBitrate && item.VideoChoice != nullptr) return item.VideoChoice->Bitrate.Current;
  return item.VideoBitrate;
}

std::string ResolvedAudioBitrate(const TMediaInfo& item) {
  if (item.AudioBitrate == kDefaultBitrate && item.AudioChoice != nullptr) return item.AudioChoice->Bitrate.Current;
  return item.AudioBitrate;
}

std::string SizeText(TPictureSize size) { return std::to_string(size.Width) + "x" + std::to_string(size.Height); }

std::string RatioText(long long num, long long den, char separator) {
  return std::to_string(num) + separator + std::to_string(den);
}

// The output picture of the item: the crop of the source, the scaled size, and for a letterboxed frame
// the pad filter. The output's display aspect is the kept picture's at the original size, else the
// frame's by the zoom choice, unless the item asks for one.
void ApplyOutputPicture(const TMediaInfo& item, TOutputOptions& options) {
  const TOutputRequest request = OutputRequestOf(item);
  const bool originalSize = item.FrameSize == kIgnoreMe;
  if (!originalSize && request.FixedSize.Empty()) {
    // A frame size the engine reads by name: only the crop is the job builder's.
    if (item.Crop) SetCrop(options, CropBandsOf(request.Crop, request.Source));
    return;
  }
  const TOutputPicture picture = OutputPicture(request);
  if (item.Crop || !picture.Crop.Empty()) SetCrop(options, picture.Crop);
  options.FrameSize = SizeText(picture.Scaled);
  if (picture.AspectNum > 0)
    options.AspectRatio = RatioText(picture.AspectNum, picture.AspectDen, ':');
  else if (request.AspectNum > 0 && options.AspectRatio.empty())
    options.AspectRatio = RatioText(request.AspectNum, request.AspectDen, ':');  // the disc's own
  // The engine scales to FrameSize, then the filter pads to the frame with the frame's pixel shape.
  if (picture.Padded)
    options.VideoFilters = "pad=" + std::to_string(picture.Frame.Width) + ":" + std::to_string(picture.Frame.Height) +
                           ":" + std::to_string(picture.Pad.X) + ":" + std::to_string(picture.Pad.Y) +
                           ":black,setsar=" + RatioText(picture.OutputPixels.Num, picture.OutputPixels.Den, '/');
}

// The longest file name the folder takes, in bytes (NAME_MAX where the system cannot tell).
size_t FileNameLimit(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// Text cut to at most Bytes bytes, never inside a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// OutputDir/name_(new)_XXXX.ext, with new letters while a file of that name exists; a long source name is
// shortened so that the whole name fits the folder's file system.
std::string UniqueOutputName(const std::string& outputDir, const std::string& sourceName, const std::string& ext,
                             const TLetterSource& letters) {
  const size_t limit = FileNameLimit(outputDir);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string tail = "_(new)_" + letters(4) + ext;
    const std::string name =
        outputDir + "/" + CutUtf8(sourceName, limit > tail.size() ? limit - tail.size() : 0) + tail;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, error))) return name;
  }
  throw std::runtime_error("no free output name for " + sourceName + " in " + outputDir);
}

}  // namespace

void ApplyVideoChoice(TMediaInfo& item, TVideoCodc* choice) {
  item.VideoChoice = choice;
  item.VideoCodec = choice->Codec;
  item.FrameSize = choice->FrameSize.Current;
  item.VideoBitrate = choice->Bitrate.Current;
  item.Aspect = choice->Aspect.Current;
  item.FrameRate = choice->FrameRate.Current;
  item.Zoom = choice->Zoom.Current;
}

void ApplyAudioChoice(TMediaInfo& item, TAudioCodc* choice) {
  item.AudioChoice = choice;
  item.AudioCodec = choice->Codec;
  item.AudioBitrate = choice->Bitrate.Current;
  item.SampleRate = choice->SampleRate.Current;
  item.Channels = choice->Channels.Current;
}

void ApplyProfile(TMediaInfo& item, TProfile* profile) {
  item.Profile = profile;
  if (profile == nullptr) return;
  for (const auto& choice : profile->VideoChoices) {
    if (choice->Name != profile->DefaultVideo) continue;
    ApplyVideoChoice(item, choice.get());
    break;
  }
  for (const auto& choice : profile->AudioChoices) {
    if (choice->Name != profile->DefaultAudio) continue;
    ApplyAudioChoice(item, choice.get());
    item.Volume = 100;
    break;
  }
  item.OutputExt = profile->DefaultExt;
  item.Metadata = profile->Metadata.get();
}

int64_t EstimateOutputSize(TMediaInfo& item, int64_t sourceDuration) {
  item.VideoBitrate = ResolvedVideoBitrate(item);
  item.AudioBitrate = ResolvedAudioBitrate(item);
  const int64_t video = KiloNumber(item.VideoBitrate, 0) / 8;
  const int64_t audio = KiloNumber(item.AudioBitrate, 192) / 8;
  int64_t seconds = 0;
  if (!item.Clip)
    seconds = sourceDuration / 1000000;
  else if (item.Clip->Enabled && item.Clip->Duration > 0)
    seconds = item.Clip->Duration / 1000000;
  return (video + audio) * seconds * 1024;
}

TInputCheck CheckAcceptedInput(const std::string& formatName, const std::string& videoCodec) {
  return {OccursIn(formatName, kAcceptedFormats), OccursIn(videoCodec, kAcceptedVideoCodecs)};
}

std::vector<std::string> AcceptedInputExtensions(bool anyDecodable) {
  std::vector<std::string> extensions;
  const auto add = [&extensions](std::string_view list) {
    for (size_t start = 0; start < list.size();) {
      const size_t end = std::min(list.find(',', start), list.size());
      const std::string extension(list.substr(start, end - start));
      if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
        extensions.push_back(extension);
      start = end + 1;
    }
  };
  for (const TContainerFiles& container : kAcceptedContainerFiles) add(container.Extensions);
  if (anyDecodable) add(kOtherDecodableExtensions);
  return extensions;
}

TInputOptions BuildInputOptions(const TMediaInfo& item, const TSourceFacts& source) {
  TInputOptions options;
  TPFTools::ResetInputOptions(options);
  options.FileName = source.FileName;
  options.FileFormat = source.ForcedFormat;
  if (item.Clip && item.Clip->Enabled) options.StartTime = item.Clip->StartTime;
  return options;
}

TOutputOptions BuildOutputOptions(const TMediaInfo& item, const std::string& outputDir, const TLetterSource& letters) {
  TOutputOptions options;
  TPFTools::ResetOutputOptions(options);
  const std::string ext = "." + item.OutputExt;

  options.FileExt = ext;
  options.AudioChannels = ToInt(item.Channels, 2);
  options.AudioSampleRate = ToInt(item.SampleRate, 22050);
  options.AudioVolume = item.Volume * 256 / 100;
  // The original size is the source's (even for 4:2:0 codecs, cut by the crop), set with the picture below.
  const bool sourceKnown = !item.SourcePicture.Empty();
  options.FrameSize = item.FrameSize == kIgnoreMe ? item.SourceSize : item.FrameSize;
  if (item.Aspect != kIgnoreMe) options.AspectRatio = item.Aspect;
  if (item.FrameRate != kIgnoreMe) options.FrameRate = item.FrameRate;
  options.VideoBitrate = KiloNumber(ResolvedVideoBitrate(item), 200) * 1000;
  options.AudioBitrate = KiloNumber(ResolvedAudioBitrate(item), 64) * 1000;
  options.VideoCodec = item.VideoCodec;
  options.AudioCodec = item.AudioCodec;

  const std::string profileName = item.Profile != nullptr ? item.Profile->Name : std::string();
  // The item's frame rate stands for H.264 too ("ignore_me" keeps the source's).
  if (options.VideoCodec == "libx264") {
    options.VideoPreset = "libx264-default";
  } else if (profileName == "DivX") {
    options.VideoTag = "DIVX";
  } else if (profileName == "MPEG-2" || profileName == "MPEG-1") {
    options.FrameRate = "25";
    options.TargetNorm = kPal;
    options.TargetDefaultNorm = kPal;
  } else if (ext == ".rm") {
    options.FrameRate.clear();
    options.AudioCodec.clear();
  }

  if (OccursIn(ext, kDiscExtensions)) {
    options.Target = DiscTargetOf(ext);
    const std::string choiceName = item.VideoChoice != nullptr ? item.VideoChoice->Name : std::string();
    if (choiceName == "NTSC") options.TargetNorm = options.TargetDefaultNorm = kNtsc;
    if (choiceName == "PAL") options.TargetNorm = options.TargetDefaultNorm = kPal;
  } else if (OccursIn(ext, kFlashExtensions)) {
    options.VideoCodec.clear();
  }

  // A profile without video choices makes an audio file: today's muxers of audio formats would otherwise
  // add a picture or video stream of their own.
  if (item.Profile != nullptr && item.Profile->VideoChoices.empty()) options.VideoDisable = true;

  if (item.Clip && item.Clip->Enabled) options.RecordingTime = item.Clip->Duration;
  options.VideoInputHook = true;
  options.VideoOutputHook = true;

  const TLetterSource draw = letters ? letters : TLetterSource(&TPFTools::RandomLetters);
  options.FileName = UniqueOutputName(outputDir, item.FileName, ext, draw);

  // The engine crops the decoded source picture before scaling it: the amounts are the source's.
  if (item.Crop && !sourceKnown) throw std::invalid_argument("'" + item.SourceSize + "' is not a valid frame size");
  if (sourceKnown && !options.VideoDisable) ApplyOutputPicture(item, options);
  return options;
}

}  // namespace zephrion
