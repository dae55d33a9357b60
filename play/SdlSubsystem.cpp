/*
 * Starts an SDL subsystem, first keeping SDL from installing its own handlers for SIGINT and
 * SIGTERM.
 */
#include "play/SdlSubsystem.h"

#include "media/Sdl.h"

namespace zephrion {

bool StartSdlSubsystem(Uint32 subsystem, std::string& error) {
  sdl::SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  if (sdl::SDL_InitSubSystem(subsystem) == 0) return true;
  error = sdl::SDL_GetError();
  return false;
}

}  // namespace zephrion
