// A constant quality reaches the encoder as its own rate-control mode: libvpx-vp9, which writes no settings
// into the stream, says in its configuration dump that it runs at constant quality (VPX_Q, which it takes
// only without a bitrate).
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "batch/ItemSettings.h"
#include "media/FFLog.h"
#include "model/PfDataAdapter.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/ScratchConfigHome.h"

namespace zephrion::test {
namespace {

// The library lines of the run, at the libraries' debug level.
class TDebugLines {
 public:
  TDebugLines() {
    GetLogger().SetLogLevel(llDebug);
    GetLogger().SetOnLog([this](const void*, uint32_t, TLogLevel, const std::string& line) {
      std::lock_guard<std::mutex> lock(Guard);
      Lines.push_back(line);
    });
  }
  ~TDebugLines() {
    GetLogger().SetOnLog({});
    GetLogger().SetLogLevel(llQuiet);
  }
  // The value after the last line that names Key.
  std::string LastValueOf(const std::string& key) {
    std::lock_guard<std::mutex> lock(Guard);
    std::string value;
    for (const std::string& line : Lines)
      if (const size_t at = line.find(key); at != std::string::npos) {
        value = line.substr(line.find_first_not_of(' ', at + key.size()));
        while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
      }
    return value;
  }

 private:
  std::mutex Guard;
  std::vector<std::string> Lines;
};

TEST(ConstantQuality, Vp9EncodesInItsConstantQualityMode) {
  const TScratchConfigHome home;
  TPfDataAdapter adapter(std::string(ZEPHRION_SOURCE_DIR) + "/");
  TProfile* profile = adapter.FindProfile("webm_vp9");
  ASSERT_NE(profile, nullptr);
  auto item = ProbeAccepted(MakeClip("vp9_quality.avi", 160, 120, 0.5, "mpeg4", "mp2"));
  ApplyProfileToItem(*item, profile);
  TItemOverrides quality;
  quality.VideoQuality = 35;
  ApplyOverrides(*item, quality);

  TBatchService service;
  TEventLog events(service);
  TScratchFolder out;
  TDebugLines lines;
  ASSERT_EQ(service.Start({item.get()}, {out.Path(), 1, 1}).Status, TStartStatus::Started);
  ASSERT_TRUE(WaitUntil([&] { return events.Ended(); }));
  EXPECT_EQ(events.Summary().Finished, 1);
  EXPECT_EQ(lines.LastValueOf("rc_end_usage:"), "3") << "VPX_Q: constant quality";
}

}  // namespace
}  // namespace zephrion::test
