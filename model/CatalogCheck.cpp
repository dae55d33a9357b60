/*
 * Loads a catalogue through TPfDataService and walks it from category to profile to codec choice,
 * collecting problems instead of stopping at the first. Cheap checks on names and lists run beside
 * real trials: encoders are opened and fed one blank frame, and the options from
 * BuildOutputOptions are matched against a muxer. Findings pass through Report, which drops
 * repeats, and the outcome of an encoder trial is cached by its settings, so choices shared
 * between profiles cost little. The av function pointers have to be loaded before a check starts.
 */
#include "model/CatalogCheck.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "media/AppFolders.h"
#include "media/Av.h"
#include "media/FFLoad.h"
#include "media/LibraryHolders.h"
#include "media/TextParsing.h"
#include "model/JobBuilder.h"
#include "model/PfDataService.h"

namespace zephrion {
namespace {

// As a frame size this skips the encoder trial, and as a frame rate it leaves the trial at 25 fps,
// because neither gives a number to open with.
constexpr const char* kIgnoreMe = "ignore_me";
constexpr const char* kDefaultBitrate = "default";

// The unsigned char matters: with a signed char the bytes of UTF-8 letters would be negative and
// count as blanks. Control characters do count. An empty text gives false, so the caller tests for
// that itself.
bool HasBlank(const std::string& text) {
  for (unsigned char c : text)
    if (c <= ' ') return true;
  return false;
}

// "768K" -> 768; -1 when the text is not a whole number followed by K.
int KiloBitrate(const std::string& text) {
  // The length test comes first because back() on an empty text is undefined; it also turns away a
  // lone "K".
  if (text.size() < 2 || text.back() != 'K') return -1;
  const std::optional<int> value = ParseNumber<int>(std::string_view(text).substr(0, text.size() - 1));
  // Zero is refused as well, so "0K" gives -1 and a result is either -1 or at least 1.
  return value && *value > 0 ? *value : -1;
}

// An absent list holds nothing, so the answer is false. A check that accepts a missing list has to
// test for it first, as the aspect check does.
bool Listed(const TOptionalList& list, const std::string& value) {
  return list && std::find(list->begin(), list->end(), value) != list->end();
}

// Good for one Run: the problems, the reported keys and both caches only grow, and nothing empties
// them.
class TCatalogChecker {
 public:
  // The folder is joined without a separator, so it must end in a slash: "/opt/app/" gives
  // "/opt/app/Profile/general.xml".
  explicit TCatalogChecker(const std::string& appDir) : RootFile(appDir + "Profile/general.xml"), Service(appDir) {}

  std::vector<TCatalogProblem> Run() {
    // Without the root file there is nothing to walk, so this failure is the whole result.
    // Warnings about own profiles, below, do not end the run.
    if (!Service.Load("Profile/", "general.xml")) {
      Report(Service.LastErrorFile(), Service.LastErrorReason());
      return Problems;
    }
    Service.LoadOwnProfiles(OwnProfilesDir());
    for (const TOwnProfileWarning& warning : Service.OwnProfileWarnings()) Report(warning.File, warning.Reason);
    // Both sets span the whole catalogue, so a unique_id used in two different categories is still
    // found. The profile met later gets the blame.
    std::set<std::string> categories, uniqueIds;
    for (const auto& entry : Service.General().Catalogs()) {
      if (!categories.insert(entry->Name).second) Report(RootFile, "category \"" + entry->Name + "\" is listed twice");
      if (entry->Profiles.empty()) Report(RootFile, "category \"" + entry->Name + "\" has no profile");
      for (const auto& profile : entry->Profiles) {
        const std::string file = profile->Own ? profile->Own->File : Service.SourceFileOf(profile.get());
        // A malformed id is not put into the set, so two empty ids are reported as empty and not
        // as duplicates.
        if (profile->UniqueId.empty() || HasBlank(profile->UniqueId))
          Report(file, "unique_id \"" + profile->UniqueId + "\" is empty or holds blanks");
        else if (!uniqueIds.insert(profile->UniqueId).second)
          Report(file, "unique_id \"" + profile->UniqueId + "\" is used by another profile");
        CheckProfile(*profile, file);
        // CheckOwnQuality reads through Own without testing it, so this condition is its
        // precondition.
        if (profile->Own) CheckOwnQuality(*profile, file);
      }
    }
    return Problems;
  }

