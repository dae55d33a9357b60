// Other programs' windows on the test X server, seen and driven as the window system does: found by their
// title, sent a key press or the close request of the title bar's close button.
#pragma once

#include <cstdint>
#include <string>

namespace zephrion::test {

// The top-level window whose title (_NET_WM_NAME, else WM_NAME) is Title, of that process when Process is
// given (other tests may show windows of the same title on the display); 0 when there is none.
uint64_t FindWindowByTitle(const std::string& title, int64_t process = 0);
// True while a window of that id exists and is mapped.
bool WindowShown(uint64_t window);
// A press and release of Esc sent to the window (it has the keyboard focus first).
void SendEscape(uint64_t window);
// The keyboard focus moved to the window, as a window manager does when the user clicks it.
void GiveFocus(uint64_t window);
// What the title bar's close button sends: WM_DELETE_WINDOW.
void SendCloseRequest(uint64_t window);

}  // namespace zephrion::test
