// Questions to the X server about windows of other programs (a host's native window handed to the player).
#pragma once

#include <cstdint>
#include <string>

namespace zephrion {

// Whether Window is an existing window on the X display of DISPLAY. Asked on a connection of its own, so a
// wrong id comes back as an answer, never as an X error that Xlib's default handler ends the process for.
// False with a text in Error when the window does not exist or the server cannot be asked (libxcb is
// loaded on the first call).
bool X11WindowExists(uint64_t window, std::string& error);

// Whether the X display of DISPLAY accepts a connection; false with the reason in Error (DISPLAY unset,
// no server there, libxcb missing).
bool X11DisplayReachable(std::string& error);

}  // namespace zephrion
