// Probing files into items: the typed facts agree with what the item reads out of the decoder's report,
// the accepted-input rule with and without "any decodable input", the thumbnail, and probing on several
// threads at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <vector>

#include "batch/BatchItem.h"
#include "media/DisplayText.h"
#include "model/PFTools.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// The codec the report's ": Video: " / ": Audio: " line names (up to the first comma).
std::string ReportCodec(const std::string& infoText, const std::string& kind) {
  // The first match wins, so with several streams of a kind this is the codec of the first one the
  // report names. No match gives an empty string, which is what the caller expects as the codec of
  // a clip without that kind of stream.
  const std::string marker = ": " + kind + ": ";
  const size_t at = infoText.find(marker);
  if (at == std::string::npos) return "";
  const size_t begin = at + marker.size();
  // When neither a comma nor a newline follows, find_first_of returns npos; the count is then huge
  // and substr stops at the end of the text.
  return TPFTools::Trim(infoText.substr(begin, infoText.find_first_of(",\n", begin) - begin));
}

TEST(ProbeFile, TypedFactsAgreeWithTheReportAndTheSeedRuleDecides) {
  struct TCase {
    TTestClip Clip;
    bool Accepted;  // by the seed's rule
  };
  const TCase cases[] = {
      {TTestClip::AviMpeg4Mp3, true}, {TTestClip::Mp4H264Aac, true}, {TTestClip::TsMpeg2Mp2, true},
      {TTestClip::AsfWmv2Wma, true},  {TTestClip::MovH264Aac, true}, {TTestClip::MkvH264Vorbis, false},
      {TTestClip::AudioMp3, false},   {TTestClip::AudioWav, false},
  };
  // Each clip is probed twice: first with AnyDecodable, so that even the refused kinds yield facts
  // to compare, then with the default options to see the rule's own verdict.
  for (const TCase& c : cases) {
    const std::string path = TestMediaPath(c.Clip);
    SCOPED_TRACE(path);
    TProbeOptions options;
    options.AnyDecodable = true;  // every one of these decodes: the facts of each can be compared
    TProbeResult result = ProbeFile(path, options);
    // This has to be an ASSERT, since Item is dereferenced on the next line and is null when a
    // file is not accepted.
    ASSERT_EQ(result.Status, TProbeStatus::Accepted) << result.Message();
    const TBatchItem& item = *result.Item;
    const TProbeFacts& facts = item.Facts;
    EXPECT_EQ(facts.FormatName, item.Info.FormatName);
    EXPECT_EQ(facts.FileSize, static_cast<int64_t>(std::filesystem::file_size(path)));
    EXPECT_EQ(item.Info.FileSizeText, FormatFileSize(facts.FileSize));
    EXPECT_EQ(facts.VideoCodec, ReportCodec(item.Info.InfoText, "Video"));
    EXPECT_EQ(facts.AudioCodec, ReportCodec(item.Info.InfoText, "Audio"));
    // An audio-only clip must leave the size text empty and the picture size at its default, not
    // "0x0".
    EXPECT_EQ(facts.HasVideo() ? std::to_string(facts.Width) + "x" + std::to_string(facts.Height) : "",
              item.Info.SourceSize);
    const TPictureSize picture = facts.HasVideo() ? TPictureSize{facts.Width, facts.Height} : TPictureSize{};
    EXPECT_EQ(item.Info.SourcePicture, picture);
    EXPECT_GT(facts.Duration, 0);
    EXPECT_EQ(item.Info.FilePath, path);
    EXPECT_EQ(item.Info.FileName, std::filesystem::path(path).filename().string());
    EXPECT_EQ(item.HasThumbnail, facts.HasVideo());
    if (facts.HasVideo()) {
      EXPECT_EQ(item.Thumbnail.Width(), facts.Width);
      EXPECT_EQ(item.Thumbnail.Height(), facts.Height);
    }

    TProbeResult seed = ProbeFile(path);
    EXPECT_EQ(seed.Status, c.Accepted ? TProbeStatus::Accepted : TProbeStatus::Refused);
    if (!c.Accepted) {
      EXPECT_EQ(seed.Problem.Kind, TBatchTextKind::NotSupported);
      // The message is the path directly followed by the fixed text, so a change of wording or a
      // separator between them fails here.
      EXPECT_EQ(seed.Message(), path + "不是本产品所支持的输入视频格式,无法添加到列表.");
      EXPECT_EQ(seed.Item, nullptr);
    }
  }
}

