/*
 * Carries log messages from the program and from the FFmpeg libraries to the handler of one global
 * logger. Program messages pass a level test first; library messages enter through a callback,
 * which filters them by a threshold and joins the pieces of each thread into whole lines. Both
 * ways meet in Dispatch, which calls the handler directly or by way of the main thread.
 * Thread-local variables say whose lines a thread writes, whether its library lines are dropped
 * and where its errors are collected. HookLibraryLog must run before library lines arrive here.
 */
#include "media/FFLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "media/Av.h"
#include "media/MainThread.h"
#include "media/TextParsing.h"

namespace zephrion {
namespace {

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

thread_local const void* ThreadLogOrigin = nullptr;
thread_local bool ThreadLibraryLogSilent = false;

// Whose a library line is: the origin of the thread, else that of the codec context it was logged for.
const void* LineOrigin(void* context, const AVClass* avClass) {
  if (ThreadLogOrigin != nullptr) return ThreadLogOrigin;
  // The class name tells whether the cast is valid. A thread without an origin of its own, such as
  // a codec's worker, is thus still matched through the opaque field that MarkLogOrigin fills.
  if (avClass != nullptr && avClass->class_name != nullptr && std::strcmp(avClass->class_name, "AVCodecContext") == 0)
    return static_cast<const AVCodecContext*>(context)->opaque;
  return nullptr;
}

struct TLoggerRegistry {
  std::mutex Lock;
  TFFLogger* Global = nullptr;
  // Owns the logger GetLogger makes when none exists; Global then points to it. Its destructor
  // uses Lock and Global, so it must stay declared after them.
  std::unique_ptr<TFFLogger> Automatic;
  std::atomic<int> LibraryThreshold{AV_LOG_INFO};
  bool LibraryHooked = false;
};

TLoggerRegistry& Registry() {
  static TLoggerRegistry registry;
  return registry;
}

// Pending text of library lines, one entry per thread, until a line feed completes it.
struct TLogList {
  std::mutex Lock;
  std::map<std::thread::id, std::string> Pending;
};

TLogList& PendingLines() {
  static TLogList list;
  return list;
}

// The capture the library's error lines of this thread go to, innermost first.
thread_local TLibraryErrorCapture* ActiveCapture = nullptr;

void LibraryLogCallback(void* context, int level, const char* format, va_list arguments) {
  // Silence comes first, so a silent thread adds nothing to a capture either. A capture, in turn,
  // gets errors even when the threshold hides them.
  if (ThreadLibraryLogSilent) return;
  if (ActiveCapture != nullptr && level <= AV_LOG_ERROR) {
    va_list copy;
    va_copy(copy, arguments);
    char text[1024];
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    ActiveCapture->Add(text);
  }
  if (level > Registry().LibraryThreshold.load()) return;
  char prefix[256] = "";
  const AVClass* avClass = context != nullptr ? *static_cast<AVClass**>(context) : nullptr;
  const void* origin = LineOrigin(context, avClass);
  if (context != nullptr) {
    if (avClass != nullptr) {
      const char* name = avClass->item_name != nullptr ? avClass->item_name(context) : avClass->class_name;
      std::snprintf(prefix, sizeof prefix, "[%s @ %p]", name != nullptr ? name : "", context);
    }
  }
  char message[2048];
  std::vsnprintf(message, sizeof message, format, arguments);

  // Finished lines are collected under the lock and delivered after its release, so a handler that
  // causes new library lines does not block on it.
  std::vector<std::string> lines;
  {
    TLogList& list = PendingLines();
    std::lock_guard<std::mutex> lock(list.Lock);
    std::string& pending = list.Pending[std::this_thread::get_id()];
    // The prefix is added when nothing is pending, so a line that comes in several calls carries
    // it once.
    if (pending.empty()) pending = prefix;
    pending += message;
    for (size_t feed; (feed = pending.find('\n')) != std::string::npos;) {
      lines.push_back(pending.substr(0, feed));
      pending.erase(0, feed + 1);
    }
  }
  const TLogLevel mapped = LibraryToLogLevel(level);
  for (const std::string& line : lines) GetLogger().DeliverLibraryLine(mapped, line, origin);
}

}  // namespace

// This and the other scopes below must end on the thread they began on, in reverse order, since
// each puts back the value it found.
TLogOriginScope::TLogOriginScope(const void* origin) : Previous(ThreadLogOrigin) { ThreadLogOrigin = origin; }

TLogOriginScope::~TLogOriginScope() { ThreadLogOrigin = Previous; }

TLibraryLogSilence::TLibraryLogSilence() : Previous(ThreadLibraryLogSilent) { ThreadLibraryLogSilent = true; }

TLibraryLogSilence::~TLibraryLogSilence() { ThreadLibraryLogSilent = Previous; }

// Takes over the context's opaque field, which can then hold nothing else.
void MarkLogOrigin(AVCodecContext* context, const void* origin) {
  if (context != nullptr) context->opaque = const_cast<void*>(origin);
}

TLibraryErrorCapture::TLibraryErrorCapture() : Outer(ActiveCapture) { ActiveCapture = this; }

TLibraryErrorCapture::~TLibraryErrorCapture() { ActiveCapture = Outer; }

// Joins the lines that are not empty with "; ": "a\nb\n" gives "a; b".
void TLibraryErrorCapture::Add(const std::string& text) {
  size_t begin = 0;
  while (begin <= text.size()) {
    const size_t end = std::min(text.find('\n', begin), text.size());
    const std::string line = TrimText(std::string_view(text).substr(begin, end - begin));
    if (!line.empty()) Lines += (Lines.empty() ? "" : "; ") + line;
    begin = end + 1;
  }
}

int LogLevelToLibrary(TLogLevel level) { return (static_cast<int>(level) - 1) * 8; }

TLogLevel LibraryToLogLevel(int level) {
  // Adding 7 makes the shift round negative levels toward zero: -8 becomes -1 and gives 0, while
  // -1 becomes 6 and gives 1. Levels between two steps take the lower one, so 35 gives 5 just as
  // 32 does.
  if (level < 0) level += 7;
  if (level < -8) return llQuiet;
  if (level < 48) return static_cast<TLogLevel>((level >> 3) + 1);
  return llDebug;
}

// Runs inside GetLogger with the registry locked, so it must not take that lock.
TFFLogger::TFFLogger(TAutomatic) { Level = LibraryToLogLevel(Registry().LibraryThreshold.load()); }

TFFLogger::TFFLogger() {
  TLoggerRegistry& registry = Registry();
  // Declared outside the block so that a replaced automatic logger dies after the lock is
  // released; its destructor takes the same lock.
  std::unique_ptr<TFFLogger> automatic;
  {
    std::lock_guard<std::mutex> lock(registry.Lock);
    if (registry.Global != nullptr && registry.Global == registry.Automatic.get()) {
      automatic = std::move(registry.Automatic);
      registry.Global = nullptr;
    }
    if (registry.Global != nullptr) throw ELoggerAssertion("Allow creating only one instance of TFFLogger.");
    Level = LibraryToLogLevel(registry.LibraryThreshold.load());
    registry.Global = this;
  }
}

TFFLogger::~TFFLogger() {
  TLoggerRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.Lock);
  if (registry.Global == this) registry.Global = nullptr;
}

