/*
 * Finds and drives windows of any process over Xlib. Each public function opens its own
 * connection, makes its requests and closes it on return, so no state lasts between calls but the
 * window id, which travels as a plain integer. When no display can be opened, the lookups report
 * nothing found and the senders do nothing. A search walks the window tree from the root and
 * compares title and, if asked, process.
 */
#include "tests/ui/X11WindowSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zephrion::test {
namespace {

// unique_ptr skips its deleter for a null pointer, so a failed open never reaches XCloseDisplay.
struct TDisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using TDisplayPtr = std::unique_ptr<Display, TDisplayCloser>;

TDisplayPtr OpenDisplay() { return TDisplayPtr(XOpenDisplay(nullptr)); }

std::string TitleOf(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // Success only says that the request worked, and a window without the property gives it too,
  // hence the look at data. The length counts 32-bit units: 1024 of them are up to 4096 bytes of
  // title.
  if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (title.empty()) {
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) && plain != nullptr) title = plain;
    if (plain != nullptr) XFree(plain);
  }
  return title;
}

// The process that made the window (_NET_WM_PID), 0 when it does not say.
int64_t ProcessOf(Display* display, Window window) {
  const Atom pid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  int64_t process = 0;
  // Xlib hands out 32-bit items as an array of long, 8 bytes each on 64-bit Linux, so the value is
  // read as unsigned long and not as a 32-bit integer.
  if (XGetWindowProperty(display, window, pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && format == 32 && count == 1)
    process = static_cast<int64_t>(*reinterpret_cast<unsigned long*>(data));
  if (data != nullptr) XFree(data);
  return process;
}

// Depth first below Parent (a window manager puts the program's window inside its frame).
Window Search(Display* display, Window parent, const std::string& title, int64_t process) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  // All the direct children are compared before any of them is descended into, so a match at this
  // level wins over a deeper one. A found window ends both loops.
  for (unsigned i = 0; i < count && found == 0; ++i) {
    if (TitleOf(display, children[i]) == title && (process == 0 || ProcessOf(display, children[i]) == process))
      found = children[i];
  }
  for (unsigned i = 0; i < count && found == 0; ++i) found = Search(display, children[i], title, process);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

uint64_t FindWindowByTitle(const std::string& title, int64_t process) {
  const TDisplayPtr display = OpenDisplay();
  if (display == nullptr) return 0;
  return Search(display.get(), DefaultRootWindow(display.get()), title, process);
}

bool WindowShown(uint64_t window) {
  const TDisplayPtr display = OpenDisplay();
  if (display == nullptr) return false;
  // A window that is gone is an X error, not a reason to end the program.
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XWindowAttributes attributes{};
  const bool exists = XGetWindowAttributes(display.get(), static_cast<Window>(window), &attributes) != 0;
  // The round trip brings in any pending error while the quiet handler is still installed. The
  // handler is shared by the whole process, so the previous one goes back right after.
  XSync(display.get(), False);
  XSetErrorHandler(previous);
  // IsViewable also needs every ancestor to be mapped: a mapped window inside an unmapped frame
  // counts as not shown.
  return exists && attributes.map_state == IsViewable;
}

void GiveFocus(uint64_t window) {
  const TDisplayPtr display = OpenDisplay();
  if (display == nullptr) return;
  // Should the window stop being viewable, the focus falls back to its closest viewable ancestor.
  XSetInputFocus(display.get(), static_cast<Window>(window), RevertToParent, CurrentTime);
  XFlush(display.get());
}

void SendEscape(uint64_t window) {
  const TDisplayPtr display = OpenDisplay();
  if (display == nullptr) return;
  const Window target = static_cast<Window>(window);
  XSetInputFocus(display.get(), target, RevertToParent, CurrentTime);
  for (const int type : {KeyPress, KeyRelease}) {
    XEvent event{};
    event.xkey.type = type;
    event.xkey.display = display.get();
    event.xkey.window = target;
    event.xkey.root = DefaultRootWindow(display.get());
    event.xkey.same_screen = True;
    // Keycodes depend on the server's keyboard mapping, so Esc is looked up there. The zeroed
    // event leaves the modifier state empty.
    event.xkey.keycode = XKeysymToKeycode(display.get(), XK_Escape);
    // With propagation on, the event climbs to an ancestor if no client selected this key mask on
    // the target.
    XSendEvent(display.get(), target, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
  }
  XFlush(display.get());
}

void SendCloseRequest(uint64_t window) {
  const TDisplayPtr display = OpenDisplay();
  if (display == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask sends the message to the client that created the window, whatever events
  // it selected.
  XSendEvent(display.get(), static_cast<Window>(window), False, NoEventMask, &event);
  XFlush(display.get());
}

}  // namespace zephrion::test
