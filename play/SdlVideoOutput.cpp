// Pictures through SDL 2: a renderer on the host's native window (or on an own window "FFPlayer"), one
// planar YUV texture per picture-queue slot and one RGB texture for the audio visualisation.
#include <array>

#include "media/Sdl.h"
#include "play/PlayerOutputs.h"

namespace zephrion {
namespace {

class TSdlVideoOutput final : public TVideoOutput {
 public:
  ~TSdlVideoOutput() override { Shutdown(); }

  bool Init(uint64_t windowHandle, const std::string& driver, bool accelerated, std::string& error) override {
    if (driver.empty()) {
      sdl::SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    } else {
      sdl::SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    }
    if (sdl::SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = sdl::SDL_GetError();
      return false;
    }
    Started = true;
    Host = windowHandle;
    Accelerated = accelerated;
    // The software renderer shows its pictures straight through the window system (shared memory), not
    // through an OpenGL texture that a machine without a GPU draws in software once more.
    sdl::SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, accelerated ? "1" : "0", SDL_HINT_OVERRIDE);
    // The host keeps mouse and keyboard; nothing of that is wanted here.
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_SYSWMEVENT, SDL_USEREVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                        SDL_MOUSEWHEEL, SDL_KEYDOWN, SDL_KEYUP, SDL_TEXTINPUT})
      sdl::SDL_EventState(type, SDL_IGNORE);
    return true;
  }

  bool QueryDisplay(std::string& error) override {
    SDL_DisplayMode mode{};
    if (sdl::SDL_GetCurrentDisplayMode(0, &mode) == 0) return true;
    error = sdl::SDL_GetError();
    return false;
  }

  bool OpenSurface(int& width, int& height) override {
    if (!Started) return false;
    if (Window == nullptr) {
      if (Host != 0) {
        Window = sdl::SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(Host)));
      } else {
        Window = sdl::SDL_CreateWindow("FFPlayer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                       SDL_WINDOW_RESIZABLE);
      }
      if (Window == nullptr) return false;
      WindowId = sdl::SDL_GetWindowID(Window);
      if (Accelerated) Renderer = sdl::SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED);
      if (Renderer == nullptr) Renderer = sdl::SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
      if (Renderer == nullptr) {
        CloseSurface();
        return false;
      }
    } else if (width > 0 && height > 0) {
      // An own window takes the size asked for; for a host window this tells SDL the size the host gave it.
      int current[2] = {};
      sdl::SDL_GetWindowSize(Window, &current[0], &current[1]);
      if (current[0] != width || current[1] != height) sdl::SDL_SetWindowSize(Window, width, height);
    }
    return sdl::SDL_GetRendererOutputSize(Renderer, &width, &height) == 0;
  }

  bool HasSurface() const override { return Renderer != nullptr; }

  bool WindowSize(int& width, int& height) override {
    if (Window == nullptr) return false;
    sdl::SDL_GetWindowSize(Window, &width, &height);
    return width > 0 && height > 0;
  }

  bool CreatePicture(int slot, int width, int height) override {
    FreePicture(slot);
    if (Renderer == nullptr || slot < 0 || slot >= static_cast<int>(Pictures.size())) return false;
    Pictures[slot] = sdl::SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, width, height);
    return Pictures[slot] != nullptr;
  }

  void FreePicture(int slot) override {
    if (slot < 0 || slot >= static_cast<int>(Pictures.size()) || Pictures[slot] == nullptr) return;
    sdl::SDL_DestroyTexture(Pictures[slot]);
    Pictures[slot] = nullptr;
  }

  bool UploadPicture(int slot, const TYuvPlanes& planes) override {
    SDL_Texture* texture = Picture(slot);
    return texture != nullptr &&
           sdl::SDL_UpdateYUVTexture(texture, nullptr, planes.Plane[0], planes.Pitch[0], planes.Plane[1],
                                     planes.Pitch[1], planes.Plane[2], planes.Pitch[2]) == 0;
  }

  void Clear() override {
    if (Renderer == nullptr) return;
    sdl::SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    sdl::SDL_RenderClear(Renderer);
  }

  void DrawPicture(int slot, const TPlayerRect& target) override {
    SDL_Texture* texture = Picture(slot);
    if (texture == nullptr || target.Empty()) return;
    const SDL_Rect rect{target.X, target.Y, target.W, target.H};
    sdl::SDL_RenderCopy(Renderer, texture, nullptr, &rect);
  }

  void DrawCanvas(const uint8_t* rgb, int pitch, int width, int height, const TPlayerRect& target) override {
    if (Renderer == nullptr || width <= 0 || height <= 0) return;
    if (Canvas == nullptr || CanvasWidth != width || CanvasHeight != height) {
      if (Canvas != nullptr) sdl::SDL_DestroyTexture(Canvas);
      Canvas = sdl::SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
      CanvasWidth = width;
      CanvasHeight = height;
      if (Canvas == nullptr) return;
    }
    sdl::SDL_UpdateTexture(Canvas, nullptr, rgb, pitch);
    const SDL_Rect rect{target.X, target.Y, target.W, target.H};
    sdl::SDL_RenderCopy(Renderer, Canvas, nullptr, &rect);
  }

  void FillRects(const std::vector<TPlayerRect>& rects, TOverlayColor color) override {
    if (Renderer == nullptr || rects.empty()) return;
    std::vector<SDL_Rect> sdlRects;
    sdlRects.reserve(rects.size());
    for (const TPlayerRect& rect : rects) sdlRects.push_back({rect.X, rect.Y, rect.W, rect.H});
    sdl::SDL_SetRenderDrawBlendMode(Renderer, color.A == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    sdl::SDL_SetRenderDrawColor(Renderer, color.R, color.G, color.B, color.A);
    sdl::SDL_RenderFillRects(Renderer, sdlRects.data(), static_cast<int>(sdlRects.size()));
  }

  void Present() override {
    if (Renderer != nullptr) sdl::SDL_RenderPresent(Renderer);
  }

  void PollEvents(std::vector<TWindowEvent>& events) override {
    if (!Started) return;
    sdl::SDL_PumpEvents();
    SDL_Event taken[32];
    int count;
    // Everything queued is taken; only this window's own events matter.
    while ((count = sdl::SDL_PeepEvents(taken, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
      for (int i = 0; i < count; ++i) {
        const SDL_Event& event = taken[i];
        if (event.type == SDL_QUIT) {
          events.push_back({weCloseRequest});
          continue;
        }
        if (event.type != SDL_WINDOWEVENT || event.window.windowID != WindowId) continue;
        switch (event.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            events.push_back({weResized, event.window.data1, event.window.data2});
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            events.push_back({weExposed});
            break;
          case SDL_WINDOWEVENT_CLOSE:
            events.push_back({weCloseRequest});
            break;
          default:
            break;
        }
      }
    }
  }

  void CloseSurface() override {
    for (int slot = 0; slot < static_cast<int>(Pictures.size()); ++slot) FreePicture(slot);
    if (Canvas != nullptr) sdl::SDL_DestroyTexture(Canvas);
    Canvas = nullptr;
    if (Renderer != nullptr) sdl::SDL_DestroyRenderer(Renderer);
    Renderer = nullptr;
    // A window made from the host's stays the host's; only SDL's record of it goes.
    if (Window != nullptr) sdl::SDL_DestroyWindow(Window);
    Window = nullptr;
    WindowId = 0;
  }

  void Shutdown() override {
    CloseSurface();
    if (Started) sdl::SDL_QuitSubSystem(SDL_INIT_VIDEO);
    Started = false;
  }

  std::string DriverName() const override {
    const char* name = Started ? sdl::SDL_GetCurrentVideoDriver() : nullptr;
    return name != nullptr ? name : "";
  }

 private:
  SDL_Texture* Picture(int slot) const {
    return slot >= 0 && slot < static_cast<int>(Pictures.size()) ? Pictures[slot] : nullptr;
  }

  bool Started = false;
  bool Accelerated = false;
  uint64_t Host = 0;
  SDL_Window* Window = nullptr;
  Uint32 WindowId = 0;
  SDL_Renderer* Renderer = nullptr;
  std::array<SDL_Texture*, 2> Pictures{};
  SDL_Texture* Canvas = nullptr;
  int CanvasWidth = 0;
  int CanvasHeight = 0;
};

}  // namespace

std::unique_ptr<TVideoOutput> MakeSdlVideoOutput() { return std::make_unique<TSdlVideoOutput>(); }

}  // namespace zephrion
