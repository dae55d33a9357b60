/*
 * Turns a clip description into a media file on disk and returns its path, encoding only when no
 * file of that name is there yet. A fixed clip goes from its enumerator through ClipSpec() to
 * GenerateClip(), while callers with a description of their own enter at GenerateClip() directly.
 * There the clip is written under a temporary name and renamed at the end, all under one
 * process-wide lock. The subtitle helpers compute times and places from the clip's length and
 * size, so tests can work out the same values.
 */
#include "tests/support/TestMedia.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "media/Av.h"
#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "tests/support/ClipWriter.h"

namespace zephrion::test {
namespace fs = std::filesystem;

namespace {

TClipSpec Clip(std::string fileName, std::string videoCodec, std::string audioCodec, std::string subtitleCodec = {}) {
  TClipSpec spec;
  spec.FileName = std::move(fileName);
  spec.VideoCodec = std::move(videoCodec);
  spec.AudioCodec = std::move(audioCodec);
  spec.SubtitleCodec = std::move(subtitleCodec);
  return spec;
}

// One generation at a time in this process; other processes are kept apart by their own temporary names.
std::mutex& GenerationLock() {
  // A function-local static is made at the first call, and the language makes that safe when
  // several threads arrive together.
  static std::mutex lock;
  return lock;
}

// A file written under a name of this process and call, and renamed to its final name only when complete:
// a crashed or failed generation never leaves a half file under the final name, and two processes making
// the same clip each rename a whole file over it. Removed unless renamed.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const fs::path& target) {
    static unsigned serial = 0;
    // For "clip.mp4" in process 4321 the first name is "clip.tmp-4321-0.mp4". It lies in the
    // target's own folder, so the rename stays within one file system. The counter has no lock of
    // its own: GenerateClip() constructs this object while holding GenerationLock().
    Name = target.parent_path() / (target.stem().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(serial++) + target.extension().string());
  }
  ~TTemporaryFile() {
    if (!Renamed) {
      std::error_code ignored;
      fs::remove(Name, ignored);
    }
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  const fs::path& Path() const { return Name; }
  void RenameTo(const fs::path& target) {
    fs::rename(Name, target);
    // Set after the rename, so that a rename that throws still leaves the temporary file to the
    // destructor.
    Renamed = true;
  }

 private:
  fs::path Name;
  bool Renamed = false;
};

}  // namespace

std::vector<TClipSubtitleEvent> ClipSubtitleEvents(double seconds) {
  std::vector<TClipSubtitleEvent> events;
  // For 2 s a share is 666.67 ms: the events run from 167 to 500, 833 to 1167 and 1500 to 1833 ms,
  // with gaps between them and at both ends.
  const double shareMs = seconds * 1000.0 / kClipSubtitleEvents;
  for (int index = 0; index < kClipSubtitleEvents; ++index)
    events.push_back({std::llround((index + 0.25) * shareMs), std::llround((index + 0.75) * shareMs),
                      "Subtitle " + std::to_string(index + 1)});
  return events;
}

TClipSubtitleBox ClipSubtitleBox(int width, int height) {
  // The arithmetic binds tighter than the mask, which clears the lowest bit and so rounds each
  // finished value down to an even number. 320x240 gives 80, 160, 160, 40; a height of 250 gives
  // 41 and then 40 for the box.
  return {width / 4 & ~1, height * 2 / 3 & ~1, width / 2 & ~1, height / 6 & ~1};
}

