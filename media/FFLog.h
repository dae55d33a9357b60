// The process-wide logger: engine messages with a level and the media libraries' own log lines,
// filtered and delivered one line at a time through OnLog, on the main thread when asked to.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "media/FFBaseComponent.h"

struct AVCodecContext;

namespace zephrion {

enum TLogLevel { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

int LogLevelToLibrary(TLogLevel level);  // (ordinal - 1) x 8
TLogLevel LibraryToLogLevel(int level);

// Sender, calling thread's id, level, one line of text.
using TLogEvent = std::function<void(const void* sender, uint32_t threadId, TLogLevel level, const std::string& msg)>;

// A second application logger while one exists.
class ELoggerAssertion : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class TFFLogger : public TFFBaseComponent {
 public:
  TFFLogger();
  // The automatic logger that GetLogger() makes when the application has placed none.
  struct TAutomatic {};
  explicit TFFLogger(TAutomatic);
  ~TFFLogger() override;
  TFFLogger(const TFFLogger&) = delete;
  TFFLogger& operator=(const TFFLogger&) = delete;

  TLogLevel LogLevel() const;
  void SetLogLevel(TLogLevel level);
  // "quiet" ... "debug" in any letter case, or a library level number; throws std::invalid_argument otherwise.
  void SetLogLevelByName(const std::string& name);

  bool TriggerEventInMainThread() const;
  void SetTriggerEventInMainThread(bool value);
  void SetOnLog(TLogEvent handler);

  void Log(const void* sender, TLogLevel level, const std::string& message);
  void LogFmt(const void* sender, TLogLevel level, const char* format, ...) __attribute__((format(printf, 4, 5)));

  // Hands one library line to the handler (used by the library log callback); Origin (when not null) is
  // its sender.
  void DeliverLibraryLine(TLogLevel level, const std::string& line, const void* origin = nullptr);

 private:
  bool Passes(TLogLevel level) const;
  void Deliver(const void* sender, TLogLevel level, const std::string& message);
  void Dispatch(const void* sender, TLogLevel level, const std::string& message, bool waitForMainThread);

  mutable std::mutex Lock;
  TLogLevel Level = llInfo;
  bool InMainThread = true;
  TLogEvent OnLog;
};

// The work a thread does for someone (a conversion job, a batch item): every line logged on the thread
// while the scope lasts, and the libraries' lines of codec contexts marked with the origin (on the codec's
// own threads as well), carry Origin as their sender (instead of the logger or the component that logs),
// so that a front end can tell whose they are. Scopes nest.
class TLogOriginScope {
 public:
  explicit TLogOriginScope(const void* origin);
  ~TLogOriginScope();
  TLogOriginScope(const TLogOriginScope&) = delete;
  TLogOriginScope& operator=(const TLogOriginScope&) = delete;

 private:
  const void* Previous;
};

// The libraries' lines logged on this thread while the scope lasts are dropped: work the user did not ask
// for and whose complaints mean nothing to them (reading a file from the middle to see where it ends).
class TLibraryLogSilence {
 public:
  TLibraryLogSilence();
  ~TLibraryLogSilence();
  TLibraryLogSilence(const TLibraryLogSilence&) = delete;
  TLibraryLogSilence& operator=(const TLibraryLogSilence&) = delete;

 private:
  bool Previous;
};

// Marks a codec context's lines as Origin's (its opaque field is taken for it).
void MarkLogOrigin(AVCodecContext* context, const void* origin);

// Collects the error lines the libraries log on the creating thread while it exists, such as a codec's
// reason for refusing to open. Captures nest; the innermost one gets the lines.
class TLibraryErrorCapture {
 public:
  TLibraryErrorCapture();
  ~TLibraryErrorCapture();
  TLibraryErrorCapture(const TLibraryErrorCapture&) = delete;
  TLibraryErrorCapture& operator=(const TLibraryErrorCapture&) = delete;

  // The lines, without their "[name @ address]" prefixes, joined by "; "; empty when there were none.
  const std::string& Text() const { return Lines; }
  void Add(const std::string& text);

 private:
  TLibraryErrorCapture* Outer;
  std::string Lines;
};

// The application's logger, or an automatic one (no handler: it discards everything) when there is none.
TFFLogger& GetLogger();

// Connects the libraries' log to the logger (the loader does this once avutil is loaded).
void HookLibraryLog();

}  // namespace zephrion
