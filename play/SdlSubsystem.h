// Starting an SDL subsystem for the player's outputs.
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace zephrion {

// SDL_InitSubSystem with SDL's own signal handlers left off: SIGINT and SIGTERM stay the host's (SDL would
// turn them into a quit event that only an SDL event loop reads). False with Error set when it fails.
bool StartSdlSubsystem(Uint32 subsystem, std::string& error);

}  // namespace zephrion
