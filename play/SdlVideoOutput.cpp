// Pictures through SDL 2: a renderer on the host's native window (or on an own window "FFPlayer"), one
// texture per picture-queue slot and one RGB texture for the audio visualisation.
//
// A renderer that draws planar YUV itself (the accelerated ones) gets planar YUV textures. The software
// renderer would turn such a texture into the window's format with its own C code on every present; it
// gets textures in the window's format instead, filled straight from the planes by libswscale, so a
// present is a plain copy.
#include <algorithm>
#include <array>
#include <vector>

#include "media/Av.h"
#include "media/LibraryHolders.h"
#include "media/Sdl.h"
#include "media/X11Window.h"
#include "play/PlayerOutputs.h"

namespace zephrion {
namespace {

// The libswscale format with the memory layout of an SDL packed format (none: not one it writes). The
// unused byte of the 32-bit formats without alpha is written as an opaque alpha byte: libswscale's fast
// converters write those layouts, not the ones with a padding byte.
AVPixelFormat PackedFormatOf(Uint32 format) {
  const bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
  switch (format) {
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_ARGB8888:
      return little ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    case SDL_PIXELFORMAT_BGR888:
    case SDL_PIXELFORMAT_ABGR8888:
      return little ? AV_PIX_FMT_RGBA : AV_PIX_FMT_ABGR;
    case SDL_PIXELFORMAT_RGBA8888:
      return little ? AV_PIX_FMT_ABGR : AV_PIX_FMT_RGBA;
    case SDL_PIXELFORMAT_BGRA8888:
      return little ? AV_PIX_FMT_ARGB : AV_PIX_FMT_BGRA;
    case SDL_PIXELFORMAT_RGB565:
      return AV_PIX_FMT_RGB565;
    default:
      return AV_PIX_FMT_NONE;
  }
}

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
    // SDL's X11 code meets a wrong window id with an X error, and Xlib's default handler for that ends the
    // process: the window is looked for first.
    if (windowHandle != 0 && DriverName() == "x11" && !X11WindowExists(windowHandle, error)) return false;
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
      ChooseTextureFormat();
    } else if (width > 0 && height > 0) {
      // An own window takes the size asked for; for a host window this tells SDL the size the host gave it.
      int current[2] = {};
      sdl::SDL_GetWindowSize(Window, &current[0], &current[1]);
      if (current[0] != width || current[1] != height) sdl::SDL_SetWindowSize(Window, width, height);
    }
    if (sdl::SDL_GetRendererOutputSize(Renderer, &width, &height) != 0) return false;
    OutputWidth = width;
    OutputHeight = height;
    return true;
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
    const Uint32 format =
        TextureFormat == AV_PIX_FMT_YUV420P ? static_cast<Uint32>(SDL_PIXELFORMAT_IYUV) : WindowFormat;
    Pictures[slot] = sdl::SDL_CreateTexture(Renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    // A picture covers what is under it; an alpha byte in the format is not a reason to blend.
    if (Pictures[slot] == nullptr) return false;
    sdl::SDL_SetTextureBlendMode(Pictures[slot], SDL_BLENDMODE_NONE);
    Sizes[slot] = {width, height};
    return true;
  }

  int PictureFormat() const override { return Renderer != nullptr ? TextureFormat : static_cast<int>(AV_PIX_FMT_NONE); }

  void FreePicture(int slot) override {
    if (slot < 0 || slot >= static_cast<int>(Pictures.size()) || Pictures[slot] == nullptr) return;
    sdl::SDL_DestroyTexture(Pictures[slot]);
    Pictures[slot] = nullptr;
  }

