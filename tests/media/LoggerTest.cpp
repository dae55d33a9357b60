// The process-wide logger: filtering, level names and mappings, library lines, the single instance rule and
// delivery on the main thread.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "media/Av.h"
#include "media/FFLog.h"
#include "media/MainThread.h"

namespace zephrion::test {
namespace {

using namespace std::chrono_literals;

// ThreadId is the thread that logged and RanOn the one the handler ran on; they differ when a
// worker's line is delivered on the main thread.
struct TLine {
  const void* Sender;
  uint32_t ThreadId;
  TLogLevel Level;
  std::string Text;
  std::thread::id RanOn;
};

// An application logger that records what it delivers; it leaves the library at the info level.
class TLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override { Record(); }
  void TearDown() override { Logger.SetLogLevel(llInfo); }

  // Kept apart from SetUp so that a test can remove the handler and install it again.
  void Record() {
    Logger.SetOnLog([this](const void* sender, uint32_t threadId, TLogLevel level, const std::string& text) {
      // With main-thread delivery switched off the handler runs on whichever thread logs, so
      // appending needs the lock.
      std::lock_guard<std::mutex> lock(LinesLock);
      Lines.push_back({sender, threadId, level, text, std::this_thread::get_id()});
    });
  }

  // Returns a copy taken under the lock. Tests that read Lines directly do so after joining the
  // threads that log.
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(LinesLock);
    std::vector<std::string> texts;
    for (const TLine& line : Lines) texts.push_back(line.Text);
    return texts;
  }

  TFFLogger Logger;
  std::mutex LinesLock;
  std::vector<TLine> Lines;
};

// Something the library can log about: its first field is the class descriptor.
struct TLogContext {
  const AVClass* Class;
};

// The library calls this to name the context, which gives the "probe" part of the line prefix.
const char* ProbeName(void*) { return "probe"; }
// Fields not set here stay zero, and version tells the library which descriptor layout it is
// reading.
AVClass MakeProbeClass() {
  AVClass probe{};
  probe.class_name = "TLogContext";
  probe.item_name = ProbeName;
  probe.version = LIBAVUTIL_VERSION_INT;
  return probe;
}
// Contexts in the tests point at this descriptor, so it has to outlive them all.
const AVClass kProbeClass = MakeProbeClass();

// Builds the expected start of a library line from the context's own address. No space follows the
// bracket, so the message text joins it directly.
std::string Prefix(const TLogContext& context) {
  char text[64];
  std::snprintf(text, sizeof text, "[probe @ %p]", static_cast<const void*>(&context));
  return text;
}

// The kernel's thread number, which is what the logger reports; std::thread::id could not be
// compared with it.
uint32_t OwnThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

TEST_F(TLoggerTest, LevelDecidesWhatIsDelivered) {
  // Verbose is not simply the chattiest level but one: a logger at llError drops warnings yet
  // delivers verbose messages. Only llQuiet holds them back too.
  struct TCase {
    TLogLevel LoggerLevel, MessageLevel;
    bool Delivered;
  } cases[] = {
      {llError, llWarning, false}, {llError, llVerbose, true},  {llError, llError, true},
      {llError, llPanic, true},    {llQuiet, llWarning, false}, {llQuiet, llVerbose, false},
      {llInfo, llDebug, false},    {llInfo, llInfo, true},      {llDebug, llDebug, true},
  };
  for (const TCase& c : cases) {
    Lines.clear();
    Logger.SetLogLevel(c.LoggerLevel);
    Logger.Log(this, c.MessageLevel, "message");
    // Delivery is finished when Log returns, as the test logs from the main thread. The ASSERT
    // also guards the access to Lines[0] below.
    ASSERT_EQ(Lines.size(), c.Delivered ? 1u : 0u) << "logger " << c.LoggerLevel << ", message " << c.MessageLevel;
    if (c.Delivered) {
      EXPECT_EQ(Lines[0].Sender, this);
      EXPECT_EQ(Lines[0].Level, c.MessageLevel);
      EXPECT_EQ(Lines[0].Text, "message");
      EXPECT_EQ(Lines[0].ThreadId, OwnThreadId());
    }
  }
}

