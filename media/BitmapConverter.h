// Turns library pictures into bitmaps of 8, 15, 16, 24 or 32 bits per pixel and back: the hooks and the
// preview of a conversion job and the decoder's thumbnails use one each. Not shared between threads.
#pragma once

#include <cstdint>
#include <memory>

#include "media/Av.h"
#include "media/Bitmap.h"
#include "media/LibraryHolders.h"

namespace zephrion {

// A library picture: four plane pointers and four line sizes (the first four of an AVFrame).
struct TPicture {
  uint8_t* Data[4] = {};
  int Linesize[4] = {};
};

TPicture PictureOf(const AVFrame& frame);

// Scaled: a copy of the 24-bit Source at Width x Height (bicubic). False for another depth, an empty size
// or when the libraries cannot scale it.
bool ScaleBitmap(const Bitmap& source, int width, int height, Bitmap& scaled);

// What a bitmap descriptor says about the picture a bitmap was filled from.
struct TBitmapInfo {
  int Width = 0;
  int Height = 0;
  int BytesPerRow = 0;
  int Planes = 0;
  int BitsPerPixel = 0;
  uint8_t* Bits = nullptr;
};

class TBitmapConverter {
 public:
  explicit TBitmapConverter(int bitsPerPixel = 24);

  // Frees bitmap, buffer and both scalers and takes the new depth: 8, 15, 16 or 32, anything else is 24.
  void ResetConverter(int bitsPerPixel);

  // Converts Picture (Format, Width x Height) into the bitmap (made or resized to that size unless
  // NoBitmap). An even-sized picture already in the bitmap's format and row size is used as it is:
  // Source is then the caller's memory. False when no scaler can be made for the formats.
  bool FrameToRgb(const TPicture& picture, AVPixelFormat format, int width, int height, bool noBitmap = false);
  // Converts Source into Destination (Format, Width x Height; the size Source was made with).
  bool RgbToFrame(const TPicture& destination, AVPixelFormat format, int width, int height);
  // Copies what was drawn on the bitmap back into Source.
  void BitmapToSource();

  // 8, 16, 24 or 32 (15 is stored as 16).
  int BitsPerPixel() const { return Depth; }
  AVPixelFormat RgbPixelFormat() const { return RgbFormat; }
  // 8, 15, 16, 24 or 32.
  int BitmapPixelFormat() const { return BitmapFormat; }
  // Null until the first FrameToRgb that makes one.
  zephrion::Bitmap* Bitmap() { return OwnBitmap.get(); }
  int BufferSize() const { return BufferBytes; }
  // The converted picture laid over the converter's buffer.
  const TPicture& Picture() const { return Converted; }
  // The picture the bitmap was filled from: Picture, or the caller's picture when it needed no conversion.
  const TPicture& Source() const { return SourcePicture; }
  const TBitmapInfo& BitmapInfo() const { return SourceInfo; }

 private:
  int Depth = 24;
  AVPixelFormat RgbFormat = AV_PIX_FMT_BGR24;
  int BitmapFormat = 24;
  std::unique_ptr<zephrion::Bitmap> OwnBitmap;
  TAvMemoryPtr<uint8_t> Buffer;
  int BufferBytes = 0;
  TPicture Converted;
  TPicture SourcePicture;
  TBitmapInfo SourceInfo;
  TSwsPtr ToRgb;
  TSwsPtr FromRgb;
};

}  // namespace zephrion