 private:
  // Each problem once, however many combinations of choices show it.
  void Report(const std::string& file, const std::string& text) {
    // The line break keeps file and text apart in the key; without it "a" + "bc" and "ab" + "c"
    // would be the same entry. Problems keeps the order of first discovery.
    if (Reported.insert(file + '\n' + text).second) Problems.push_back({file, text});
  }

  // Tries the profile's quality value on the codec of its default video choice alone. An empty
  // answer from QualityRefusal means the value is accepted.
  void CheckOwnQuality(const TProfile& profile, const std::string& file) {
    if (profile.Own->RateControl != TRateControl::Quality) return;
    for (const auto& choice : profile.VideoChoices)
      if (choice->Name == profile.DefaultVideo)
        if (const std::string refusal = QualityRefusal(choice->Codec, profile.Own->VideoQuality); !refusal.empty())
          Report(file, refusal);
  }

  // None of these checks stops the next, so one pass shows everything wrong with a profile. The
  // profile is not const because ApplyProfile, reached through CheckMuxing, takes a plain pointer.
  void CheckProfile(TProfile& profile, const std::string& file) {
    if (!profile.Extensions || profile.Extensions->empty()) Report(file, "the profile offers no extension");
    if (!Listed(profile.Extensions, profile.DefaultExt))
      Report(file, "default extension \"" + profile.DefaultExt + "\" is not among the offered ones");
    if (profile.VideoChoices.empty() && profile.AudioChoices.empty()) Report(file, "the profile has no codec choice");
    CheckDefault(file, "video", profile.DefaultVideo, profile.VideoChoices);
    CheckDefault(file, "audio", profile.DefaultAudio, profile.AudioChoices);
    for (const auto& choice : profile.VideoChoices) CheckVideoChoice(*choice, file);
    for (const auto& choice : profile.AudioChoices) CheckAudioChoice(*choice, file);
    CheckMuxing(profile, file);
  }

  // ApplyProfile leaves the item without a choice when no name matches and gives no error, so a
  // misspelt default is caught here. A template, since the video and audio lists hold different
  // types; it needs only a Name.
  template <typename Choices>
  void CheckDefault(const std::string& file, const char* kind, const std::string& name, const Choices& choices) {
    if (choices.empty()) return;
    for (const auto& choice : choices)
      if (choice->Name == name) return;
    Report(file, std::string("default ") + kind + " choice \"" + name + "\" does not exist");
  }

  // The source file is looked up by the address of the choice, so the choice itself must be passed
  // and not a copy. The profile's file is part of the text, so a codec file shared by two profiles
  // is reported once for each.
  std::string ChoiceFile(const void* choice, const std::string& name, const std::string& profileFile) const {
    return Service.SourceFileOf(choice) + " (choice \"" + name + "\" of " + profileFile + ")";
  }

  // Display texts and values belong together by index, so a missing entry would shift or lose a
  // value. Both lists absent is fine; one absent is not.
  void CheckPairs(const std::string& file, const char* what, const TValueList& list) {
    const TOptionalList& items = list.Items;
    const TOptionalList& values = list.Values;
    // The size comparison is reached only when both lists are present or both absent, so testing
    // items also guards the access to values.
    if (items.has_value() != values.has_value() || (items && items->size() != values->size()))
      Report(file, std::string(what) + ": items and item_data differ in length");
  }