// A page that faults when read: formatting a dropped message with it as "%s" would crash the test.
class TUnreadableText {
 public:
  TUnreadableText() : Page(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
  ~TUnreadableText() { munmap(Page, 4096); }
  // mmap reports failure with MAP_FAILED, not with null, so a null check would miss it.
  bool Valid() const { return Page != MAP_FAILED; }
  const char* Text() const { return static_cast<const char*>(Page); }

 private:
  void* Page;
};

TEST_F(TLoggerTest, LogFmtFormatsOnlyWhatPasses) {
  TUnreadableText unreadable;
  ASSERT_TRUE(unreadable.Valid());
  Logger.SetLogLevel(llError);
  // Stopped by the level: a warning does not pass at llError, so the text must never be touched.
  Logger.LogFmt(this, llWarning, "dropped %s", unreadable.Text());
  Logger.SetOnLog(nullptr);
  // Here the level would pass, but there is no handler, and formatting has to be skipped for that
  // reason as well.
  Logger.LogFmt(this, llError, "no handler %s", unreadable.Text());
  Record();
  Logger.LogFmt(this, llError, "%s #%d: %.2f", "stream", 3, 1.5);
  EXPECT_EQ(Texts(), std::vector<std::string>{"stream #3: 1.50"});
}

// Names match in any case, and numbers are read on the library's scale: "20" lies between 16 and
// 24 and becomes llError, "-1" becomes llPanic.
TEST_F(TLoggerTest, LevelNames) {
  struct TCase {
    const char* Name;
    TLogLevel Level;
  } cases[] = {
      {"Warning", llWarning}, {"WARNING", llWarning}, {"warning", llWarning}, {"quiet", llQuiet},
      {"Debug", llDebug},     {"20", llError},        {"-1", llPanic},        {"32", llInfo},
      {"-8", llQuiet},        {"48", llDebug},        {"error", llError},     {"VERBOSE", llVerbose},
  };
  for (const TCase& c : cases) {
    // Starts from a level other than the expected one, so a call that changes nothing cannot pass.
    Logger.SetLogLevel(c.Level == llInfo ? llDebug : llInfo);
    Logger.SetLogLevelByName(c.Name);
    EXPECT_EQ(Logger.LogLevel(), c.Level) << c.Name;
  }
  // A number followed by other characters is refused as a whole; "20x" is not read as 20.
  for (const char* bad : {"abc", "", "20x"}) EXPECT_THROW(Logger.SetLogLevelByName(bad), std::invalid_argument) << bad;
}

TEST(LogLevelMappingTest, BothWays) {
  const int libraryLevels[] = {-8, 0, 8, 16, 24, 32, 40, 48};
  // The logger's levels count up by one from llQuiet while the library's go up by 8 from -8, so
  // the array index is the logger's level.
  for (int level = llQuiet; level <= llDebug; ++level) {
    EXPECT_EQ(LogLevelToLibrary(static_cast<TLogLevel>(level)), libraryLevels[level]);
    EXPECT_EQ(LibraryToLogLevel(libraryLevels[level]), level);
  }
  // Values between two library levels go down to the lower one: 23 counts as 16, llError. Values
  // beyond the ends take the nearest end, so -100 is llQuiet and 1000 is llDebug.
  struct TCase {
    int Library;
    TLogLevel Level;
  } cases[] = {
      {-100, llQuiet}, {-9, llQuiet},   {-8, llQuiet},   {-7, llPanic},   {7, llPanic},    {8, llFatal},
      {15, llFatal},   {16, llError},   {23, llError},   {24, llWarning}, {31, llWarning}, {32, llInfo},
      {39, llInfo},    {40, llVerbose}, {47, llVerbose}, {48, llDebug},   {1000, llDebug},
  };
  for (const TCase& c : cases) EXPECT_EQ(LibraryToLogLevel(c.Library), c.Level) << c.Library;
}

TEST_F(TLoggerTest, LibraryLinesAreJoinedUntilTheLineFeed) {
  TLogContext first{&kProbeClass};
  TLogContext second{&kProbeClass};
  av::av_log(&first, AV_LOG_ERROR, "Invalid data %s", "found ");
  EXPECT_TRUE(Texts().empty()) << "the line is not complete yet";
  // This call finishes the line the first context began. The prefix was fixed when the line
  // started, so the second context's name does not appear.
  av::av_log(&second, AV_LOG_ERROR, "when processing input #%d\n", 2);
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(Lines[0].Text, Prefix(first) + "Invalid data found when processing input #2");
  // Without an origin scope, a library line carries the logger itself as its sender.
  EXPECT_EQ(Lines[0].Sender, &Logger);
  EXPECT_EQ(Lines[0].Level, llError);

  Lines.clear();
  // One call can complete two lines; only the first gets the prefix. A line without a context has
  // none.
  av::av_log(&first, AV_LOG_WARNING, "one\ntwo\n");
  av::av_log(nullptr, AV_LOG_WARNING, "no context\n");
  EXPECT_EQ(Texts(), (std::vector<std::string>{Prefix(first) + "one", "two", "no context"}));
  EXPECT_EQ(Lines[2].Level, llWarning);
}

TEST_F(TLoggerTest, LibraryLinesFollowTheLogLevel) {
  Logger.SetLogLevel(llWarning);
  EXPECT_EQ(av::av_log_get_level(), AV_LOG_WARNING);
  av::av_log(nullptr, AV_LOG_INFO, "too chatty\n");
  // The library's own order applies to its lines, so verbose is dropped at the warning level,
  // although the logger's Log lets verbose messages through at llError.
  av::av_log(nullptr, AV_LOG_VERBOSE, "verbose library line\n");
  av::av_log(nullptr, AV_LOG_WARNING, "kept\n");
  EXPECT_EQ(Texts(), std::vector<std::string>{"kept"});
}

// Whose a line is: the origin of the thread's scope (for the engine's lines and the library's), else that of
// a codec context marked with one (its codec's own threads log with it), else the component or the logger.
TEST_F(TLoggerTest, LinesCarryTheirThreadsOrCodecsOrigin) {
  // Lines are then recorded on the thread that logs, so the codec thread's line is there once it
  // is joined and needs no CheckSynchronize.
  Logger.SetTriggerEventInMainThread(false);
  // Only the addresses of these integers matter: they are distinct identities for the sender
  // check.
  const int job = 0;
  const int component = 0;
  TLogContext library{&kProbeClass};
  {
    const TLogOriginScope origin(&job);
    av::av_log(&library, AV_LOG_ERROR, "inside\n");
    Logger.Log(&component, llError, "engine line");
    {
      // Silence affects the library's lines alone; the engine's own message still arrives, with
      // the origin of the enclosing scope.
      const TLibraryLogSilence silence;
      av::av_log(&library, AV_LOG_ERROR, "dropped\n");
      Logger.Log(&component, llError, "kept");
    }
  }
  av::av_log(&library, AV_LOG_ERROR, "outside\n");
  Logger.Log(&component, llError, "own");
  const int codecJob = 0;
  AVCodecContext* codec = av::avcodec_alloc_context3(nullptr);
  ASSERT_NE(codec, nullptr);
  MarkLogOrigin(codec, &codecJob);
  // A new thread has no origin scope, so the sender can come only from the mark on the codec
  // context. The join keeps the context alive until the line is out.
  std::thread([codec] { av::av_log(codec, AV_LOG_ERROR, "codec thread\n"); }).join();
  av::avcodec_free_context(&codec);

  ASSERT_EQ(Texts().size(), 6u);
  const std::vector<const void*> senders{&job, &job, &job, &Logger, &component, &codecJob};
  for (size_t i = 0; i < senders.size(); ++i) EXPECT_EQ(Lines[i].Sender, senders[i]) << Lines[i].Text;
  EXPECT_EQ(Lines[2].Text, "kept");
}

// Two threads take turns writing halves of their lines.
TEST_F(TLoggerTest, EachThreadKeepsItsOwnPendingText) {
  Logger.SetTriggerEventInMainThread(false);
  std::mutex lock;
  std::condition_variable changed;
  int turn = 0;
  // Waits for its number, logs while holding the lock, then passes the turn on. The order is
  // therefore fixed as "alpha ", "beta ", "end", "end", whatever the scheduler does.
  auto takeTurn = [&](int mine, const char* text) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return turn == mine; });
    av::av_log(nullptr, AV_LOG_ERROR, "%s", text);
    ++turn;
    changed.notify_all();
  };
  uint32_t firstId = 0, secondId = 0;
  std::thread firstThread([&] {
    firstId = OwnThreadId();
    takeTurn(0, "alpha ");
    takeTurn(2, "end\n");
  });
  std::thread secondThread([&] {
    secondId = OwnThreadId();
    takeTurn(1, "beta ");
    takeTurn(3, "end\n");
  });
  firstThread.join();
  secondThread.join();
  // Pending text shared between threads would give "alpha beta end" and then "end".
  ASSERT_EQ(Texts(), (std::vector<std::string>{"alpha end", "beta end"}));
  EXPECT_EQ(Lines[0].ThreadId, firstId);
  EXPECT_EQ(Lines[1].ThreadId, secondId);
}

