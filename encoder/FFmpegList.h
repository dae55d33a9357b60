// The tasks of the encoder component in list order: a task's index is its position here.
#pragma once

#include <memory>
#include <vector>

#include "encoder/FFmpegTask.h"

namespace zephrion {

class TFFmpegList {
 public:
  TFFmpegList() = default;
  TFFmpegList(const TFFmpegList&) = delete;
  TFFmpegList& operator=(const TFFmpegList&) = delete;

  // The index of the appended task.
  int Add(std::unique_ptr<TFFmpeg> task);
  void Clear();
  // Frees the task; the later tasks move down by one.
  void Delete(int index);
  TFFmpeg& Get(int index) const { return *Tasks.at(index); }
  // -1 when the task is not in the list.
  int IndexOf(const TCustomFFmpeg* task) const;
  int Count() const { return static_cast<int>(Tasks.size()); }

  void PauseAll();
  void ResumeAll();
  // Every task is asked to stop (a task that never ran has its termination delivered).
  void StopAll(bool wait);
  void SetPreviewBit(int bit, bool on);

 private:
  std::vector<std::unique_ptr<TFFmpeg>> Tasks;
};

}  // namespace zephrion
