// What the encoder component tells the application about its tasks: the payload of each event and the
// handler types. Every payload names its task by the task's index in the list; a payload (and the bitmap
// it carries) is valid only while the handler runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "media/Av.h"
#include "media/Bitmap.h"

namespace zephrion {

class TCustomEncoder;

struct TProgressInfo {
  int TaskIndex = -1;
  int CurrentInputFile = -1;   // the input of the packet being read; -1 in the final report
  int FrameNumber = -1;        // -1: none
  int Fps = -1;                // -1: none
  float Quality = -1.0f;       // -1: none
  float Bitrate = 0;           // kbit/s
  int64_t TotalSize = 0;       // bytes
  int64_t CurrentTime = 0;     // microseconds
  int64_t TotalDuration = -1;  // microseconds, -1: unknown
};

struct TPreviewInfo {
  int TaskIndex = -1;
  zephrion::Bitmap* Bitmap = nullptr;
  int FrameNumber = 0;  // 1-based output frame number
  int64_t PTS = 0;      // microseconds
};

struct THookInfo {
  int TaskIndex = -1;
  zephrion::Bitmap* Bitmap = nullptr;  // its canvas is locked while the handler runs
  int FrameNumber = 0;
  int64_t PTS = 0;          // microseconds
  bool WriteBack = true;    // the picture goes back into the frame after the handler
  bool RemoveHook = false;  // true detaches this hook for the rest of the task
};

struct TTerminateInfo {
  int TaskIndex = -1;      // -1: every task has ended
  bool Finished = false;   // the task ran to its end
  bool Exception = false;  // the task stopped on an error
  std::string ExceptionMsg;
  std::string Note;  // a finished task's word on an output that came out short or without a stream kind
};

using TSampleFormat = AVSampleFormat;

// Sample: the chunk's planes in the decoder's own format (one for packed formats, one per channel for planar
// ones); the handler may change the samples in place. Size counts the bytes of all planes.
using TAudioHookEvent = std::function<void(TCustomEncoder* sender, int taskIndex, int64_t pts, uint8_t* const* sample,
                                           int size, int sampleRate, int channels, TSampleFormat sampleFormat)>;
using TVideoHookEvent = std::function<void(TCustomEncoder* sender, THookInfo* hookInfo)>;
using TPreviewBitmapEvent = std::function<void(TCustomEncoder* sender, const TPreviewInfo& previewInfo)>;
using TProgressEvent = std::function<void(TCustomEncoder* sender, TProgressInfo* progressInfo)>;
using TTerminateEvent = std::function<void(TCustomEncoder* sender, const TTerminateInfo& terminateInfo)>;
// A task was started (its files are open and its run begins). In parallel runs it comes from the thread
// that delivers terminations, in order with them: a task that starts as another ends comes after that
// one's OnTerminate.
using TTaskStartEvent = std::function<void(TCustomEncoder* sender, int taskIndex)>;

}  // namespace zephrion
