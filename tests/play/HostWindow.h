// A plain top-level window of the test X server, standing for the host's video panel.
#pragma once

#include <cstdint>

namespace zephrion::test {

class THostWindow {
 public:
  // At X, Y on the screen (a test that reads pixels back keeps away from the other tests' windows).
  THostWindow(int width, int height, int x = 0, int y = 0);
  ~THostWindow();
  THostWindow(const THostWindow&) = delete;
  THostWindow& operator=(const THostWindow&) = delete;
  bool Valid() const { return Connection != nullptr; }
  uint64_t Id() const { return Window; }
  void Resize(int width, int height);
  // Ends the window while the connection stays: Id() then names no window.
  void DestroyWindow();
  // The colour the window shows at X, Y (false when it cannot be read); the window is raised first, as the
  // server keeps nothing of what another window covers.
  bool Pixel(int x, int y, uint8_t rgb[3]) const;

 private:
  void* Connection = nullptr;
  uint64_t Window = 0;
  bool Destroyed = false;
};

}  // namespace zephrion::test
