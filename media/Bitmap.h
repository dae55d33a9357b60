// A plain picture in memory: the bitmap the hooks, the preview and the thumbnails draw on.
//
// Layout: rows top-down, each row padded to a multiple of 4 bytes. Pixels per depth:
//   32: bytes B, G, R, A          24: bytes B, G, R
//   16: little-endian 16-bit word, red in bits 11-15, green 5-10, blue 0-4
//   15: little-endian 16-bit word, red in bits 10-14, green 5-9, blue 0-4 (bit 15 unused)
//    8: one byte, red in bits 0-2, green 3-5, blue 6-7
// The canvas lock guards the pixels while someone draws on them from another thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace zephrion {

class Bitmap {
 public:
  Bitmap() = default;
  // Throws std::invalid_argument for a depth other than 8, 15, 16, 24, 32 or a negative size.
  Bitmap(int width, int height, int bitsPerPixel);
  // Copies size, depth and pixels; each bitmap keeps its own canvas lock.
  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);

  int Width() const { return PixelWidth; }
  int Height() const { return PixelHeight; }
  int BitsPerPixel() const { return Depth; }
  int BytesPerRow() const { return Stride; }
  static int BytesPerRow(int width, int bitsPerPixel);

  // Keeps the depth; the pixels are undefined afterwards unless the size stayed the same. Memory is only
  // ever grown, so resizing every frame to the same size costs nothing.
  void SetSize(int width, int height);
  // Changes depth and size at once (same rules as the constructor).
  void SetFormat(int width, int height, int bitsPerPixel);

  uint8_t* ScanLine(int row) { return Pixels.data() + static_cast<size_t>(row) * Stride; }
  const uint8_t* ScanLine(int row) const { return Pixels.data() + static_cast<size_t>(row) * Stride; }
  uint8_t* Bits() { return Pixels.data(); }
  const uint8_t* Bits() const { return Pixels.data(); }

  // All pixels black (zero at every depth).
  void FillBlack();

  std::mutex& CanvasLock() { return Canvas; }

 private:
  int PixelWidth = 0;
  int PixelHeight = 0;
  int Depth = 24;
  int Stride = 0;
  std::vector<uint8_t> Pixels;
  std::mutex Canvas;
};

}  // namespace zephrion
