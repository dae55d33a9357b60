// The test host window on Xlib.
#include "tests/play/HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace zephrion::test {

THostWindow::THostWindow(int width, int height, int x, int y) {
  // SDL's X11 code asks for thread-safe Xlib in this same process: that has to come before any connection.
  static const bool threadsReady = XInitThreads() != 0;
  static_cast<void>(threadsReady);
  // The server now and then turns a connection away right after another client left: try again.
  ::Display* display = nullptr;
  for (int attempt = 0; attempt < 50 && display == nullptr; ++attempt) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (display == nullptr) return;
  Connection = display;
  Window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 0, 0, 0);
  XMapWindow(display, Window);
  XSync(display, False);
}

THostWindow::~THostWindow() {
  if (Connection == nullptr) return;
  ::Display* display = static_cast<::Display*>(Connection);
  if (Window != 0 && !Destroyed) XDestroyWindow(display, Window);
  XCloseDisplay(display);
}

void THostWindow::DestroyWindow() {
  ::Display* display = static_cast<::Display*>(Connection);
  XDestroyWindow(display, Window);
  XSync(display, False);
  Destroyed = true;
}

bool THostWindow::Pixel(int x, int y, uint8_t rgb[3]) const {
  ::Display* display = static_cast<::Display*>(Connection);
  XRaiseWindow(display, Window);
  XSync(display, False);
  XImage* image = XGetImage(display, Window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  // The test server's visual: 8 bits a component, red highest.
  rgb[0] = static_cast<uint8_t>((pixel & image->red_mask) >> 16);
  rgb[1] = static_cast<uint8_t>((pixel & image->green_mask) >> 8);
  rgb[2] = static_cast<uint8_t>(pixel & image->blue_mask);
  XDestroyImage(image);
  return true;
}

void THostWindow::Resize(int width, int height) {
  ::Display* display = static_cast<::Display*>(Connection);
  XResizeWindow(display, Window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display, False);
}

}  // namespace zephrion::test