  void CheckBitrates(const std::string& file, const TValueList& bitrates) {
    const TOptionalList& items = bitrates.Items;
    const std::string& current = bitrates.Current;
    if (!items || items->empty()) {
      Report(file, "no bitrate list");
      return;
    }
    int previous = 0;
    for (const std::string& item : *items) {
      const int value = KiloBitrate(item);
      if (value < 0) Report(file, "bitrate \"" + item + "\" is not a number followed by K");
      // Equal neighbours fail too. With "64K,128K,96K" previous is 128 when 96 arrives, and 96 <=
      // 128 is reported. An unreadable entry gives -1, which is reported above and leaves previous
      // as it was.
      if (value >= 0 && value <= previous) Report(file, "bitrates are not listed from lowest to highest");
      previous = std::max(previous, value);
    }
    if (current != kDefaultBitrate && !Listed(items, current))
      Report(file, "bitrate \"" + current + "\" is not in the bitrate list");
  }

  void CheckVideoChoice(TVideoCodc& choice, const std::string& profileFile) {
    const std::string file = ChoiceFile(&choice, choice.Name, profileFile);
    CheckPairs(file, "size", choice.FrameSize);
    CheckPairs(file, "frame_rate", choice.FrameRate);
    CheckPairs(file, "zoom", choice.Zoom);
    CheckPairs(file, "aspect", choice.Aspect);
    CheckBitrates(file, choice.Bitrate);
    // Current is compared with the values, not the display texts, because ChooseVideo hands it to
    // the job builder as it stands. Bitrates have display texts only and are compared with those.
    if (!Listed(choice.FrameSize.Values, choice.FrameSize.Current))
      Report(file, "frame size \"" + choice.FrameSize.Current + "\" is not in the size list");
    if (!Listed(choice.FrameRate.Values, choice.FrameRate.Current))
      Report(file, "frame rate \"" + choice.FrameRate.Current + "\" is not in the frame-rate list");
    if (choice.Aspect.Values && !choice.Aspect.Current.empty() && !Listed(choice.Aspect.Values, choice.Aspect.Current))
      Report(file, "aspect \"" + choice.Aspect.Current + "\" is not in the aspect list");
    const AVCodec* codec = av::avcodec_find_encoder_by_name(choice.Codec.c_str());
    // The lookup goes by name alone and would also return an audio encoder, hence the type test.
    // The size trials need a codec, so the check ends here.
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) {
      Report(file, "\"" + choice.Codec + "\" is not a video encoder");
      return;
    }
    // Sizes are tried at the current frame rate and bitrate only. An absent list was already
    // reported by the frame size check above.
    if (choice.FrameSize.Values)
      for (const std::string& size : *choice.FrameSize.Values) {
        if (size == kIgnoreMe) continue;
        const std::optional<TPictureSize> frame = ParseFrameSize(size);
        if (!frame)
          Report(file, "frame size \"" + size + "\" is not WIDTHxHEIGHT");
        else if (const std::string error = OpenVideo(codec, frame->Width, frame->Height, choice); !error.empty())
          Report(file, choice.Codec + " does not open at " + size + ": " + error);
      }
  }

  void CheckAudioChoice(TAudioCodc& choice, const std::string& profileFile) {
    const std::string file = ChoiceFile(&choice, choice.Name, profileFile);
    CheckPairs(file, "channels", choice.Channels);
    CheckBitrates(file, choice.Bitrate);
    if (!Listed(choice.SampleRate.Items, choice.SampleRate.Current))
      Report(file, "sample rate \"" + choice.SampleRate.Current + "\" is not in the sample-rate list");
    if (!Listed(choice.Channels.Values, choice.Channels.Current))
      Report(file, "channels \"" + choice.Channels.Current + "\" is not in the channel list");
    const AVCodec* codec = av::avcodec_find_encoder_by_name(choice.Codec.c_str());
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_AUDIO) {
      Report(file, "\"" + choice.Codec + "\" is not an audio encoder");
      return;
    }
    // Nothing is lost silently: an absent list has already been reported by CheckBitrates or by
    // one of the Listed tests above.
    if (!choice.SampleRate.Items || !choice.Channels.Values || !choice.Bitrate.Items) return;
    // Every sample rate with every channel count at the current bitrate, and every bitrate at the current
    // rate and channels: the combinations the parameter panels offer one change away from the defaults.
    for (const std::string& rate : *choice.SampleRate.Items)
      for (const std::string& channels : *choice.Channels.Values)
        CheckAudioOpen(file, codec, rate, channels, choice.Bitrate.Current);
    // With 3 rates, 2 channel counts and 5 bitrates this makes 3 * 2 + 5 = 11 calls instead of 30.
    // The current combination can occur in both loops; the second time comes from the cache.
    for (const std::string& bitrate : *choice.Bitrate.Items)
      CheckAudioOpen(file, codec, choice.SampleRate.Current, choice.Channels.Current, bitrate);
  }

