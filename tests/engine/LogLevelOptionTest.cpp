// The options that set the level of the process-wide logger: "loglevel" by name or library number, and the
// library "debug" settings of the video codec and the format, which raise it to the debug level.
#include <gtest/gtest.h>

#include "media/FFLog.h"
#include "tests/engine/EngineTestSupport.h"

namespace zephrion::test {
namespace {

// Puts the logger's level back for the suites that follow.
class LogLevelOption : public ::testing::Test {
 protected:
  void TearDown() override { GetLogger().SetLogLevel(Saved); }
  const TLogLevel Saved = GetLogger().LogLevel();
};

TEST_F(LogLevelOption, LoglevelSetsTheLoggerLevel) {
  struct TCase {
    const char* Value;
    TLogLevel Expected;
  };
  const TCase cases[] = {
      {"quiet", llQuiet}, {"Panic", llPanic},     {"FATAL", llFatal}, {"error", llError}, {"Warning", llWarning},
      {"info", llInfo},   {"verbose", llVerbose}, {"debug", llDebug}, {"20", llError},    {"-1", llPanic},
      {"-9", llQuiet},    {"39", llInfo},         {"48", llDebug},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Value);
    TPreparedJob job;
    // Start from a level that differs from every expected one in turn.
    GetLogger().SetLogLevel(test.Expected == llDebug ? llQuiet : llDebug);
    job.SetOption("loglevel", test.Value);
    EXPECT_EQ(GetLogger().LogLevel(), test.Expected);
  }
}

TEST_F(LogLevelOption, LoglevelRefusesTextThatIsNoLevel) {
  for (const char* value : {"loud", "12abc", "", "99999999999999"}) {
    SCOPED_TRACE(value);
    TPreparedJob job;
    GetLogger().SetLogLevel(llWarning);
    EXPECT_NE(RaisedMessage([&] { job.SetOption("loglevel", value); }), "");
    EXPECT_EQ(GetLogger().LogLevel(), llWarning);
  }
}

TEST_F(LogLevelOption, DebugSettingsRaiseTheLoggerToDebug) {
  struct TCase {
    const char* Name;
    const char* Value;
  };
  const TCase cases[] = {{"debug", "pict"}, {"debug", "1"}, {"fdebug", "ts"}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::string(test.Name) + "=" + test.Value);
    TPreparedJob job;
    GetLogger().SetLogLevel(llError);
    EXPECT_TRUE(job.SetLibraryOption(test.Name, test.Value));
    EXPECT_EQ(GetLogger().LogLevel(), llDebug);
  }
  // A setting that leaves both debug values at 0 does not touch the level.
  TPreparedJob job;
  GetLogger().SetLogLevel(llError);
  EXPECT_TRUE(job.SetLibraryOption("g", "12"));
  EXPECT_EQ(GetLogger().LogLevel(), llError);
}

}  // namespace
}  // namespace zephrion::test