TEST_F(TLoggerTest, DeliveryOnTheMainThreadWhileItWaits) {
  struct TCase {
    bool InMainThread;
  } cases[] = {{true}, {false}};
  for (const TCase& c : cases) {
    Lines.clear();
    Logger.SetTriggerEventInMainThread(c.InMainThread);
    std::atomic<bool> done{false};
    // Plain variables are enough: the worker writes them and they are read only after the join.
    uint32_t workerId = 0;
    std::thread::id workerThread;
    std::thread worker([&] {
      workerId = OwnThreadId();
      workerThread = std::this_thread::get_id();
      GetLogger().Log(nullptr, llWarning, "from the worker");
      av::av_log(nullptr, AV_LOG_ERROR, "library line\n");
      done = true;
    });
    // While main-thread delivery is on, the worker's Log waits for this thread, so it has to keep
    // synchronizing before it joins. The deadline bounds that loop.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done && std::chrono::steady_clock::now() < deadline) WaitAndSynchronize(5ms);
    worker.join();
    CheckSynchronize();  // library lines are posted, not waited for
    ASSERT_EQ(Texts(), (std::vector<std::string>{"from the worker", "library line"}));
    for (const TLine& line : Lines) {
      EXPECT_EQ(line.ThreadId, workerId) << "the payload names the thread that logged";
      // Both messages are checked in both modes: the handler's thread changes with the setting,
      // the logged thread number does not.
      EXPECT_EQ(line.RanOn, c.InMainThread ? std::this_thread::get_id() : workerThread) << line.Text;
    }
  }
}

