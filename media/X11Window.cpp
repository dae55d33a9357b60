/*
 * Answers whether an X display accepts a connection and whether a window id exists on it. Both
 * questions pass through Connect, which first has XcbBound load libxcb and fill the function
 * pointers, then opens a connection that closes when its owner goes out of scope. No xcb pointer
 * may be called before XcbBound has returned true.
 */
#include "media/X11Window.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "media/LibraryBinding.h"
#include "media/ModuleLoader.h"
#include "media/Xcb.h"

namespace xcb {
#define ZEPHRION_BIND(name) decltype(&::name) name = nullptr;
#include "media/XcbNames.inc"
#undef ZEPHRION_BIND
}  // namespace xcb

namespace zephrion {
namespace {

// The name list is expanded again, now into pairs of symbol name and pointer address, so one entry
// in the list both defines a pointer and gets it bound.
#define ZEPHRION_BIND(name) {#name, reinterpret_cast<void**>(&xcb::name)},
const TBoundName kXcbNames[] = {
#include "media/XcbNames.inc"
};
#undef ZEPHRION_BIND

constexpr char kXcbFile[] = "libxcb.so.1";

// Loads and binds libxcb once per process; the text of the failure is kept for every later call.
bool XcbBound(std::string& error) {
  static std::once_flag once;
  static bool bound = false;
  static std::string failure;
  std::call_once(once, [] {
    void* module = LoadModule(kXcbFile, failure);
    bound = module != nullptr && BindFunctions(module, kXcbFile, kXcbNames, failure);
  });
  // Threads arriving during the first attempt wait in call_once, so both statics are settled when
  // read here.
  if (!bound) error = failure;
  return bound;
}

struct TConnectionDeleter {
  void operator()(xcb_connection_t* connection) const { xcb::xcb_disconnect(connection); }
};
struct TReplyDeleter {
  // xcb hands out replies and errors as malloc memory that the caller must free.
  void operator()(void* reply) const { std::free(reply); }
};

using TConnection = std::unique_ptr<xcb_connection_t, TConnectionDeleter>;

// A connection to the display of DISPLAY; null with Error set when there is none.
TConnection Connect(std::string& error) {
  if (!XcbBound(error)) return nullptr;
  // A connection that failed is still an object to give back.
  TConnection connection(xcb::xcb_connect(nullptr, nullptr));
  if (xcb::xcb_connection_has_error(connection.get()) == 0) return connection;
  const char* display = std::getenv("DISPLAY");
  error = display == nullptr || *display == '\0' ? "DISPLAY is not set"
                                                 : std::string("cannot connect to the X display ") + display;
  return nullptr;
}

}  // namespace

bool X11DisplayReachable(std::string& error) { return Connect(error) != nullptr; }

bool X11WindowExists(uint64_t window, std::string& error) {
  const TConnection connection = Connect(error);
  if (connection == nullptr) return false;
  // Window ids have 32 bits: without this test the cast below would turn 0x100000001 into 1 and
  // ask about another window.
  if (window == 0 || window > UINT32_MAX) {
    error = "the window does not exist on the X display";
    return false;
  }
  xcb_generic_error_t* failure = nullptr;
  const xcb_get_window_attributes_cookie_t cookie =
      xcb::xcb_get_window_attributes(connection.get(), static_cast<xcb_window_t>(window));
  const std::unique_ptr<xcb_get_window_attributes_reply_t, TReplyDeleter> reply(
      xcb::xcb_get_window_attributes_reply(connection.get(), cookie, &failure));
  const std::unique_ptr<xcb_generic_error_t, TReplyDeleter> failed(failure);
  // A connection lost meanwhile gives a null reply and no error, so both are tested.
  if (reply != nullptr && failed == nullptr) return true;
  error = "the window does not exist on the X display";
  return false;
}

}  // namespace zephrion