TEST(ProbeFile, FilesThatDoNotOpenOrDoNotDecodeAreNotTaken) {
  TScratchFolder folder;
  folder.Write("garbage.avi", std::string(4096, '\x5a'));
  folder.Write("empty.mp4", "");
  // Three ways to fail: bytes that are no media despite the extension, a file of zero length, and
  // a name that was never written. AnyDecodable must not let any of them through.
  for (const std::string& path : {folder.Name("garbage.avi"), folder.Name("empty.mp4"), folder.Name("missing.avi")}) {
    for (bool anyDecodable : {false, true}) {
      TProbeOptions options;
      options.AnyDecodable = anyDecodable;
      const TProbeResult result = ProbeFile(path, options);
      EXPECT_NE(result.Status, TProbeStatus::Accepted) << path;
      EXPECT_FALSE(result.Message().empty()) << path;
      EXPECT_EQ(result.Item, nullptr);
    }
  }
}

// 352x288 with 12:11 pixels is shown 384 wide; the thumbnail keeps the decoded pixels.
TEST(ProbeFile, ThumbnailCarriesTheSourcePixelAspect) {
  TBatchService service;
  TEventLog events(service);
  auto profile = SmallAviProfile();
  profile->VideoChoices[0]->FrameSize.Current = "352x288";
  // A 4:3 display of 352x288 needs pixels of (4 * 288) : (3 * 352) = 1152:1056 = 12:11, and 352 *
  // 12 / 11 gives the 384 expected below.
  profile->VideoChoices[0]->Aspect.Current = "4:3";
  TScratchFolder folder;
  auto source = ProbeAccepted(TestMediaPath(TTestClip::AviMpeg4Mp3));
  ApplyProfileToItem(*source, profile.get());
  ASSERT_EQ(service.Start({source.get()}, {folder.Path(), 1, 0}).Status, TStartStatus::Started);
  // The output can be probed only after the batch has ended, and while the scratch folder that
  // holds it still exists.
  ASSERT_TRUE(WaitUntil([&] { return events.Ended(); }));
  ASSERT_EQ(events.Summary().Finished, 1);

  // The batch has a single item, so the last item event names its output.
  const auto item = ProbeAccepted(events.Items().back().OutputFile);
  ASSERT_TRUE(item->HasThumbnail);
  EXPECT_EQ(item->Facts.SampleAspect, (TSampleAspect{12, 11}));
  EXPECT_EQ(item->Thumbnail.Width(), 352);
  EXPECT_EQ(item->ThumbnailDisplaySize(), (TPictureSize{384, 288}));
  EXPECT_EQ(item->Info.SourcePicture, (TPictureSize{352, 288}));
  EXPECT_EQ(item->Info.SourceAspect, (TSampleAspect{12, 11}));
}

// The file list probes on worker threads; each call stands alone and gives the same facts.
TEST(ProbeFile, ProbesOnSeveralThreadsAtOnce) {
  std::vector<std::string> paths;
  // Three rounds of four clips make twelve probes, so the same file can be open in several of them
  // at once.
  for (int round = 0; round < 3; ++round)
    for (TTestClip clip : {TTestClip::AviMpeg4Mp3, TTestClip::Mp4H264Aac, TTestClip::TsMpeg2Mp2, TTestClip::AudioWav})
      paths.push_back(TestMediaPath(clip));
  std::vector<std::future<TProbeResult>> running;
  for (const std::string& path : paths) {
    // The async policy is needed: with the default one the library may defer a call until get()
    // and run the probes one after another. The path is captured by copy, so no task depends on
    // the loop variable.
    running.push_back(std::async(std::launch::async, [path] {
      TProbeOptions options;
      options.AnyDecodable = true;
      return ProbeFile(path, options);
    }));
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    // A future gives its result once, and index i pairs it with the path it was started for. If an
    // ASSERT leaves early, the remaining futures wait for their threads when destroyed.
    TProbeResult result = running[i].get();
    ASSERT_EQ(result.Status, TProbeStatus::Accepted) << paths[i] << ": " << result.Message();
    EXPECT_EQ(result.Item->Info.FilePath, paths[i]);
    EXPECT_EQ(result.Item->HasThumbnail, result.Item->Facts.HasVideo()) << paths[i];
  }
}

TEST(MakeItemName, SixteenLettersAndThePosition) {
  const std::string first = MakeItemName(7);
  const std::string second = MakeItemName(7);
  ASSERT_EQ(first.size(), 17u);
  EXPECT_EQ(first.back(), '7');
  // The cast matters because isalpha is undefined for negative char values.
  for (size_t i = 0; i < 16; ++i) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(first[i]))) << first;
  // The position is the same in both names, so the difference must come from the letters.
  EXPECT_NE(first, second);
  // A position of two digits makes the name longer (18 characters) and does not take the place of
  // a letter.
  EXPECT_EQ(MakeItemName(12).substr(16), "12");
}

}  // namespace
}  // namespace zephrion::test
