// Pictures through SDL 2 on the host's native window (or on an own window "FFPlayer"): the window, its
// events and the choice of drawing. An accelerated renderer, when asked for and there is one, draws planar
// YUV textures itself; without one the pictures go straight into the window's own surface (the software
// renderer with YUV textures stays for a window whose surface format libswscale does not write).
#include <algorithm>

#include "media/Av.h"
#include "media/Sdl.h"
#include "media/X11Window.h"
#include "play/PlayerOutputs.h"
#include "play/SdlDrawing.h"
#include "play/SdlSubsystem.h"

namespace zephrion {
namespace {

SDL_Rect SdlRect(const TPlayerRect& rect) { return {rect.X, rect.Y, rect.W, rect.H}; }

class TSdlVideoOutput final : public TVideoOutput {
 public:
  ~TSdlVideoOutput() override { Shutdown(); }

  bool Init(uint64_t windowHandle, const std::string& driver, bool accelerated, std::string& error) override {
    if (driver.empty()) {
      sdl::SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    } else {
      sdl::SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    }
    if (!StartSdlSubsystem(SDL_INIT_VIDEO, error)) return false;
    Started = true;
    // SDL's X11 code meets a wrong window id with an X error, and Xlib's default handler for that ends the
    // process: the window is looked for first.
    if (windowHandle != 0 && DriverName() == "x11" && !X11WindowExists(windowHandle, error)) return false;
    Host = windowHandle;
    Accelerated = accelerated;
    // Without an accelerated renderer the window's surface is the window system's own image (shared
    // memory), not an OpenGL texture that a machine without a GPU draws in software once more.
    sdl::SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, accelerated ? "1" : "0", SDL_HINT_OVERRIDE);
    // The host keeps mouse and keyboard; nothing of that is wanted here but Esc in an own window.
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_SYSWMEVENT, SDL_USEREVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                        SDL_MOUSEWHEEL, SDL_KEYDOWN, SDL_KEYUP, SDL_TEXTINPUT})
      sdl::SDL_EventState(type, SDL_IGNORE);
    if (windowHandle == 0) sdl::SDL_EventState(SDL_KEYDOWN, SDL_ENABLE);
    return true;
  }

  void SetOwnWindowTitle(const std::string& title) override { Title = title; }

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
        Window = sdl::SDL_CreateWindow(Title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                       SDL_WINDOW_RESIZABLE);
      }
      if (Window == nullptr) return false;
      WindowId = sdl::SDL_GetWindowID(Window);
      if (Accelerated) Drawing = MakeRendererDrawing(Window, true);
      if (Drawing == nullptr) Drawing = MakeSurfaceDrawing(Window);
      if (Drawing == nullptr) Drawing = MakeRendererDrawing(Window, false);
      if (Drawing == nullptr) {
        CloseSurface();
        return false;
      }
    } else if (width > 0 && height > 0) {
      // An own window takes the size asked for; for a host window this tells SDL the size the host gave it.
      int current[2] = {};
      sdl::SDL_GetWindowSize(Window, &current[0], &current[1]);
      if (current[0] != width || current[1] != height) sdl::SDL_SetWindowSize(Window, width, height);
    }
    if (!Drawing->OutputSize(width, height)) return false;
    OutputWidth = width;
    OutputHeight = height;
    return true;
  }

  bool HasSurface() const override { return Drawing != nullptr; }

  bool WindowSize(int& width, int& height) override {
    if (Window == nullptr) return false;
    sdl::SDL_GetWindowSize(Window, &width, &height);
    return width > 0 && height > 0;
  }

  bool CreatePicture(int slot, int width, int height) override {
    return Drawing != nullptr && Drawing->CreatePicture(slot, width, height);
  }

  void FreePicture(int slot) override {
    if (Drawing != nullptr) Drawing->FreePicture(slot);
  }

  bool UploadPicture(int slot, const TYuvPlanes& planes) override {
    return Drawing != nullptr && Drawing->UploadPicture(slot, planes);
  }

  int PictureFormat() const override {
    return Drawing != nullptr ? Drawing->PictureFormat() : static_cast<int>(AV_PIX_FMT_NONE);
  }

  // The clear is left until it is known what gets drawn: a picture clears only the bars around it.
  void Clear() override { ClearPending = Drawing != nullptr; }

  void DrawPicture(int slot, const TPlayerRect& target) override {
    if (Drawing == nullptr || target.Empty()) return;
    if (ClearPending) ClearAround(target);
    Drawing->DrawPicture(slot, SdlRect(target));
  }

  void DrawCanvas(const uint8_t* rgb, int pitch, int width, int height, const TPlayerRect& target) override {
    if (Drawing == nullptr || width <= 0 || height <= 0) return;
    ClearAll();
    Drawing->DrawCanvas(rgb, pitch, width, height, SdlRect(target));
  }

  void FillRects(const std::vector<TPlayerRect>& rects, TOverlayColor color) override {
    if (Drawing == nullptr || rects.empty()) return;
    ClearAll();
    std::vector<SDL_Rect> sdlRects;
    sdlRects.reserve(rects.size());
    for (const TPlayerRect& rect : rects) sdlRects.push_back(SdlRect(rect));
    Drawing->FillRects(sdlRects, color);
  }

  void Present() override {
    if (Drawing == nullptr) return;
    ClearAll();
    Drawing->Present();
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
        if (event.type == SDL_KEYDOWN && event.key.windowID == WindowId && event.key.keysym.sym == SDLK_ESCAPE) {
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
    Drawing.reset();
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
  // Black where Target leaves the surface uncovered.
  void ClearAround(const TPlayerRect& target) {
    ClearPending = false;
    const int left = std::clamp(target.X, 0, OutputWidth);
    const int top = std::clamp(target.Y, 0, OutputHeight);
    const int right = std::clamp(target.X + target.W, 0, OutputWidth);
    const int bottom = std::clamp(target.Y + target.H, 0, OutputHeight);
    const SDL_Rect bars[4] = {{0, 0, OutputWidth, top},
                              {0, bottom, OutputWidth, OutputHeight - bottom},
                              {0, top, left, bottom - top},
                              {right, top, OutputWidth - right, bottom - top}};
    std::vector<SDL_Rect> shown;
    for (const SDL_Rect& bar : bars)
      if (bar.w > 0 && bar.h > 0) shown.push_back(bar);
    if (!shown.empty()) Drawing->FillBlack(shown);
  }

  void ClearAll() {
    if (!ClearPending) return;
    ClearPending = false;
    Drawing->FillBlack({});
  }

  bool Started = false;
  bool Accelerated = false;
  uint64_t Host = 0;
  std::string Title = "FFPlayer";
  SDL_Window* Window = nullptr;
  Uint32 WindowId = 0;
  std::unique_ptr<TSdlDrawing> Drawing;
  int OutputWidth = 0;  // the drawing area, pixels
  int OutputHeight = 0;
  bool ClearPending = false;
};

}  // namespace

std::unique_ptr<TVideoOutput> MakeSdlVideoOutput() { return std::make_unique<TSdlVideoOutput>(); }

}  // namespace zephrion
