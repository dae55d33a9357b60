#include "model/JobBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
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

std::string ResolvedVideoBitrate(const TMediaInfo& item) {
  if (item.VideoBitrate == kDefaultBitrate && item.VideoChoice != nullptr) return item.VideoChoice->Bitrate.Current;
  return item.VideoBitrate;
}

std::string ResolvedAudioBitrate(const TMediaInfo& item) {
  if (item.AudioBitrate == kDefaultBitrate && item.AudioChoice != nullptr) return item.AudioChoice->Bitrate.Current;
  return item.AudioBitrate;
}

// "WIDTHxHEIGHT" as two positive integers; false for any other text.
bool ReadFrameSize(const std::string& frameSize, int& width, int& height) {
  const std::optional<TFrameSize> size = ParseFrameSize(frameSize, kLenientNumber);
  width = size ? size->Width : -1;
  height = size ? size->Height : -1;
  return size.has_value();
}

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// An aspect text ("16:9", "1.7778") as a fraction; 0/1 for an empty or unreadable one.
void ReadAspect(const std::string& text, long long& num, long long& den) {
  num = 0;
  den = 1;
  if (const size_t colon = text.find(':'); colon != std::string::npos) {
    const int width = ToInt(text.substr(0, colon), 0);
    const int height = ToInt(text.substr(colon + 1), 0);
    if (width > 0 && height > 0) {
      num = width;
      den = height;
    }
    return;
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  constexpr long long kScale = 10000;
  if (!text.empty() && end != nullptr && *end == '\0' && value > 0) {
    num = std::llround(value * kScale);
    den = kScale;
  }
}

// The zoom choice on a frame of another shape than the (cropped) source: letterbox pads through a pad
// filter, crop cuts more bands of the source, stretch only scales. The output's pixels are square unless
// the item asks for a display aspect, and then they give the frame that aspect.
void ApplyZoom(const TMediaInfo& item, int sourceWidth, int sourceHeight, TOutputOptions& options) {
  int frameWidth = 0, frameHeight = 0;
  if (!ReadFrameSize(options.FrameSize, frameWidth, frameHeight)) return;
  const int croppedWidth = sourceWidth - std::max(0, options.CropLeft) - std::max(0, options.CropRight);
  const int croppedHeight = sourceHeight - std::max(0, options.CropTop) - std::max(0, options.CropBottom);
  long long aspectNum = 0, aspectDen = 1;
  ReadAspect(options.AspectRatio, aspectNum, aspectDen);
  // Disc players know only the disc's own shapes: a disc frame without an asked aspect takes the one the
  // engine assumes for its target (16:9 for DVD, 4:3 for VCD and SVCD).
  if (aspectNum == 0 && options.Target >= 1 && options.Target <= 3) {
    aspectNum = options.Target == 3 ? 16 : 4;
    aspectDen = options.Target == 3 ? 9 : 3;
    options.AspectRatio = std::to_string(aspectNum) + ":" + std::to_string(aspectDen);
  }
  const double pixelAspect =
      item.SourceAspectNum > 0 && item.SourceAspectDen > 0 ? double(item.SourceAspectNum) / item.SourceAspectDen : 1.0;
  const TPictureFit fit = FitPicture(ZoomOf(item.Zoom), croppedWidth, croppedHeight, pixelAspect, frameWidth,
                                     frameHeight, double(aspectNum) / double(aspectDen));
  if (fit.CropLeft + fit.CropRight + fit.CropTop + fit.CropBottom > 0) {
    options.CropLeft = std::max(0, options.CropLeft) + fit.CropLeft;
    options.CropRight = std::max(0, options.CropRight) + fit.CropRight;
    options.CropTop = std::max(0, options.CropTop) + fit.CropTop;
    options.CropBottom = std::max(0, options.CropBottom) + fit.CropBottom;
  }
  // The output's pixel aspect: square, or the one that shows the frame at the asked aspect.
  const long long sarNum = aspectNum > 0 ? aspectNum * frameHeight : 1;
  const long long sarDen = aspectNum > 0 ? aspectDen * frameWidth : 1;
  const auto ratio = [](long long num, long long den) {
    const long long divisor = std::gcd(num, den);
    return std::to_string(num / divisor) + ":" + std::to_string(den / divisor);
  };
  if (!fit.Padded) {
    if (aspectNum == 0) options.AspectRatio = ratio(frameWidth, frameHeight);
    return;
  }
  // The engine scales to FrameSize, then the filter pads to the frame; the aspect option is the display
  // aspect of the scaled picture with the output's pixel aspect.
  options.FrameSize = SizeText(fit.Width, fit.Height);
  options.AspectRatio = ratio(sarNum * fit.Width, sarDen * fit.Height);
  std::string outputPixels = ratio(sarNum, sarDen);
  outputPixels[outputPixels.find(':')] = '/';
  options.VideoFilters = "pad=" + std::to_string(frameWidth) + ":" + std::to_string(frameHeight) + ":" +
                         std::to_string(fit.PadLeft) + ":" + std::to_string(fit.PadTop) +
                         ":black,setsar=" + outputPixels;
}

// OutputDir/name_(new)_XXXX.ext, with new letters while a file of that name exists.
std::string UniqueOutputName(const std::string& outputDir, const std::string& sourceName, const std::string& ext,
                             const TLetterSource& letters) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = outputDir + "/" + sourceName + "_(new)_" + letters(4) + ext;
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

TInputOptions BuildInputOptions(const TMediaInfo& item, const TSourceFacts& source) {
  TInputOptions options;
  TPFTools::ResetInputOptions(options);
  options.FileName = source.FileName;
  options.FileFormat = source.ForcedFormat;
  if (item.Clip && item.Clip->Enabled) options.StartTime = item.Clip->StartTime;
  return options;
}

int CropPixels(int size, long double percent) {
  const auto amount = static_cast<int>(static_cast<long double>(size) * percent / 100);
  return amount / 2 * 2;
}

TOutputOptions BuildOutputOptions(const TMediaInfo& item, const std::string& outputDir, const TLetterSource& letters) {
  TOutputOptions options;
  TPFTools::ResetOutputOptions(options);
  const std::string ext = "." + item.OutputExt;

  options.FileExt = ext;
  options.AudioChannels = ToInt(item.Channels, 2);
  options.AudioSampleRate = ToInt(item.SampleRate, 22050);
  options.AudioVolume = item.Volume * 256 / 100;
  // The source's own size, rounded down to even for the 4:2:0 pictures every video codec here writes.
  int sourceWidth = 0, sourceHeight = 0;
  const bool sourceKnown = ReadFrameSize(item.SourceSize, sourceWidth, sourceHeight);
  const bool originalSize = item.FrameSize == kIgnoreMe;
  if (!originalSize)
    options.FrameSize = item.FrameSize;
  else if (sourceKnown)
    options.FrameSize = SizeText(EvenDown(sourceWidth), EvenDown(sourceHeight));
  else
    options.FrameSize = item.SourceSize;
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
    if (ext == ".vcd") options.Target = 1;
    if (ext == ".svcd") options.Target = 2;
    if (ext == ".dvd") options.Target = 3;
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
  if (item.Crop) {
    if (!sourceKnown) throw std::invalid_argument("'" + item.SourceSize + "' is not a valid frame size");
    options.CropTop = CropPixels(sourceHeight, item.Crop->Top);
    options.CropBottom = CropPixels(sourceHeight, item.Crop->Bottom);
    options.CropLeft = CropPixels(sourceWidth, item.Crop->Left);
    options.CropRight = CropPixels(sourceWidth, item.Crop->Right);
  }
  if (sourceKnown && !originalSize && !options.VideoDisable) ApplyZoom(item, sourceWidth, sourceHeight, options);
  return options;
}

}  // namespace zephrion
