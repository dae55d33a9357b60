// Tasks that wait with their files closed: which tasks close them, and how a task opens them again from
// the calls that built it. The calls opened the same files once already, so every error a user can act on
// was reported by AddTask or SetOutputFile; what fails here (a file gone since) ends the task with the
// engine's text.
#include <exception>

#include "encoder/CustomEncoder.h"

namespace zephrion {

void TCustomEncoder::CloseWaitingFiles(int first, int except) {
  for (int i = first; i < Tasks.Count(); ++i) {
    if (i == except) continue;
    TFFmpeg& task = Tasks.Get(i);
    if (!task.FilesClosed() && !task.RunActive() && !task.RunEnded() && task.InputFileCount() > 0)
      task.CloseFilesToWait();
  }
}

bool TCustomEncoder::ReopenFiles(TFFmpeg& task, std::string& error) {
  task.FilesReopened();
  // Copies: the steps below record nothing, but the task's own lists must not change under them.
  const std::string input = task.InputName;
  const std::optional<TInputOptions> inputOptions = task.InputOptions;
  const std::vector<TFFmpeg::TOutputCall> outputs = task.OutputCalls;
  try {
    if (!PrepareInput(task, input, inputOptions ? &*inputOptions : nullptr, error)) return false;
    for (const TFFmpeg::TOutputCall& call : outputs) {
      const int before = task.OutputFileCount();
      std::string outputError;
      // As SetOutputFile keeps an output whose later steps failed, so does this.
      try {
        OpenOutput(task, call.FileName, call.Options ? &*call.Options : nullptr, outputError);
      } catch (const std::exception& raised) {
        outputError = raised.what();
      }
      if (task.OutputFileCount() == before) {
        error = outputError;
        return false;
      }
    }
  } catch (const std::exception& raised) {
    error = raised.what();
    return false;
  }
  return true;
}

bool TCustomEncoder::OpenFilesToStart(TFFmpeg& task, std::string& error) {
  // A task that runs in a worker opens its files there.
  return !task.FilesClosed() || !RunsHere(task) || ReopenFiles(task, error);
}

}  // namespace zephrion
