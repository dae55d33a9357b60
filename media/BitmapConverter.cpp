#include "media/BitmapConverter.h"

#include <algorithm>
#include <cstring>

namespace zephrion {
namespace {

// Converted rows are padded like bitmap rows, so the converted picture and the bitmap share one row size.
constexpr int kRowAlignment = 4;

// Bicubic; chroma of packed RGB input is taken at full width, else the last pixel of an odd-width row is
// averaged with the row's padding bytes.
constexpr int kScalerFlags = SWS_BICUBIC | SWS_FULL_CHR_H_INP;

// The library format whose bytes are the bitmap's pixel layout at each depth.
AVPixelFormat RgbFormatFor(int bitmapFormat) {
  switch (bitmapFormat) {
    case 8:
      return AV_PIX_FMT_BGR8;  // red in bits 0-2, green 3-5, blue 6-7
    case 15:
      return AV_PIX_FMT_RGB555LE;  // red in the high bits of the little-endian word
    case 16:
      return AV_PIX_FMT_RGB565LE;
    case 32:
      return AV_PIX_FMT_BGRA;
    default:
      return AV_PIX_FMT_BGR24;
  }
}

void CopyRows(const uint8_t* from, int fromStride, uint8_t* to, int toStride, int rows, int rowBytes) {
  for (int row = 0; row < rows; ++row)
    std::memcpy(to + static_cast<ptrdiff_t>(row) * toStride, from + static_cast<ptrdiff_t>(row) * fromStride, rowBytes);
}

}  // namespace

TPicture PictureOf(const AVFrame& frame) {
  TPicture picture;
  for (int plane = 0; plane < 4; ++plane) {
    picture.Data[plane] = frame.data[plane];
    picture.Linesize[plane] = frame.linesize[plane];
  }
  return picture;
}

TBitmapConverter::TBitmapConverter(int bitsPerPixel) { ResetConverter(bitsPerPixel); }

void TBitmapConverter::ResetConverter(int bitsPerPixel) {
  OwnBitmap.reset();
  Buffer.reset();
  BufferBytes = 0;
  ToRgb.reset();
  FromRgb.reset();
  switch (bitsPerPixel) {
    case 8:
    case 15:
    case 16:
    case 32:
      BitmapFormat = bitsPerPixel;
      break;
    default:
      BitmapFormat = 24;
  }
  Depth = BitmapFormat == 15 ? 16 : BitmapFormat;
  RgbFormat = RgbFormatFor(BitmapFormat);
  Converted = {};
  SourcePicture = {};
  SourceInfo = {};
}

bool TBitmapConverter::FrameToRgb(const TPicture& picture, AVPixelFormat format, int width, int height, bool noBitmap) {
  SourcePicture = {};
  SourceInfo = {};
  if (width <= 0 || height <= 0 || picture.Data[0] == nullptr) return false;
  if (!noBitmap) {
    if (OwnBitmap)
      OwnBitmap->SetFormat(width, height, BitmapFormat);
    else
      OwnBitmap = std::make_unique<zephrion::Bitmap>(width, height, BitmapFormat);
  }

  const int rowBytes = zephrion::Bitmap::BytesPerRow(width, BitmapFormat);
  const bool needsConversion =
      format != RgbFormat || width % 2 != 0 || height % 2 != 0 || picture.Linesize[0] != rowBytes;
  const TPicture* source = &picture;
  if (needsConversion) {
    const int size = av::av_image_get_buffer_size(RgbFormat, width, height, kRowAlignment);
    if (size < 0) return false;
    if (!Buffer || BufferBytes < size) {
      Buffer.reset();
      BufferBytes = 0;
      Buffer.reset(static_cast<uint8_t*>(av::av_malloc(size)));
      if (!Buffer) return false;
      BufferBytes = size;
    }
    av::av_image_fill_arrays(Converted.Data, Converted.Linesize, Buffer.get(), RgbFormat, width, height, kRowAlignment);
    // The scaler aborts the process on a format it cannot read, so those are refused here.
    if (!av::sws_isSupportedInput(format)) return false;
    ToRgb.reset(av::sws_getCachedContext(ToRgb.release(), width, height, format, width, height, RgbFormat, kScalerFlags,
                                         nullptr, nullptr, nullptr));
    if (!ToRgb) return false;
    av::sws_scale(ToRgb.get(), picture.Data, picture.Linesize, 0, height, Converted.Data, Converted.Linesize);
    source = &Converted;
  }

  SourcePicture = *source;
  SourceInfo = {width, height, source->Linesize[0], 1, Depth, source->Data[0]};
  if (!noBitmap)
    CopyRows(SourcePicture.Data[0], SourcePicture.Linesize[0], OwnBitmap->Bits(), OwnBitmap->BytesPerRow(), height,
             rowBytes);
  return true;
}

bool TBitmapConverter::RgbToFrame(const TPicture& destination, AVPixelFormat format, int width, int height) {
  // Only the picture the bitmap came from can be read back, and only at its own size.
  if (SourcePicture.Data[0] == nullptr || width != SourceInfo.Width || height != SourceInfo.Height) return false;
  if (!av::sws_isSupportedOutput(format)) return false;
  FromRgb.reset(av::sws_getCachedContext(FromRgb.release(), width, height, RgbFormat, width, height, format,
                                         kScalerFlags, nullptr, nullptr, nullptr));
  if (!FromRgb) return false;
  av::sws_scale(FromRgb.get(), SourcePicture.Data, SourcePicture.Linesize, 0, height, destination.Data,
                destination.Linesize);
  return true;
}

void TBitmapConverter::BitmapToSource() {
  if (!OwnBitmap || SourcePicture.Data[0] == nullptr) return;
  // A handler may have resized the bitmap: copy only what both pictures hold.
  const int rows = std::min(OwnBitmap->Height(), SourceInfo.Height);
  const int rowBytes = std::min(OwnBitmap->BytesPerRow(), SourceInfo.BytesPerRow);
  CopyRows(OwnBitmap->Bits(), OwnBitmap->BytesPerRow(), SourcePicture.Data[0], SourcePicture.Linesize[0], rows,
           rowBytes);
}

bool ScaleBitmap(const Bitmap& source, int width, int height, Bitmap& scaled) {
  if (source.BitsPerPixel() != 24 || source.Width() <= 0 || source.Height() <= 0 || width <= 0 || height <= 0)
    return false;
  TSwsPtr scaler(av::sws_getContext(source.Width(), source.Height(), AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_BGR24,
                                    SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler) return false;
  scaled.SetFormat(width, height, 24);
  const uint8_t* from[4] = {source.Bits(), nullptr, nullptr, nullptr};
  const int fromStride[4] = {source.BytesPerRow(), 0, 0, 0};
  uint8_t* to[4] = {scaled.Bits(), nullptr, nullptr, nullptr};
  const int toStride[4] = {scaled.BytesPerRow(), 0, 0, 0};
  av::sws_scale(scaler.get(), from, fromStride, 0, source.Height(), to, toStride);
  return true;
}

}  // namespace zephrion
