// Sound through an SDL 2 audio device with the callback design.
#include <cstring>
#include <mutex>

#include "media/Sdl.h"
#include "play/PlayerOutputs.h"
#include "play/SdlSubsystem.h"

namespace zephrion {
namespace {

// Calls go Init, Open, Play; Close ends one device, Shutdown also the subsystem. Fill runs on
// SDL's audio thread, the other methods on their caller's.
class TSdlAudioOutput final : public TAudioOutput {
 public:
  ~TSdlAudioOutput() override { Shutdown(); }

  bool Init(const std::string& driver, std::string& error) override {
    if (driver.empty()) {
      sdl::SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    } else {
      // Override priority wins over the SDL_AUDIODRIVER environment variable. The hint is read
      // when the subsystem starts, so it has to be set before that.
      sdl::SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    }
    if (!StartSdlSubsystem(SDL_INIT_AUDIO, error)) return false;
    Started = true;
    return true;
  }

  bool Open(const TAudioFormat& wanted, TFill fill, TAudioFormat& obtained, int& bufferBytes,
            std::string& error) override {
    Close();
    // The callback reads Fill without a lock, so it is replaced only after Close has ended the
    // previous device.
    Fill = std::move(fill);
    SDL_AudioSpec want{};
    want.freq = wanted.SampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(wanted.Channels);
    want.silence = 0;
    want.samples = static_cast<Uint16>(wanted.Samples);
    want.callback = &TSdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to what the device takes.
    std::lock_guard<std::mutex> guard(DeviceLock);
    // The device opens paused: no callback comes until Play(true).
    Device = sdl::SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (Device == 0) {
      error = sdl::SDL_GetError();
      return false;
    }
    obtained = {have.freq, have.channels, have.samples};
    // The size is in bytes, samples times channels times two: 1024 samples in stereo give 4096.
    bufferBytes = static_cast<int>(have.size);
    return true;
  }

  void Play(bool running) override {
    std::lock_guard<std::mutex> guard(DeviceLock);
    if (Device != 0) sdl::SDL_PauseAudioDevice(Device, running ? 0 : 1);
  }

  void Close() override {
    // Returns once no callback runs any more.
    std::lock_guard<std::mutex> guard(DeviceLock);
    if (Device != 0) sdl::SDL_CloseAudioDevice(Device);
    Device = 0;
  }

  // The device goes before the subsystem it belongs to. Clearing Started lets the destructor
  // follow an explicit Shutdown without quitting the subsystem twice.
  void Shutdown() override {
    Close();
    if (Started) sdl::SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Started = false;
  }

  // Adds source onto what target already holds, clipping at the 16-bit limits; volume runs from 0
  // to SDL_MIX_MAXVOLUME (128).
  void Mix(uint8_t* target, const uint8_t* source, int bytes, int volume) override {
    sdl::SDL_MixAudioFormat(target, source, AUDIO_S16SYS, static_cast<Uint32>(bytes), volume);
  }

  std::string DriverName() const override {
    const char* name = Started ? sdl::SDL_GetCurrentAudioDriver() : nullptr;
    return name != nullptr ? name : "";
  }

 private:
  static void SDLCALL Callback(void* user, Uint8* stream, int length) {
    // SDL 2 hands over an undefined buffer: the player mixes into silence.
    std::memset(stream, 0, static_cast<size_t>(length));
    static_cast<TSdlAudioOutput*>(user)->Fill(stream, length);
  }

  bool Started = false;
  // Guards Device, so that Play cannot pause or start a device that Close is just closing. The
  // callback itself does not take it.
  std::mutex DeviceLock;
  SDL_AudioDeviceID Device = 0;
  TFill Fill;
};

}  // namespace

std::unique_ptr<TAudioOutput> MakeSdlAudioOutput() { return std::make_unique<TSdlAudioOutput>(); }

TPlayerOutputFactory SdlOutputFactory() { return {MakeSdlAudioOutput, MakeSdlVideoOutput}; }

}  // namespace zephrion
