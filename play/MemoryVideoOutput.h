// A video output without a display: pictures and draws are kept in memory, for tests and for runs that
// must not open a window. The window it pretends to draw into has a fixed size until Resize.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "play/PlayerOutputs.h"

namespace zephrion {

// What the output saw; shared between the output (play thread) and whoever looks (any thread).
class TMemoryVideoRecord {
 public:
  struct TPictureCopy {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Y;  // Width x Height, tightly packed
    double Time = 0;         // the picture's time, seconds
    double PresentedAt = 0;  // when it was presented (steady clock, seconds; kept pictures only)
  };

  // The window's size; 0 x 0 = an own window as large as asked.
  void SetWindowSize(int width, int height);
  void WindowSize(int& width, int& height) const;

  int Presents() const;
  int PictureCreations() const;
  // Sizes of the textures made, in order.
  std::vector<std::pair<int, int>> CreatedSizes() const;
  // The luma plane of the picture drawn last (empty before the first).
  TPictureCopy LastDrawnPicture() const;
  TPlayerRect LastPictureRect() const;
  std::vector<TPlayerRect> LastFilledRects() const;
  int CanvasDraws() const;
  // Consecutive presents that showed the same picture upload again (a picture shown twice in a row).
  int RepeatedPictures() const;
  // From now on every picture presented is kept (in order; a picture presented again is not kept twice).
  void KeepPresentedPictures();
  std::vector<TPictureCopy> PresentedPictures() const;
  // When the kept pictures turned bright (mean luma above Level after one at or below it): the flashes.
  std::vector<double> BrightPictureOnsets(int level = 128) const;

 private:
  friend class TMemoryVideoOutput;
  mutable std::mutex Lock;
  int WindowWidth = 0;
  int WindowHeight = 0;
  int PresentCount = 0;
  int CreationCount = 0;
  std::vector<std::pair<int, int>> Created;
  std::array<TPictureCopy, 2> Uploaded;
  std::array<int64_t, 2> UploadSerial{};
  int64_t NextSerial = 0;
  TPictureCopy Drawn;
  int64_t DrawnSerial = -1;
  int64_t LastPresentedSerial = -1;
  int Repeats = 0;
  bool KeepPresented = false;
  std::vector<TPictureCopy> Presented;
  TPlayerRect DrawnRect;
  std::vector<TPlayerRect> Filled;
  int CanvasCount = 0;
  bool DrewPicture = false;
};

class TMemoryVideoOutput final : public TVideoOutput {
 public:
  explicit TMemoryVideoOutput(std::shared_ptr<TMemoryVideoRecord> record) : Record(std::move(record)) {}

  bool Init(uint64_t windowHandle, const std::string& driver, bool accelerated, std::string& error) override;
  bool QueryDisplay(std::string& error) override;
  void SetOwnWindowTitle(const std::string&) override {}
  bool OpenSurface(int& width, int& height) override;
  bool HasSurface() const override { return Surface; }
  bool WindowSize(int& width, int& height) override;
  bool CreatePicture(int slot, int width, int height) override;
  void FreePicture(int slot) override;
  bool UploadPicture(int slot, const TYuvPlanes& planes) override;
  int PictureFormat() const override;
  void Clear() override;
  void DrawPicture(int slot, const TPlayerRect& target) override;
  void DrawCanvas(const uint8_t* rgb, int pitch, int width, int height, const TPlayerRect& target) override;
  void FillRects(const std::vector<TPlayerRect>& rects, TOverlayColor color) override;
  void Present() override;
  void PollEvents(std::vector<TWindowEvent>& events) override;
  void CloseSurface() override { Surface = false; }
  void Shutdown() override { Surface = false; }
  std::string DriverName() const override { return "memory"; }

 private:
  std::shared_ptr<TMemoryVideoRecord> Record;
  bool Surface = false;
  int SurfaceWidth = 0;
  int SurfaceHeight = 0;
  std::array<std::pair<int, int>, 2> Sizes{};
};

}  // namespace zephrion
