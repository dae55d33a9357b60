// How the pictures reach an SDL window, behind the SDL video output: through an SDL renderer with planar
// YUV textures (a renderer that draws YUV itself, or the fallback), or straight into the window's own
// surface, in its pixel format, libswscale converting the decoder's planes on the way (the path without a
// GPU: no texture, no copy of the picture between the conversion and the window system).
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "play/PlayerOutputs.h"

namespace zephrion {

// The picture-queue slots a drawing keeps a picture for.
inline constexpr int kDrawingSlots = 2;

class TSdlDrawing {
 public:
  virtual ~TSdlDrawing() = default;
  // The drawing area in pixels; false when there is none now.
  virtual bool OutputSize(int& width, int& height) = 0;
  virtual bool CreatePicture(int slot, int width, int height) = 0;
  virtual void FreePicture(int slot) = 0;
  virtual bool UploadPicture(int slot, const TYuvPlanes& planes) = 0;
  virtual int PictureFormat() const = 0;  // the AVPixelFormat the slots' pictures are drawn from
  virtual void FillBlack(const std::vector<SDL_Rect>& rects) = 0;  // no rects: everything
  virtual void DrawPicture(int slot, const SDL_Rect& target) = 0;
  // A 24-bit R, G, B canvas.
  virtual void DrawCanvas(const uint8_t* rgb, int pitch, int width, int height, const SDL_Rect& target) = 0;
  virtual void FillRects(const std::vector<SDL_Rect>& rects, TOverlayColor color) = 0;
  virtual void Present() = 0;
};

// A renderer on Window (an accelerated one when asked and there is one, else the software renderer);
// null when none can be made.
std::unique_ptr<TSdlDrawing> MakeRendererDrawing(SDL_Window* window, bool accelerated);
// Drawing into Window's own surface; null when the window has no surface in a format libswscale writes.
std::unique_ptr<TSdlDrawing> MakeSurfaceDrawing(SDL_Window* window);

}  // namespace zephrion