TLogLevel TFFLogger::LogLevel() const {
  std::lock_guard<std::mutex> lock(Lock);
  return Level;
}

void TFFLogger::SetLogLevel(TLogLevel level) {
  {
    std::lock_guard<std::mutex> lock(Lock);
    if (level == Level) return;
    Level = level;
  }
  // Before avutil is bound the level is just kept in the logger; HookLibraryLog passes it on
  // later.
  if (av::av_log_set_level != nullptr) {
    Registry().LibraryThreshold = LogLevelToLibrary(level);
    av::av_log_set_level(LogLevelToLibrary(level));
  }
}

void TFFLogger::SetLogLevelByName(const std::string& name) {
  static const char* const kNames[] = {"quiet", "panic", "fatal", "error", "warning", "info", "verbose", "debug"};
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  int libraryLevel = 0;
  const auto* found = std::find(std::begin(kNames), std::end(kNames), lower);
  if (found != std::end(kNames)) {
    libraryLevel = (static_cast<int>(found - std::begin(kNames)) - 1) * 8;
  } else {
    const std::optional<int> number = ParseNumber<int>(name, kLenientNumber);
    if (!number) throw std::invalid_argument("'" + name + "' is not a valid integer value");
    libraryLevel = *number;
  }
  SetLogLevel(LibraryToLogLevel(libraryLevel));
}

