// Encoders whose own thread pools ignore the codec context's count are held to the job's thread count.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

#include "engine/CodecThreads.h"
#include "tests/engine/EngineTestSupport.h"

namespace zephrion::test {
namespace {

std::string Value(const AVDictionary* options, const char* key) {
  const AVDictionaryEntry* entry = av::av_dict_get(options, key, nullptr, 0);
  return entry != nullptr ? entry->value : "(none)";
}

// The threads of this process.
int ProcessThreads() {
  int count = 0;
  DIR* folder = ::opendir("/proc/self/task");
  if (folder == nullptr) return -1;
  while (const dirent* entry = ::readdir(folder)) count += entry->d_name[0] != '.';
  ::closedir(folder);
  return count;
}

TEST(CodecThreads, PoolsAndRowThreadingFollowTheThreadCount) {
  struct TCase {
    const char* Codec;
    int Threads;
    const char* GivenKey;  // an option the job already sets, or nullptr
    const char* GivenValue;
    const char* Key;  // the option looked at afterwards
    const char* Expected;
  };
  const TCase cases[] = {
      {"libx265", 2, nullptr, nullptr, "x265-params", "pools=2:frame-threads=1"},
      {"libx265", 8, nullptr, nullptr, "x265-params", "pools=8:frame-threads=2"},
      {"libx265", 32, nullptr, nullptr, "x265-params", "pools=32:frame-threads=4"},
      {"libx265", 8, "x265-params", "crf=20:pools=3", "x265-params", "crf=20:pools=3:frame-threads=2"},
      {"libx265", 8, "x265-params", "frame-threads=1", "x265-params", "frame-threads=1:pools=8"},
      {"libx265", 0, nullptr, nullptr, "x265-params", "(none)"},
      {"libvpx-vp9", 4, nullptr, nullptr, "row-mt", "1"},
      {"libvpx-vp9", 4, "row-mt", "0", "row-mt", "0"},
      {"libx264", 4, nullptr, nullptr, "x265-params", "(none)"},
      {"libx264", 4, nullptr, nullptr, "row-mt", "(none)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Codec << " " << c.Threads << " " << (c.GivenValue ? c.GivenValue : ""));
    const AVCodec* codec = av::avcodec_find_encoder_by_name(c.Codec);
    ASSERT_NE(codec, nullptr);
    AVDictionary* options = nullptr;
    if (c.GivenKey != nullptr) av::av_dict_set(&options, c.GivenKey, c.GivenValue, 0);
    AddCodecThreadOptions(codec, c.Threads, &options);
    const TDictionaryPtr holder(options);
    EXPECT_EQ(Value(options, c.Key), c.Expected);
    // The names are the codec's own options.
    if (std::string(c.Expected) != "(none)") {
      EXPECT_NE(av::av_opt_find(const_cast<AVClass**>(&codec->priv_class), c.Key, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ),
                nullptr);
    }
  }
}

// libx265 makes its worker threads when it opens: with two threads it stays near two, whatever the machine.
TEST(CodecThreads, AnOpenedX265EncoderStaysInsideItsThreads) {
  TPreparedJob job;
  const AVCodec* codec = av::avcodec_find_encoder_by_name("libx265");
  ASSERT_NE(codec, nullptr);
  TCodecContextPtr context(av::avcodec_alloc_context3(codec));
  context->width = 320;
  context->height = 240;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = {1, 25};
  context->framerate = {25, 1};
  context->thread_count = 2;
  const int before = ProcessThreads();
  ASSERT_GE(job.OpenCodec(context.get(), codec, kOptionEncoding), 0);
  const int made = ProcessThreads() - before;
  context.reset();
  // Two pool workers, one frame encoder and the lookahead, with room for a helper or two.
  EXPECT_LE(made, 2 + X265FrameThreads(2) + 3);
}

}  // namespace
}  // namespace zephrion::test