  void CheckAudioOpen(const std::string& file, const AVCodec* codec, const std::string& rate,
                      const std::string& channels, const std::string& bitrate) {
    // from_chars leaves its target alone when it finds no number or one too large for int, so the
    // zeros are what makes the test below catch such texts.
    int sampleRate = 0, channelCount = 0;
    std::from_chars(rate.data(), rate.data() + rate.size(), sampleRate);
    std::from_chars(channels.data(), channels.data() + channels.size(), channelCount);
    if (sampleRate <= 0 || channelCount <= 0) {
      Report(file, "sample rate \"" + rate + "\" or channels \"" + channels + "\" is not a number");
      return;
    }
    const std::string error = OpenAudio(codec, sampleRate, channelCount, KiloBitrate(bitrate));
    if (!error.empty())
      Report(file, std::string(codec->name) + " does not open at " + rate + " Hz, " + channels + " channels, " +
                       bitrate + ": " + error);
  }

  // The options the job builder makes for every combination of choices and extensions: each extension
  // must have a muxer that takes the codecs sent to it.
  void CheckMuxing(TProfile& profile, const std::string& file) {
    if (!profile.Extensions) return;
    // At least one pass even without choices of a kind, or an audio-only profile would never be
    // checked: 0 video and 3 audio choices give 1 * 3 combinations for each extension.
    const size_t videoCount = std::max<size_t>(profile.VideoChoices.size(), 1);
    const size_t audioCount = std::max<size_t>(profile.AudioChoices.size(), 1);
    for (const std::string& extension : *profile.Extensions) {
      for (size_t v = 0; v < videoCount; ++v)
        for (size_t a = 0; a < audioCount; ++a) {
          TMediaInfo item;
          item.FileName = "check";
          item.SourceSize = "640x480";
          item.SourcePicture = {640, 480};
          // Must come before the choices and the extension, since it sets the profile's defaults
          // for all of them. It also sets Profile, from which BuildOutputOptions learns that a
          // profile without video choices disables video.
          ApplyProfile(item, &profile);
          if (v < profile.VideoChoices.size()) ChooseVideo(item, *profile.VideoChoices[v]);
          if (a < profile.AudioChoices.size()) ChooseAudio(item, *profile.AudioChoices[a]);
          item.OutputExt = extension;
          // The folder need not exist: the name is only tested for being free, and no file is
          // created. Fixed letters are enough because the first name, such as
          // "/nonexistent/check_(new)_AAAA.mp4", is free.
          const TOutputOptions options = BuildOutputOptions(item, "/nonexistent", [](int) { return "AAAA"; });
          CheckMuxer(file, extension, options);
        }
    }
  }

  static void ChooseVideo(TMediaInfo& item, TVideoCodc& choice) {
    // The pointer is needed besides the copied values: the job builder reads the disc norm from
    // the choice's name and resolves the bitrate "default" through it.
    item.VideoChoice = &choice;
    item.VideoCodec = choice.Codec;
    item.FrameSize = choice.FrameSize.Current;
    item.VideoBitrate = choice.Bitrate.Current;
    item.Aspect = choice.Aspect.Current;
    item.FrameRate = choice.FrameRate.Current;
  }

  static void ChooseAudio(TMediaInfo& item, TAudioCodc& choice) {
    item.AudioChoice = &choice;
    item.AudioCodec = choice.Codec;
    item.AudioBitrate = choice.Bitrate.Current;
    item.SampleRate = choice.SampleRate.Current;
    item.Channels = choice.Channels.Current;
    item.Volume = 100;
  }