// A codec's own threads log while the main thread may be inside the call that waits for them: a library
// line must not make its thread wait for the main thread.
TEST_F(TLoggerTest, LibraryLinesFromWorkersNeverWaitForTheMainThread) {
  Logger.SetTriggerEventInMainThread(true);
  std::thread worker([] { av::av_log(nullptr, AV_LOG_ERROR, "queued line\n"); });
  worker.join();  // would hang if the worker waited for the main thread
  // The line is queued at this point; it is delivered when the main thread next synchronizes.
  EXPECT_TRUE(Lines.empty());
  EXPECT_TRUE(CheckSynchronize());
  ASSERT_EQ(Texts(), std::vector<std::string>{"queued line"});
  EXPECT_EQ(Lines[0].RanOn, std::this_thread::get_id());
}

TEST_F(TLoggerTest, OnlyOneApplicationLogger) {
  try {
    TFFLogger second;
    FAIL() << "a second logger was created";
  } catch (const ELoggerAssertion& error) {
    EXPECT_STREQ(error.what(), "Allow creating only one instance of TFFLogger.");
  }
  // The failed construction leaves the registered logger in place.
  EXPECT_EQ(&GetLogger(), &Logger);
}

TEST(LoggerLifetimeTest, ApplicationLoggerReplacesTheAutomaticOne) {
  // This reference is not used again once the application logger below has taken over.
  TFFLogger& automatic = GetLogger();  // no application logger exists here
  automatic.Log(nullptr, llError, "discarded: the automatic logger has no handler");
  std::vector<std::string> texts;
  {
    TFFLogger application;
    EXPECT_EQ(&GetLogger(), &application);
    EXPECT_TRUE(application.TriggerEventInMainThread());
    EXPECT_EQ(application.LogLevel(), LibraryToLogLevel(av::av_log_get_level())) << "the library's threshold";
    application.SetOnLog([&](const void*, uint32_t, TLogLevel, const std::string& text) { texts.push_back(text); });
    GetLogger().Log(nullptr, llError, "reaches the application");
  }
  EXPECT_EQ(texts, std::vector<std::string>{"reaches the application"});
  // The handler belonged to the destroyed application logger. The logger returned now does not
  // inherit it, so texts keeps its single entry.
  TFFLogger& next = GetLogger();
  next.Log(nullptr, llError, "discarded again");
  EXPECT_EQ(texts.size(), 1u);
}

}  // namespace
}  // namespace zephrion::test
