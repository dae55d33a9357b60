// Pictures through an SDL renderer: one planar YUV texture per picture-queue slot (the renderer turns it
// into the window's format) and one RGB texture for the audio visualisation.
#include <array>

#include "media/Av.h"
#include "media/Sdl.h"
#include "play/SdlDrawing.h"

namespace zephrion {
namespace {

// Owns the renderer and its textures. The drawing calls build up a frame that reaches the window
// only with Present.
class TRendererDrawing final : public TSdlDrawing {
 public:
  explicit TRendererDrawing(SDL_Renderer* renderer) : Renderer(renderer) {}

  ~TRendererDrawing() override {
    // Textures belong to their renderer, and destroying it frees them too, so they have to go
    // first.
    for (int slot = 0; slot < kDrawingSlots; ++slot) FreePicture(slot);
    if (Canvas != nullptr) sdl::SDL_DestroyTexture(Canvas);
    sdl::SDL_DestroyRenderer(Renderer);
  }

  bool OutputSize(int& width, int& height) override {
    return sdl::SDL_GetRendererOutputSize(Renderer, &width, &height) == 0;
  }

  // The old texture is freed first, so after a failure the slot is empty: UploadPicture then
  // returns false and DrawPicture draws nothing.
  bool CreatePicture(int slot, int width, int height) override {
    FreePicture(slot);
    if (slot < 0 || slot >= kDrawingSlots) return false;
    // IYUV holds the planes in the order Y, U, V, the same layout as the YUV420P that
    // PictureFormat reports.
    Pictures[slot] = sdl::SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, width, height);
    return Pictures[slot] != nullptr;
  }

  void FreePicture(int slot) override {
    if (slot < 0 || slot >= kDrawingSlots || Pictures[slot] == nullptr) return;
    sdl::SDL_DestroyTexture(Pictures[slot]);
    Pictures[slot] = nullptr;
  }

  // The whole texture is replaced, so the planes must cover the size given to CreatePicture: for
  // 640x480, a Y plane of 640x480 and U and V planes of 320x240 each.
  bool UploadPicture(int slot, const TYuvPlanes& planes) override {
    SDL_Texture* texture = Picture(slot);
    return texture != nullptr &&
           sdl::SDL_UpdateYUVTexture(texture, nullptr, planes.Plane[0], planes.Pitch[0], planes.Plane[1],
                                     planes.Pitch[1], planes.Plane[2], planes.Pitch[2]) == 0;
  }

  int PictureFormat() const override { return AV_PIX_FMT_YUV420P; }

  void FillBlack(const std::vector<SDL_Rect>& rects) override {
    // Blend mode and colour stay set in the renderer between calls, so each fill sets both anew.
    sdl::SDL_SetRenderDrawBlendMode(Renderer, SDL_BLENDMODE_NONE);
    sdl::SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    if (rects.empty()) {
      sdl::SDL_RenderClear(Renderer);
    } else {
      sdl::SDL_RenderFillRects(Renderer, rects.data(), static_cast<int>(rects.size()));
    }
  }

  void DrawPicture(int slot, const SDL_Rect& target) override {
    if (SDL_Texture* texture = Picture(slot)) sdl::SDL_RenderCopy(Renderer, texture, nullptr, &target);
  }

  void DrawCanvas(const uint8_t* rgb, int pitch, int width, int height, const SDL_Rect& target) override {
    // The texture is kept from call to call and made again only when the canvas changes size. If
    // making it fails, Canvas stays null and the next call tries again.
    if (Canvas == nullptr || CanvasWidth != width || CanvasHeight != height) {
      if (Canvas != nullptr) sdl::SDL_DestroyTexture(Canvas);
      Canvas = sdl::SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
      CanvasWidth = width;
      CanvasHeight = height;
      if (Canvas == nullptr) return;
    }
    sdl::SDL_UpdateTexture(Canvas, nullptr, rgb, pitch);
    sdl::SDL_RenderCopy(Renderer, Canvas, nullptr, &target);
  }

  // Alpha 255 overwrites what is there, and a lower one is blended over it. Unlike in FillBlack,
  // an empty list draws nothing.
  void FillRects(const std::vector<SDL_Rect>& rects, TOverlayColor color) override {
    sdl::SDL_SetRenderDrawBlendMode(Renderer, color.A == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    sdl::SDL_SetRenderDrawColor(Renderer, color.R, color.G, color.B, color.A);
    sdl::SDL_RenderFillRects(Renderer, rects.data(), static_cast<int>(rects.size()));
  }

  void Present() override { sdl::SDL_RenderPresent(Renderer); }

 private:
  // Null for a slot out of range as well as for an empty one, so callers need a single check.
  SDL_Texture* Picture(int slot) const { return slot >= 0 && slot < kDrawingSlots ? Pictures[slot] : nullptr; }

  SDL_Renderer* Renderer;
  std::array<SDL_Texture*, kDrawingSlots> Pictures{};
  SDL_Texture* Canvas = nullptr;
  int CanvasWidth = 0;
  int CanvasHeight = 0;
};

}  // namespace

// The software renderer is tried when no accelerated one is wanted or it can't be made. The
// drawing returned takes over the renderer, but the window stays the caller's and must outlive it.
std::unique_ptr<TSdlDrawing> MakeRendererDrawing(SDL_Window* window, bool accelerated) {
  SDL_Renderer* renderer = accelerated ? sdl::SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (renderer == nullptr) renderer = sdl::SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) return nullptr;
  return std::make_unique<TRendererDrawing>(renderer);
}

}  // namespace zephrion
