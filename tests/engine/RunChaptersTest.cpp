// Chapters of the inputs reach every output, shifted by the start time and cut at the recording time.
#include <gtest/gtest.h>

#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// Times are whole milliseconds, so chapters from containers with different time bases compare
// directly. The defaulted equality is exact, with no tolerance for rounding.
struct TChapter {
  int64_t StartMs;
  int64_t EndMs;
  std::string Title;
  bool operator==(const TChapter&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TChapter& chapter) {
  return out << chapter.Title << " " << chapter.StartMs << "-" << chapter.EndMs;
}

std::vector<TChapter> ChaptersOf(const std::string& fileName) {
  TPreparedJob reader;
  EXPECT_TRUE(reader.OpenInputFile(fileName)) << reader.GetLastError();
  std::vector<TChapter> chapters;
  // EXPECT_TRUE records a failure but does not leave the function, so a failed open gets here and
  // must return before InputFile(0) is used.
  if (reader.InputFileCount() == 0) return chapters;
  const AVFormatContext* context = reader.InputFile(0).Context.get();
  for (unsigned c = 0; c < context->nb_chapters; ++c) {
    const AVChapter* chapter = context->chapters[c];
    const AVDictionaryEntry* title = av::av_dict_get(chapter->metadata, "title", nullptr, 0);
    // For example, a start of 500000000 in a 1/1000000000 time base becomes 500. A chapter without
    // a title gets an empty string.
    chapters.push_back({av::av_rescale_q(chapter->start, chapter->time_base, AVRational{1, 1000}),
                        av::av_rescale_q(chapter->end, chapter->time_base, AVRational{1, 1000}),
                        title != nullptr ? title->value : ""});
  }
  return chapters;
}

TEST(RunChapters, ChaptersAreCopiedShiftedAndCut) {
  TScratchFolder folder;
  // The chapters come from a metadata file read as a second input.
  folder.Write("chapters.txt",
               ";FFMETADATA1\n"
               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n");
  const std::string clip = TestMediaPath(TTestClip::Mp4H264Aac);
  struct TCase {
    const char* Name;
    std::vector<TArg> Limits;
    std::vector<TChapter> Expected;
  };
  // With a start of 1.5 s, One ends at 1000 and is dropped, while Two (1000-2000) shifts to
  // -500-500 and is clamped to 0-500. With a length of 0.5 s, One is cut at 500 and Two, which
  // starts at 1000, is dropped.
  const TCase cases[] = {
      {"whole", {}, {{0, 1000, "One"}, {1000, 2000, "Two"}}},
      {"start time", {{"ss", "1.5"}}, {{0, 500, "Two"}}},
      {"recording time", {{"t", "0.5"}}, {{0, 500, "One"}}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::string output = folder.Name(std::string(test.Name) + ".mkv");
    std::vector<TArg> args = {{"i", clip}, {"f", "ffmetadata"}, {"i", folder.Name("chapters.txt")}};
    // The limits follow both inputs and precede the output name, so they act on the output and not
    // on the reading of an input.
    args.insert(args.end(), test.Limits.begin(), test.Limits.end());
    args.insert(args.end(), {{"vcodec", "mpeg4"}, {"acodec", "copy"}, {"o", output}});
    const TRunOutcome outcome = Convert(args);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    EXPECT_EQ(ChaptersOf(output), test.Expected);
  }
}

}  // namespace
}  // namespace zephrion::test