  void CheckMuxer(const std::string& file, const std::string& extension, const TOutputOptions& options) {
    static constexpr const char* kTargetFormats[] = {nullptr, "vcd", "svcd", "dvd"};
    // Targets 1 to 3 name their disc format directly. For the rest the muxer is guessed from a
    // file name, of which only the extension counts; FileExt already holds its dot.
    const AVOutputFormat* format = options.Target >= 1 && options.Target <= 3
                                       ? av::av_guess_format(kTargetFormats[options.Target], nullptr, nullptr)
                                       : av::av_guess_format(nullptr, ("output" + options.FileExt).c_str(), nullptr);
    if (format == nullptr) {
      Report(file, "no muxer writes the extension \"" + extension + "\"");
      return;
    }
    if (!options.VideoDisable) CheckStream(file, extension, format, options.VideoCodec, format->video_codec);
    if (!options.AudioDisable) CheckStream(file, extension, format, options.AudioCodec, format->audio_codec);
  }

  void CheckStream(const std::string& file, const std::string& extension, const AVOutputFormat* format,
                   const std::string& encoderName, AVCodecID formatDefault) {
    // An empty encoder name is valid: the job builder clears the audio codec for ".rm" and the
    // video codec for flash files, which leaves the choice to the muxer's default.
    AVCodecID id = formatDefault;
    if (!encoderName.empty()) {
      const AVCodec* codec = av::avcodec_find_encoder_by_name(encoderName.c_str());
      if (codec == nullptr) return;  // reported with the choice
      id = codec->id;
    }
    // The format has no default codec of this kind, so there is nothing to ask about.
    if (id == AV_CODEC_ID_NONE) return;
    // 0: the muxer refuses the codec; negative: it does not say, and takes it.
    if (av::avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 0)
      Report(file, std::string("the muxer \"") + format->name + "\" of extension \"" + extension + "\" does not take " +
                       (encoderName.empty() ? "its own default codec" : encoderName));
  }

  // Opens the encoder as a conversion would: the first pixel format it takes, the choice's frame rate and
  // bitrate. Each setting is tried once however many profiles share it.
  std::string OpenVideo(const AVCodec* codec, int width, int height, const TVideoCodc& choice) {
    AVRational rate{25, 1};
    if (choice.FrameRate.Current != kIgnoreMe && av::av_parse_video_rate(&rate, choice.FrameRate.Current.c_str()) < 0)
      return "frame rate \"" + choice.FrameRate.Current + "\" cannot be read";
    if (std::string(codec->name) == "libx264") rate = {30, 1};  // what the job builder sets for it
    // "768K" becomes 768000 bit/s. A text without a number, such as "default", gives -1, which is
    // raised to 1 and so tried at 1000 bit/s.
    const int bitrate = std::max(KiloBitrate(choice.Bitrate.Current), 1) * 1000;
    // The key must hold every setting that varies between trials; one added to the context but not
    // here would return the result of a different trial. Failures are cached like successes.
    const auto key = std::make_tuple(std::string(codec->name), width, height, rate.num, rate.den, bitrate);
    if (const auto known = VideoOpens.find(key); known != VideoOpens.end()) return known->second;
    TCodecContextPtr context(av::avcodec_alloc_context3(codec));
    context->width = width;
    context->height = height;
    // The time base is the inverse of the frame rate: 25/1 gives ticks of 1/25 second, so one
    // frame lasts one tick.
    context->time_base = {rate.den, rate.num};
    context->framerate = rate;
    context->pix_fmt = codec->pix_fmts != nullptr ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    context->bit_rate = bitrate;
    context->thread_count = 1;
    // x265 writes its own log, apart from FFmpeg's. The option sits in the encoder's private data
    // and must be set before the codec is opened.
    if (std::string(codec->name) == "libx265") av::av_opt_set(context->priv_data, "x265-params", "log-level=error", 0);
    return VideoOpens[key] = OpenCodec(context, codec);
  }

