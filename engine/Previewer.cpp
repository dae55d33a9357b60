/*
 * Keeps one previewer factory for the whole process behind a mutex, so that installing a factory
 * and creating previewers can happen on different threads.
 */
#include "engine/Previewer.h"

#include <mutex>

namespace zephrion {
namespace {

struct TFactorySlot {
  std::mutex Lock;
  TPreviewerFactory Factory;
};

TFactorySlot& Slot() {
  static TFactorySlot slot;
  return slot;
}

}  // namespace

void SetPreviewerFactory(TPreviewerFactory factory) {
  std::lock_guard<std::mutex> lock(Slot().Lock);
  Slot().Factory = std::move(factory);
}

std::unique_ptr<TPreviewer> CreatePreviewer() {
  TPreviewerFactory factory;
  {
    // Only the copy is made under the lock; the factory itself runs unlocked, so it may call
    // SetPreviewerFactory without deadlock.
    std::lock_guard<std::mutex> lock(Slot().Lock);
    factory = Slot().Factory;
  }
  return factory ? factory() : nullptr;
}

}  // namespace zephrion