TClipSpec ClipSpec(TTestClip clip) {
  switch (clip) {
    case TTestClip::AviMpeg4Mp3:
      return Clip("avi_mpeg4_mp3.avi", "mpeg4", "libmp3lame");
    case TTestClip::Mp4H264Aac:
      return Clip("mp4_h264_aac.mp4", "libx264", "aac");
    case TTestClip::TsMpeg2Mp2:
      return Clip("ts_mpeg2_mp2.ts", "mpeg2video", "mp2");
    case TTestClip::AsfWmv2Wma:
      return Clip("asf_wmv2_wmav2.wmv", "wmv2", "wmav2");
    case TTestClip::MovH264Aac:
      return Clip("mov_h264_aac.mov", "libx264", "aac");
    case TTestClip::MkvH264Vorbis:
      return Clip("mkv_h264_vorbis.mkv", "libx264", "libvorbis");
    case TTestClip::AudioMp3:
      return Clip("audio_mp3.mp3", "", "libmp3lame");
    case TTestClip::AudioWav:
      return Clip("audio_pcm_s16le.wav", "", "pcm_s16le");
    case TTestClip::StillPng:
      return Clip("still_png.png", "png", "");
    case TTestClip::StillJpeg:
      return Clip("still_mjpeg.jpg", "mjpeg", "");
    case TTestClip::MkvSubtitles:
      return Clip("mkv_h264_aac_ass.mkv", "libx264", "aac", "ass");
    case TTestClip::MkvTwoSubtitles: {
      TClipSpec spec = Clip("mkv_h264_aac_ass_dvdsub.mkv", "libx264", "aac", "ass");
      spec.SubtitleLanguage = "eng";
      spec.MoreSubtitleTracks = {{"dvdsub", "chi"}};
      spec.VideoPattern = "color=c=0x204080";  // flat, so that what is drawn over it stands out
      return spec;
    }
    case TTestClip::AviAudioChange: {
      TClipSpec spec = Clip("avi_mpeg4_mp3_audio_change.avi", "mpeg4", "libmp3lame");
      // Three seconds give the opening, the changed part and the return to the first settings one
      // second each.
      spec.Seconds = 3;
      spec.Parts = {{.From = 1, .SampleRate = 22050, .Channels = 1}, {.From = 2, .SampleRate = 44100, .Channels = 2}};
      return spec;
    }
    case TTestClip::TsSizeChange: {
      TClipSpec spec = Clip("ts_mpeg2_mp2_size_change.ts", "mpeg2video", "mp2");
      spec.Seconds = 3;
      spec.Parts = {{.From = 1, .Width = 480, .Height = 360}, {.From = 2, .Width = 320, .Height = 240}};
      return spec;
    }
  }
  throw std::invalid_argument("Unknown test clip " + std::to_string(static_cast<int>(clip)));
}

TClipSpec FlashBeepClip(const std::string& fileName, double seconds, double beepDelay) {
  TClipSpec spec;
  spec.FileName = fileName;
  spec.VideoCodec = "libx264";
  spec.AudioCodec = "aac";
  spec.Seconds = seconds;
  spec.VideoPattern = "color=c=black";
  spec.FlashEachSecond = true;
  // The tone sounds while mod(t + phase, 1) is below 0.04. A delay of 0.1 s gives phase 0.9, so
  // the sum passes a whole number at t = 0.1 and the tone lasts until 0.14; whole seconds of delay
  // drop out.
  const std::string phase = std::to_string(1.0 - std::fmod(beepDelay, 1.0));
  spec.AudioPattern = "aevalsrc=exprs='if(lt(mod(t+" + phase + ",1),0.04),0.8*sin(2*PI*1000*t),0)'";
  return spec;
}

std::string TestMediaDir() {
  const char* configured = std::getenv("ZEPHRION_TEST_MEDIA");
  // An empty variable counts as unset. The default is worked out anew at each call, so a change of
  // the current folder moves the cache with it.
  std::string folder = configured && *configured ? configured : (fs::current_path() / "test-media").string();
  if (folder.back() != '/') folder += '/';
  fs::create_directories(folder);
  return folder;
}

std::string GenerateClip(const TClipSpec& spec) {
  if (spec.FileName.empty()) throw std::runtime_error("A test clip needs a file name");
  const std::string path = TestMediaDir() + spec.FileName;
  const fs::path target(path);
  std::lock_guard lock(GenerationLock());
  // Looked up under the lock, so a thread that waited for another to make the same clip finds it
  // finished. The name alone decides: a changed spec under an old name still gets the old file.
  if (fs::exists(target)) return path;

  // Suites that only run the programs (the command line's) load the libraries here, for the clips alone.
  if (!AreLibsLoaded(kEngineLibraries) && !LoadLibs(kEngineLibraries))
    throw std::runtime_error("The media libraries cannot be loaded: " + GetLastLoadError());
  // The muxer is chosen from the final name or from Format and handed to WriteClip(), so the
  // temporary name has no say in it.
  const AVOutputFormat* format = spec.Format.empty() ? av::av_guess_format(nullptr, spec.FileName.c_str(), nullptr)
                                                     : av::av_guess_format(spec.Format.c_str(), nullptr, nullptr);
  if (!format)
    throw std::runtime_error("No muxer for " + spec.FileName + (spec.Format.empty() ? "" : " (" + spec.Format + ")"));

  const auto started = std::chrono::steady_clock::now();
  // FileName may hold folders of its own, which must exist before the temporary file is written
  // beside the target.
  fs::create_directories(target.parent_path());
  TTemporaryFile temporary(target);
  WriteClip(spec, format, temporary.Path().string());
  temporary.RenameTo(target);
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  GetLogger().LogFmt(nullptr, llVerbose, "Generated the test clip %s in %lld ms", path.c_str(),
                     static_cast<long long>(elapsed.count()));
  return path;
}

std::string TestMediaPath(TTestClip clip) { return GenerateClip(ClipSpec(clip)); }

}  // namespace zephrion::test