  bool UploadPicture(int slot, const TYuvPlanes& planes) override {
    SDL_Texture* texture = Picture(slot);
    if (texture == nullptr) return false;
    const auto [width, height] = Sizes[slot];
    if (TextureFormat == AV_PIX_FMT_YUV420P) {
      return sdl::SDL_UpdateYUVTexture(texture, nullptr, planes.Plane[0], planes.Pitch[0], planes.Plane[1],
                                       planes.Pitch[1], planes.Plane[2], planes.Pitch[2]) == 0;
    }
    Converter.reset(av::sws_getCachedContext(Converter.release(), width, height, AV_PIX_FMT_YUV420P, width, height,
                                             static_cast<AVPixelFormat>(TextureFormat), SWS_BILINEAR, nullptr, nullptr,
                                             nullptr));
    void* pixels = nullptr;
    int pitch = 0;
    if (Converter == nullptr || sdl::SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return false;
    uint8_t* target[4] = {static_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
    const int targetPitch[4] = {pitch, 0, 0, 0};
    const int rows = av::sws_scale(Converter.get(), planes.Plane, planes.Pitch, 0, height, target, targetPitch);
    sdl::SDL_UnlockTexture(texture);
    return rows == height;
  }

  // The clear is left until it is known what gets drawn: a picture clears only the bars around it.
  void Clear() override { ClearPending = Renderer != nullptr; }

  void DrawPicture(int slot, const TPlayerRect& target) override {
    SDL_Texture* texture = Picture(slot);
    if (texture == nullptr || target.Empty()) return;
    if (ClearPending) ClearAround(target);
    const SDL_Rect rect{target.X, target.Y, target.W, target.H};
    sdl::SDL_RenderCopy(Renderer, texture, nullptr, &rect);
  }

  void DrawCanvas(const uint8_t* rgb, int pitch, int width, int height, const TPlayerRect& target) override {
    if (Renderer == nullptr || width <= 0 || height <= 0) return;
    ClearAll();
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
    ClearAll();
    std::vector<SDL_Rect> sdlRects;
    sdlRects.reserve(rects.size());
    for (const TPlayerRect& rect : rects) sdlRects.push_back({rect.X, rect.Y, rect.W, rect.H});
    sdl::SDL_SetRenderDrawBlendMode(Renderer, color.A == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    sdl::SDL_SetRenderDrawColor(Renderer, color.R, color.G, color.B, color.A);
    sdl::SDL_RenderFillRects(Renderer, sdlRects.data(), static_cast<int>(sdlRects.size()));
  }

  void Present() override {
    if (Renderer == nullptr) return;
    ClearAll();
    sdl::SDL_RenderPresent(Renderer);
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
  // Planar YUV where the renderer draws it itself; else the window's format when libswscale writes it.
  void ChooseTextureFormat() {
    TextureFormat = AV_PIX_FMT_YUV420P;
    WindowFormat = sdl::SDL_GetWindowPixelFormat(Window);
    SDL_RendererInfo info{};
    if (sdl::SDL_GetRendererInfo(Renderer, &info) != 0) return;
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
      if (info.texture_formats[i] == SDL_PIXELFORMAT_IYUV || info.texture_formats[i] == SDL_PIXELFORMAT_YV12) return;
    }
    const AVPixelFormat packed = PackedFormatOf(WindowFormat);
    if (packed != AV_PIX_FMT_NONE && av::sws_isSupportedOutput(packed) > 0) TextureFormat = packed;
  }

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
    if (shown.empty()) return;
    sdl::SDL_SetRenderDrawBlendMode(Renderer, SDL_BLENDMODE_NONE);
    sdl::SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    sdl::SDL_RenderFillRects(Renderer, shown.data(), static_cast<int>(shown.size()));
  }

  void ClearAll() {
    if (!ClearPending) return;
    ClearPending = false;
    sdl::SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    sdl::SDL_RenderClear(Renderer);
  }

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
  std::array<std::pair<int, int>, 2> Sizes{};  // of each picture texture
  SDL_Texture* Canvas = nullptr;
  int CanvasWidth = 0;
  int CanvasHeight = 0;
  int OutputWidth = 0;  // the renderer's output, pixels
  int OutputHeight = 0;
  bool ClearPending = false;
  Uint32 WindowFormat = SDL_PIXELFORMAT_UNKNOWN;
  int TextureFormat = AV_PIX_FMT_YUV420P;  // what the picture textures hold (an AVPixelFormat)
  TSwsPtr Converter;
};

}  // namespace

std::unique_ptr<TVideoOutput> MakeSdlVideoOutput() { return std::make_unique<TSdlVideoOutput>(); }

}  // namespace zephrion
