/*
 * Owns the tasks in a vector and passes each batch-wide call to its tasks one after another from
 * index 0, taking no lock of its own.
 */
#include "encoder/FFmpegList.h"

namespace zephrion {

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> task) {
  Tasks.push_back(std::move(task));
  return Count() - 1;
}

void TFFmpegList::Clear() { Tasks.clear(); }

void TFFmpegList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  Tasks.erase(Tasks.begin() + index);
}

int TFFmpegList::IndexOf(const TCustomFFmpeg* task) const {
  for (int i = 0; i < Count(); ++i)
    if (Tasks[i].get() == task) return i;
  return -1;
}

void TFFmpegList::PauseAll() {
  for (const auto& task : Tasks) task->PauseRun();
}

void TFFmpegList::ResumeAll() {
  for (const auto& task : Tasks) task->ResumeRun();
}

void TFFmpegList::StopAll(bool wait) {
  // StopRun may serve main-thread calls while it waits; nothing reached that way may add or remove
  // tasks, or this loop's iterators dangle.
  for (const auto& task : Tasks) task->StopRun(wait);
}

void TFFmpegList::SetPreviewBit(int bit, bool on) {
  for (const auto& task : Tasks) task->SetPreviewBit(bit, on);
}

}  // namespace zephrion
