// zephrion-cli play FILE ...: plays a file with the player component in its own window (or without a
// display), printing the file-open values, every state and the position; exits at the end, after a wall
// time, or after writing a snapshot.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "app/cli/CliPng.h"
#include "app/cli/CliSupport.h"
#include "media/DisplayText.h"
#include "media/FormatText.h"
#include "media/MainThread.h"
#include "media/SameFile.h"
#include "media/UnicodeIO.h"
#include "play/FFPlayer.h"

namespace zephrion::cli {
namespace {

constexpr char kUsage[] =
    "play FILE [--paused] [--seek T] [--seconds N] [--snapshot T OUT.png] [--aspect A] [--volume V] [--mute] "
    "[--no-video] [--no-audio]";

std::atomic<bool> Interrupted{false};
// How often the wait for the end of the playback looks at the interrupt.
constexpr std::chrono::milliseconds kInterruptCheck{100};
// Bounds of the number options: a week of wall time, a picture 100 times wider than high.
constexpr double kMostSeconds = 7 * 24 * 3600;
constexpr double kMostAspect = 100;

void OnInterrupt(int) { Interrupted = true; }

const char* StateName(TPlayState state) {
  switch (state) {
    case psPlay:
      return "psPlay";
    case psPause:
      return "psPause";
    case psResume:
      return "psResume";
    case psStep:
      return "psStep";
    case psStop:
      return "psStop";
    case psEnd:
      return "psEnd";
  }
  return "?";
}

// A time as seconds ("12.5") or "[HH:]MM:SS[.mmm]", in microseconds; never before the file's start.
int64_t ParseTime(const std::string& text, const char* option) {
  int64_t microseconds = 0;
  if (av::av_parse_time(&microseconds, text.c_str(), 1) < 0)
    throw std::invalid_argument(std::string(option) + ": not a time: " + text);
  if (microseconds < 0) throw std::invalid_argument(std::string(option) + ": a time before the start: " + text);
  return microseconds;
}

// A finite number from Lowest to Highest.
double ParseNumber(const std::string& text, const char* option, double lowest, double highest) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(value))
    throw std::invalid_argument(std::string(option) + ": not a number: " + text);
  if (value < lowest || value > highest)
    throw std::invalid_argument(std::string(option) + ": " + text + " is not from " + FormatText("%g", lowest) +
                                " to " + FormatText("%g", highest));
  return value;
}

bool WriteSnapshot(TFFPlayer& player, const std::string& output) {
  int64_t pictureTime = -1;
  const Bitmap* bitmap = player.Snapshot(pictureTime);
  if (bitmap->Width() == 0 || bitmap->Height() == 0) {
    std::fprintf(stderr, "no picture to take\n");
    return false;
  }
  if (!WritePngFile(*bitmap, output)) return false;
  std::printf("snapshot %s at %s\n", output.c_str(), FormatMediaTime(pictureTime).c_str());
  return true;
}

