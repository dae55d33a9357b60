// Pictures straight into the window's own surface (on X11 a shared-memory image that the window system
// shows as it is): libswscale converts and scales the decoder's planes into the surface at the picture's
// place, so no texture stands between the decoder and the window and no copy is made of a shown picture.
//
// A slot keeps the picture it was last given, a reference to the decoder's frame where it has one, else a
// copy of the planes: a redraw (expose, resize, paused overlays) draws that picture again after the
// picture queue has moved on.
#include <algorithm>
#include <array>

#include "media/Av.h"
#include "media/LibraryHolders.h"
#include "media/Sdl.h"
#include "play/SdlDrawing.h"

namespace zephrion {
namespace {

struct TSurfaceDeleter {
  void operator()(SDL_Surface* surface) const { sdl::SDL_FreeSurface(surface); }
};
using TSurfacePtr = std::unique_ptr<SDL_Surface, TSurfaceDeleter>;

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

// Rect within a Width x Height surface (empty when it lies outside).
SDL_Rect Inside(const SDL_Rect& rect, int width, int height) {
  const int left = std::clamp(rect.x, 0, width);
  const int top = std::clamp(rect.y, 0, height);
  const int right = std::clamp(rect.x + rect.w, 0, width);
  const int bottom = std::clamp(rect.y + rect.h, 0, height);
  return {left, top, right - left, bottom - top};
}

struct TSlotPicture {
  TFramePtr Reference{av::av_frame_alloc()};  // the decoder's frame, when the planes were its own
  TFramePtr Copy{av::av_frame_alloc()};       // else the planes copied here
  const uint8_t* Plane[4] = {};               // what libswscale reads: the fourth stays empty
  int Pitch[4] = {};
  int Width = 0;
  int Height = 0;
  bool Uploaded = false;
};

class TSurfaceDrawing final : public TSdlDrawing {
 public:
  TSurfaceDrawing(SDL_Window* window, AVPixelFormat format) : Window(window), Format(format) {}

  bool OutputSize(int& width, int& height) override {
    SDL_Surface* surface = Surface();
    if (surface == nullptr) return false;
    width = surface->w;
    height = surface->h;
    return true;
  }

  bool CreatePicture(int slot, int width, int height) override {
    if (slot < 0 || slot >= kDrawingSlots) return false;
    FreePicture(slot);
    Slots[slot].Width = width;
    Slots[slot].Height = height;
    return Slots[slot].Reference != nullptr && Slots[slot].Copy != nullptr;
  }

  void FreePicture(int slot) override {
    if (slot < 0 || slot >= kDrawingSlots) return;
    TSlotPicture& picture = Slots[slot];
    if (picture.Reference != nullptr) av::av_frame_unref(picture.Reference.get());
    if (picture.Copy != nullptr) av::av_frame_unref(picture.Copy.get());
    picture.Width = picture.Height = 0;
    picture.Uploaded = false;
  }

  bool UploadPicture(int slot, const TYuvPlanes& planes) override {
    if (slot < 0 || slot >= kDrawingSlots || Slots[slot].Width <= 0) return false;
    TSlotPicture& picture = Slots[slot];
    picture.Uploaded = false;
    av::av_frame_unref(picture.Reference.get());
    if (planes.Source != nullptr) {
      if (av::av_frame_ref(picture.Reference.get(), planes.Source) < 0) return false;
      for (int i = 0; i < 3; ++i) {
        picture.Plane[i] = planes.Plane[i];
        picture.Pitch[i] = planes.Pitch[i];
      }
    } else {
      AVFrame* copy = picture.Copy.get();
      if (copy->width != picture.Width || copy->height != picture.Height) {
        av::av_frame_unref(copy);
        copy->format = AV_PIX_FMT_YUV420P;
        copy->width = picture.Width;
        copy->height = picture.Height;
        if (av::av_frame_get_buffer(copy, 0) < 0) {
          av::av_frame_unref(copy);
          return false;
        }
      }
      const uint8_t* source[4] = {planes.Plane[0], planes.Plane[1], planes.Plane[2], nullptr};
      const int sourcePitch[4] = {planes.Pitch[0], planes.Pitch[1], planes.Pitch[2], 0};
      av::av_image_copy(copy->data, copy->linesize, source, sourcePitch, AV_PIX_FMT_YUV420P, picture.Width,
                        picture.Height);
      for (int i = 0; i < 3; ++i) {
        picture.Plane[i] = copy->data[i];
        picture.Pitch[i] = copy->linesize[i];
      }
    }
    picture.Uploaded = true;
    return true;
  }

  int PictureFormat() const override { return Format; }