bool TFFLogger::TriggerEventInMainThread() const {
  std::lock_guard<std::mutex> lock(Lock);
  return InMainThread;
}

void TFFLogger::SetTriggerEventInMainThread(bool value) {
  std::lock_guard<std::mutex> lock(Lock);
  InMainThread = value;
}

void TFFLogger::SetOnLog(TLogEvent handler) {
  std::lock_guard<std::mutex> lock(Lock);
  OnLog = std::move(handler);
}

bool TFFLogger::Passes(TLogLevel level) const {
  std::lock_guard<std::mutex> lock(Lock);
  if (!OnLog) return false;
  // llVerbose passes at every level except llQuiet, even when Level is llError.
  return level <= Level || (level == llVerbose && Level != llQuiet);
}

void TFFLogger::Log(const void* sender, TLogLevel level, const std::string& message) {
  if (Passes(level)) Deliver(sender, level, message);
}

void TFFLogger::LogFmt(const void* sender, TLogLevel level, const char* format, ...) {
  if (!Passes(level)) return;
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  va_copy(copy, arguments);
  // The first pass only measures, on a copy, since the second pass reads the arguments again. A
  // negative length, from a format error, leaves the message empty.
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message(length > 0 ? length : 0, '\0');
  if (length > 0) std::vsnprintf(message.data(), message.size() + 1, format, arguments);
  va_end(arguments);
  Deliver(sender, level, message);
}

// Library lines never make their thread wait for the main thread: the main thread may itself be inside a
// library call that waits for that thread (a codec's worker threads, for example).
void TFFLogger::DeliverLibraryLine(TLogLevel level, const std::string& line, const void* origin) {
  Dispatch(origin != nullptr ? origin : this, level, line, false);
}

void TFFLogger::Deliver(const void* sender, TLogLevel level, const std::string& message) {
  Dispatch(ThreadLogOrigin != nullptr ? ThreadLogOrigin : sender, level, message, true);
}

void TFFLogger::Dispatch(const void* sender, TLogLevel level, const std::string& message, bool waitForMainThread) {
  TLogEvent handler;
  bool inMainThread;
  {
    std::lock_guard<std::mutex> lock(Lock);
    // The handler is copied and called outside the lock, so it may log or call SetOnLog itself
    // without deadlock. A call already under way keeps the old handler after a change.
    handler = OnLog;
    inMainThread = InMainThread;
  }
  if (!handler) return;
  const uint32_t threadId = CurrentThreadId();
  // The waiting call can refer to these locals; the posted one may run after they are gone and
  // therefore copies them.
  if (!inMainThread || IsMainThread())
    handler(sender, threadId, level, message);
  else if (waitForMainThread)
    RunInMainThread([&] { handler(sender, threadId, level, message); });
  else
    PostToMainThread([handler, sender, threadId, level, message] { handler(sender, threadId, level, message); });
}

// Constructing a TFFLogger destroys an automatic logger made here, so the reference should be
// fetched anew rather than kept.
TFFLogger& GetLogger() {
  TLoggerRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.Lock);
  if (registry.Global == nullptr) {
    registry.Automatic = std::make_unique<TFFLogger>(TFFLogger::TAutomatic{});
    registry.Global = registry.Automatic.get();
  }
  return *registry.Global;
}

void HookLibraryLog() {
  av::av_log_set_callback(LibraryLogCallback);
  const int level = LogLevelToLibrary(GetLogger().LogLevel());
  Registry().LibraryThreshold = level;
  av::av_log_set_level(level);
}

}  // namespace zephrion
