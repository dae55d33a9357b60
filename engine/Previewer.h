// The built-in conversion previewer as the engine sees it: a window the application provides. The
// application installs a factory at start; without one the built-in preview stays off.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "media/Bitmap.h"

namespace zephrion {

class TPreviewer {
 public:
  virtual ~TPreviewer() = default;
  // Shows the picture (called on the run's thread); false once the user has closed the window.
  virtual bool ShowPicture(Bitmap& bitmap, int frameNumber, int64_t pts) = 0;
};

using TPreviewerFactory = std::function<std::unique_ptr<TPreviewer>()>;

// Installs (or, with an empty factory, removes) the factory of previewers for every job of the process.
void SetPreviewerFactory(TPreviewerFactory factory);
// A new previewer, or null when no factory is installed.
std::unique_ptr<TPreviewer> CreatePreviewer();

}  // namespace zephrion