int RunPlay(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  const bool paused = TakeFlag(args, "--paused");
  const bool mute = TakeFlag(args, "--mute");
  const bool noVideo = TakeFlag(args, "--no-video");
  const bool noAudio = TakeFlag(args, "--no-audio");
  const std::optional<std::string> seek = TakeOption(args, "--seek");
  const std::optional<std::string> seconds = TakeOption(args, "--seconds");
  const std::optional<std::string> aspect = TakeOption(args, "--aspect");
  const std::optional<std::string> volume = TakeOption(args, "--volume");
  std::optional<std::string> snapshotTime;
  std::string snapshotFile;
  if (auto found = std::find(args.begin(), args.end(), "--snapshot"); found != args.end()) {
    if (args.end() - found < 3) throw std::invalid_argument("--snapshot needs a time and a file");
    snapshotTime = *(found + 1);
    snapshotFile = *(found + 2);
    args.erase(found, found + 3);
  }
  if (args.size() != 1 || args[0].starts_with("--")) {
    std::fprintf(stderr, "usage: zephrion-cli %s\n", kUsage);
    return 2;
  }
  const std::string& input = args[0];

  TCliLog log(llWarning);
  if (!LoadLibrariesForCli(kPlayerLibraries)) return 1;
  const int64_t seekTo = seek ? ParseTime(*seek, "--seek") : 0;
  const int64_t snapshotAt = snapshotTime ? ParseTime(*snapshotTime, "--snapshot") : 0;
  const double wallSeconds = seconds ? ParseNumber(*seconds, "--seconds", 0, kMostSeconds) : -1;
  const double aspectRatio = aspect ? ParseNumber(*aspect, "--aspect", -kMostAspect, kMostAspect) : 0;
  const double audioVolume = volume ? ParseNumber(*volume, "--volume", 0, kMaxAudioVolume) : 0;
  if (snapshotTime) {
    if (const std::string refusal = OutputIsInputRefusal(snapshotFile, {LocalFileName(input)}); !refusal.empty()) {
      std::fprintf(stderr, "%s\n", refusal.c_str());
      return 1;
    }
  }

  TFFPlayer player;
  if (aspect) player.SetAspectRatio(static_cast<float>(aspectRatio));
  if (volume) player.SetAudioVolume(static_cast<int>(audioVolume));
  player.SetMute(mute);
  player.SetDisableAudio(noAudio);
  player.SetDisableVideo(noVideo);
  // Without video and without an X display nothing needs to be shown at all.
  const char* display = std::getenv("DISPLAY");
  if (noVideo && (display == nullptr || *display == '\0')) player.SetDisableDisplay(true);

  bool ended = false;
  bool stopReported = false;
  bool pauseReported = false;
  auto lastPositionLine = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  player.SetOnFileOpen([](TCustomPlayer*, int64_t duration, int frameWidth, int frameHeight, int&, int&) {
    std::printf("opened: duration %s, frame %dx%d\n", FormatMediaTime(duration).c_str(), frameWidth, frameHeight);
    std::fflush(stdout);
  });
  player.SetOnState([&ended, &stopReported, &pauseReported](TCustomPlayer*, TPlayState state) {
    std::printf("%s\n", StateName(state));
    std::fflush(stdout);
    if (state == psEnd) ended = true;
    if (state == psStop) stopReported = true;
    if (state == psPause) pauseReported = true;
  });
  player.SetOnPosition([&lastPositionLine](TCustomPlayer*, int64_t position) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPositionLine < std::chrono::milliseconds(100)) return;
    lastPositionLine = now;
    std::printf("position %s\n", FormatMediaTime(position).c_str());
    std::fflush(stdout);
  });

  // SIGTERM and SIGHUP reach this handler too (CliSupport.h), and the exit code then names them.
  Interrupted = false;
  const auto previousInt = std::signal(SIGINT, OnInterrupt);
  const auto restoreSignals = [&] { std::signal(SIGINT, previousInt); };

  if (!player.Open(input, 0, paused || snapshotTime.has_value())) {
    restoreSignals();
    std::fprintf(stderr, "%s\n", player.LastErrorMessage().c_str());
    return 1;
  }
  if (snapshotTime) {
    // Opened paused, the player shows its first pictures and then pauses: the seek comes after them, so
    // that the picture at the target is the one that stays.
    const auto pauseDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pauseReported && !ended && player.Playing() && std::chrono::steady_clock::now() < pauseDeadline)
      WaitAndSynchronize(std::chrono::milliseconds(10));
    player.Seek(snapshotAt, 0, true);
    const bool written = WriteSnapshot(player, snapshotFile);
    player.Stop(true);
    restoreSignals();
    return written ? 0 : 1;
  }
  if (seek) player.Seek(seekTo, 0, true);

  const auto started = std::chrono::steady_clock::now();
  int status = 0;
  for (;;) {
    // The player's notifications end the wait at once; the time-out only bounds how late an interrupt is
    // seen, and ends the wait at the end of --seconds.
    auto wait = kInterruptCheck;
    if (wallSeconds >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          started + std::chrono::duration<double>(wallSeconds) - std::chrono::steady_clock::now());
      wait = std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(1), wait);
    }
    WaitAndSynchronize(wait);
    if (ended) break;
    if (Interrupted) {
      status = 130;
      break;
    }
    if (!player.Playing()) {
      // The own window was closed.
      break;
    }
    if (wallSeconds >= 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >= wallSeconds) {
      std::printf("stopped at %s\n", FormatMediaTime(player.CurrentPosition()).c_str());
      break;
    }
  }
  player.Stop(true);
  // The last notification (psStop) still reaches the terminal: the player's event thread hands it over
  // after the play thread has ended, so the queue is served until it came (or a generous bound passed).
  const auto stopDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!stopReported && std::chrono::steady_clock::now() < stopDeadline)
    WaitAndSynchronize(std::chrono::milliseconds(20));
  restoreSignals();
  return status;
}

const TCliVerbRegistrar kRegistrar{{"play", kUsage, RunPlay}};

}  // namespace
}  // namespace zephrion::cli