  void FillBlack(const std::vector<SDL_Rect>& rects) override {
    SDL_Surface* surface = Surface();
    if (surface == nullptr) return;
    const Uint32 black = sdl::SDL_MapRGB(surface->format, 0, 0, 0);
    const SDL_Rect all{0, 0, surface->w, surface->h};
    if (rects.empty()) {
      sdl::SDL_FillRects(surface, &all, 1, black);
    } else {
      sdl::SDL_FillRects(surface, rects.data(), static_cast<int>(rects.size()), black);
    }
  }

  void DrawPicture(int slot, const SDL_Rect& target) override {
    SDL_Surface* surface = Surface();
    if (surface == nullptr || slot < 0 || slot >= kDrawingSlots || !Slots[slot].Uploaded) return;
    const TSlotPicture& picture = Slots[slot];
    // The layout keeps a picture inside the surface; should it not, it is fitted into the part inside.
    const SDL_Rect shown = Inside(target, surface->w, surface->h);
    if (shown.w <= 0 || shown.h <= 0) return;
    Converter.reset(av::sws_getCachedContext(Converter.release(), picture.Width, picture.Height, AV_PIX_FMT_YUV420P,
                                             shown.w, shown.h, Format, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (Converter == nullptr) return;
    const bool locked = SDL_MUSTLOCK(surface);
    if (locked && sdl::SDL_LockSurface(surface) != 0) return;
    uint8_t* pixels = static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(shown.y) * surface->pitch +
                      static_cast<ptrdiff_t>(shown.x) * surface->format->BytesPerPixel;
    uint8_t* rows[4] = {pixels, nullptr, nullptr, nullptr};
    const int pitches[4] = {surface->pitch, 0, 0, 0};
    av::sws_scale(Converter.get(), picture.Plane, picture.Pitch, 0, picture.Height, rows, pitches);
    if (locked) sdl::SDL_UnlockSurface(surface);
  }

  void DrawCanvas(const uint8_t* rgb, int pitch, int width, int height, const SDL_Rect& target) override {
    SDL_Surface* surface = Surface();
    if (surface == nullptr) return;
    // The canvas stays where it is between frames: its surface (and the blit SDL works out for it) is made
    // again only when it moved or changed its size.
    if (Canvas == nullptr || Canvas->pixels != rgb || Canvas->w != width || Canvas->h != height ||
        Canvas->pitch != pitch) {
      Canvas.reset(sdl::SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgb), width, height, 24, pitch,
                                                           SDL_PIXELFORMAT_RGB24));
      if (Canvas == nullptr) return;
      sdl::SDL_SetSurfaceBlendMode(Canvas.get(), SDL_BLENDMODE_NONE);
    }
    SDL_Rect to = target;
    sdl::SDL_UpperBlitScaled(Canvas.get(), nullptr, surface, &to);
  }

  void FillRects(const std::vector<SDL_Rect>& rects, TOverlayColor color) override {
    SDL_Surface* surface = Surface();
    if (surface == nullptr) return;
    if (color.A == 255) {
      sdl::SDL_FillRects(surface, rects.data(), static_cast<int>(rects.size()),
                         sdl::SDL_MapRGB(surface->format, color.R, color.G, color.B));
      return;
    }
    // A see-through colour: one pixel of it, blended over each rectangle.
    if (Dot == nullptr) {
      Dot.reset(sdl::SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888));
      if (Dot == nullptr) return;
      sdl::SDL_SetSurfaceBlendMode(Dot.get(), SDL_BLENDMODE_BLEND);
    }
    *static_cast<Uint32*>(Dot->pixels) = static_cast<Uint32>(color.A) << 24 | static_cast<Uint32>(color.R) << 16 |
                                         static_cast<Uint32>(color.G) << 8 | color.B;
    for (SDL_Rect rect : rects) sdl::SDL_UpperBlitScaled(Dot.get(), nullptr, surface, &rect);
  }

  void Present() override { sdl::SDL_UpdateWindowSurface(Window); }

 private:
  // The window's surface is made again by SDL after the window changed its size.
  SDL_Surface* Surface() const { return sdl::SDL_GetWindowSurface(Window); }

  SDL_Window* Window;
  AVPixelFormat Format;
  std::array<TSlotPicture, kDrawingSlots> Slots;
  TSwsPtr Converter;
  TSurfacePtr Canvas;  // over the visualisation's pixels
  TSurfacePtr Dot;
};

}  // namespace

std::unique_ptr<TSdlDrawing> MakeSurfaceDrawing(SDL_Window* window) {
  SDL_Surface* surface = sdl::SDL_GetWindowSurface(window);
  if (surface == nullptr) return nullptr;
  const AVPixelFormat format = PackedFormatOf(surface->format->format);
  if (format == AV_PIX_FMT_NONE || av::sws_isSupportedOutput(format) <= 0) return nullptr;
  return std::make_unique<TSurfaceDrawing>(window, format);
}

}  // namespace zephrion