  std::string OpenAudio(const AVCodec* codec, int sampleRate, int channels, int kiloBitrate) {
    const int bitrate = std::max(kiloBitrate, 1) * 1000;
    const auto key = std::make_tuple(std::string(codec->name), sampleRate, channels, bitrate);
    if (const auto known = AudioOpens.find(key); known != AudioOpens.end()) return known->second;
    TCodecContextPtr context(av::avcodec_alloc_context3(codec));
    context->sample_rate = sampleRate;
    // Gives the usual layout for the count, for example stereo for 2.
    av::av_channel_layout_default(&context->ch_layout, channels);
    context->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    context->bit_rate = bitrate;
    context->time_base = {1, sampleRate};
    return AudioOpens[key] = OpenCodec(context, codec);
  }

  // One blank frame and the end of the stream: what a conversion asks of the encoder at the least (and
  // some encoders wait at close for the end of a stream that never began).
  static std::string EncodeOneFrame(AVCodecContext* context) {
    TFramePtr frame(av::av_frame_alloc());
    TPacketPtr packet(av::av_packet_alloc());
    if (!frame || !packet) return "out of memory";
    if (context->codec_type == AVMEDIA_TYPE_VIDEO) {
      frame->format = context->pix_fmt;
      frame->width = context->width;
      frame->height = context->height;
    } else {
      frame->format = context->sample_fmt;
      frame->sample_rate = context->sample_rate;
      // frame_size is known once the encoder is open. It is 0 for encoders that take any number of
      // samples, such as PCM, and then 1024 is used.
      frame->nb_samples = context->frame_size > 0 ? context->frame_size : 1024;
      if (av::av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0) return "no channel layout";
    }
    int result = av::av_frame_get_buffer(frame.get(), 0);
    if (result >= 0) {
      // av_frame_get_buffer does not clear the memory it allocates, so the encoder would otherwise
      // read undefined bytes.
      for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane] != nullptr; ++plane)
        std::fill_n(frame->buf[plane]->data, frame->buf[plane]->size, uint8_t{0});
      frame->pts = 0;
      result = av::avcodec_send_frame(context, frame.get());
    }
    // The null frame marks the end of the stream. Without it an encoder that holds frames back
    // would answer EAGAIN, and the loop below could not end with EOF.
    if (result >= 0) result = av::avcodec_send_frame(context, nullptr);
    while (result >= 0) {
      result = av::avcodec_receive_packet(context, packet.get());
      av::av_packet_unref(packet.get());
    }
    // EOF means all packets were drained, which is the success case. An error from any earlier
    // step skips the loop and arrives here unchanged.
    return result == AVERROR_EOF ? std::string() : ErrorText(result);
  }

  static std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av::av_strerror(code, text, sizeof text);
    return text;
  }

  // Takes the caller's pointer by reference to close the context while the lock is still held;
  // left to the caller, it would be closed after the lock is released.
  static std::string OpenCodec(TCodecContextPtr& context, const AVCodec* codec) {
    if (!context) return "no codec context";
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    const int result = av::avcodec_open2(context.get(), codec, nullptr);
    if (result >= 0) {
      const std::string error = EncodeOneFrame(context.get());
      context.reset();  // closed under the codec lock
      return error;
    }
    context.reset();
    return ErrorText(result);
  }

  std::string RootFile;
  TPfDataService Service;
  std::vector<TCatalogProblem> Problems;
  std::set<std::string> Reported;
  // Encoder name, width, height, frame rate as numerator and denominator, and bitrate in bit/s,
  // mapped to the error text; an empty text records a success.
  std::map<std::tuple<std::string, int, int, int, int, int>, std::string> VideoOpens;
  std::map<std::tuple<std::string, int, int, int>, std::string> AudioOpens;
};

}  // namespace

// The checker is a temporary, but Run returns its list by value, so the result does not depend on
// it.
std::vector<TCatalogProblem> CheckCatalog(const std::string& appDir) { return TCatalogChecker(appDir).Run(); }

}  // namespace zephrion
