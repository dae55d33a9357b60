// Building tasks: adding inputs, giving outputs with their option records, and the component's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "encoder/FFEncoder.h"
#include "tests/encoder/EncoderTestSupport.h"

namespace zephrion::test {
namespace {

// Builds tasks on a TFFEncoder and checks what they hold, without starting a conversion. A test
// calls AddTask with the one-second clip, passes the returned index to SetOutputFile with an
// option record, then reads the opened streams, stored records or flags back through Encoder.Task.
// Failures are checked through LastErrMsg straight after the refused call. Googletest makes a new
// fixture for each test, so task indexes start again at 0 and the output names in Scratch belong
// to one test.
class EncoderTask : public ::testing::Test {
 public:
  TFFEncoder Encoder;
  TScratchFolder Scratch;
  std::string Input = ShortClip(1.0);

  // Names both codecs, so a test that starts from this record sees only the effect of the fields
  // it adds. A test about codecs taken from the option text has to leave the codec field empty.
  TOutputOptions Mpeg4Mp2() const {
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.AudioCodec = "mp2";
    return options;
  }

  // The first stream of that kind in output 0 of task 0.
  const TOutputStreamEntry* FirstOfKind(AVMediaType kind) {
    // The entry is taken by reference because its address is returned: the pointer leads into the
    // task's own Streams and is good only while that output exists. Output 0 of task 0 must
    // already be there.
    for (const TOutputStreamEntry& entry : Encoder.Task(0).OutputFile(0).Streams)
      if (entry.Stream->codecpar->codec_type == kind) return &entry;
    return nullptr;
  }
};

TEST_F(EncoderTask, PropertiesStartAtTheirDefaultsAndTheIntervalHasAFloor) {
  EXPECT_EQ(Encoder.Version, "3.5");
  EXPECT_EQ(Encoder.GetProgressInterval(), 500);
  EXPECT_TRUE(Encoder.GetTriggerEventInMainThread());
  EXPECT_FALSE(Encoder.GetPreview());
  EXPECT_FALSE(Encoder.GetPreviewBitmap());
  EXPECT_EQ(Encoder.GetThreadPriority(), tpNormal);
  EXPECT_EQ(Encoder.GetThreadsPerTask(), 0);
  // 50 ms is under the floor and is raised to 100; 250 is above it and is kept as given.
  Encoder.SetProgressInterval(50);
  EXPECT_EQ(Encoder.GetProgressInterval(), 100);
  Encoder.SetProgressInterval(250);
  EXPECT_EQ(Encoder.GetProgressInterval(), 250);
  EXPECT_TRUE(Encoder.LibrariesLoaded());
}

TEST_F(EncoderTask, AddTaskOpensTheInputAndAttachesItsDecoder) {
  TInputOptions options;
  // The first task gets a record with ProgramId -1 and no file name, the second gets no record at
  // all; both have to open the same clip.
  options.ProgramId = -1;
  ASSERT_EQ(Encoder.AddTask(Input, &options), 0) << Encoder.LastErrMsg();
  ASSERT_EQ(Encoder.AddTask(Input), 1) << Encoder.LastErrMsg();
  EXPECT_EQ(Encoder.TaskCount(), 2);
  EXPECT_EQ(Encoder.Task(0).InputRecord(0).FileName, Input);  // an empty name takes the task's file name
  // The task built last keeps its input open and described; the one before waits with its files closed.
  EXPECT_TRUE(Encoder.Task(0).FilesClosed());
  TFFmpeg& task = Encoder.Task(1);
  TFFDecoder* decoder = task.ExistingDecoder(0);
  ASSERT_NE(decoder, nullptr);
  // The decoder works on the very context the task opened and does not own it, so the input has a
  // single owner, the task.
  EXPECT_EQ(decoder->FormatContext(), task.InputFile(0).Context.get());
  EXPECT_FALSE(decoder->OwnsContext());
  EXPECT_EQ(decoder->VideoStreamCount(), 1);
  EXPECT_EQ(decoder->AudioStreamCount(), 1);
  Encoder.RemoveTask(0);
  EXPECT_EQ(Encoder.TaskCount(), 1);
}

TEST_F(EncoderTask, AddTaskFailuresReturnMinusOneWithTheReason) {
  EXPECT_EQ(Encoder.AddTask(Scratch.Name("missing.avi")), -1);
  EXPECT_NE(Encoder.LastErrMsg().find("missing.avi"), std::string::npos) << Encoder.LastErrMsg();
  TInputOptions badOption;
  // "toolong" has 7 characters where a tag needs 4. The file itself is good, so the refusal can
  // only come from the option text.
  badOption.ExtOptions = "vtag=toolong";
  EXPECT_EQ(Encoder.AddTask(Input, &badOption), -1);
  EXPECT_EQ(Encoder.LastErrMsg(), "video tag parameter must be 4 chars");
  // Neither failed call may leave a half-built task behind.
  EXPECT_EQ(Encoder.TaskCount(), 0);
}

TEST_F(EncoderTask, TheTwentyFirstOutputIsRefused) {
  ASSERT_EQ(Encoder.AddTask(Input), 0);
  const TOutputOptions options = Mpeg4Mp2();
  // Fills the task with out0.avi to out19.avi. The loop asserts, so the refusal checked after it
  // is that of output 21 and not of an earlier one.
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(Encoder.SetOutputFile(0, Scratch.Name("out" + std::to_string(i) + ".avi"), &options))
        << i << ": " << Encoder.LastErrMsg();
  EXPECT_FALSE(Encoder.SetOutputFile(0, Scratch.Name("out20.avi"), &options));
  EXPECT_EQ(Encoder.LastErrMsg(), "max output files 20 reached");
  EXPECT_EQ(Encoder.Task(0).OutputFileCount(), 20);
}

TEST_F(EncoderTask, AFailedOpenResetsTheStoredRecord) {
  ASSERT_EQ(Encoder.AddTask(Input), 0);
  TOutputOptions options = Mpeg4Mp2();
  options.FileExt = ".avi";
  // The folder does not exist, so the file can't be opened. FileExt serves as the witness: it was
  // ".avi" in the record passed in and must be empty in the stored one.
  EXPECT_FALSE(Encoder.SetOutputFile(0, Scratch.Name("no/such/folder/out.avi"), &options));
  EXPECT_NE(Encoder.LastErrMsg().find("out.avi"), std::string::npos) << Encoder.LastErrMsg();
  EXPECT_EQ(Encoder.Task(0).OutputRecord(0).FileExt, "");
  EXPECT_EQ(Encoder.Task(0).OutputFileCount(), 0);

  // The same record with a good path now succeeds and is stored at index 0, so the failed attempt
  // used up no place.
  ASSERT_TRUE(Encoder.SetOutputFile(0, Scratch.Name("out.avi"), &options)) << Encoder.LastErrMsg();
  EXPECT_EQ(Encoder.Task(0).OutputRecord(0).FileExt, ".avi");
  EXPECT_EQ(Encoder.Task(0).OutputRecord(0).FileName, Scratch.Name("out.avi"));
}

// The extra audio stream takes the first unused acodec line; the first stream's codec came from that same
// line because the record names none, and the ac3 line is never used.
TEST_F(EncoderTask, ExtraStreamsConsumeTheOptionLinesInOrder) {
  ASSERT_EQ(Encoder.AddTask(Input), 0);
  TOutputOptions options;
  options.VideoCodec = "mpeg4";
  options.ExtOptions = "acodec=mp2\r\nnewaudio=\r\nacodec=ac3";
  ASSERT_TRUE(Encoder.SetOutputFile(0, Scratch.Name("two_audio.mkv"), &options)) << Encoder.LastErrMsg();
  std::vector<std::string> audioCodecs;
  for (const TOutputStreamEntry& entry : Encoder.Task(0).OutputFile(0).Streams)
    if (entry.Stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audioCodecs.push_back(entry.Codec->name);
  // Comparing the whole list checks the number of audio streams as well as their order; a second
  // stream that took the later line would give mp2, ac3.
  EXPECT_EQ(audioCodecs, (std::vector<std::string>{"mp2", "mp2"}));
}

// Record fields are applied after the option text, and the first stream's codec, size and filters come
// from the record before the text.
TEST_F(EncoderTask, RecordFieldsWinOverTheOptionText) {
  // Fill changes a fresh Mpeg4Mp2 record before the output is opened, and Check reads the result
  // through the fixture, which it gets as an argument because the lambdas capture nothing.
  struct TCase {
    const char* Name;
    std::function<void(TOutputOptions&)> Fill;
    std::function<void(EncoderTask&)> Check;
  };
  // Record and text carry different values, so the value found tells which one won: 176 is the
  // record's width, 160 the text's. The cases with only a text value show that the text does work
  // when the record is silent.
  const TCase cases[] = {
      {"audio bitrate", [](TOutputOptions& o) { o.AudioBitrate = 64000, o.ExtOptions = "ab=32000"; },
       [](EncoderTask& t) { EXPECT_EQ(t.FirstOfKind(AVMEDIA_TYPE_AUDIO)->CodecContext->bit_rate, 64000); }},
      {"text bitrate", [](TOutputOptions& o) { o.ExtOptions = "ab=32000"; },
       [](EncoderTask& t) { EXPECT_EQ(t.FirstOfKind(AVMEDIA_TYPE_AUDIO)->CodecContext->bit_rate, 32000); }},
      {"size from text", [](TOutputOptions& o) { o.ExtOptions = "s=160x120"; },
       [](EncoderTask& t) { EXPECT_EQ(t.FirstOfKind(AVMEDIA_TYPE_VIDEO)->CodecContext->width, 160); }},
      {"size from record", [](TOutputOptions& o) { o.FrameSize = "176x144", o.ExtOptions = "s=160x120"; },
       [](EncoderTask& t) { EXPECT_EQ(t.FirstOfKind(AVMEDIA_TYPE_VIDEO)->CodecContext->width, 176); }},
      {"codec from text", [](TOutputOptions& o) { o.VideoCodec.clear(), o.ExtOptions = "vcodec=mjpeg"; },
       [](EncoderTask& t) { EXPECT_STREQ(t.FirstOfKind(AVMEDIA_TYPE_VIDEO)->Codec->name, "mjpeg"); }},
      {"channels", [](TOutputOptions& o) { o.AudioChannels = 1, o.ExtOptions = "ac=2"; },
       [](EncoderTask& t) { EXPECT_EQ(t.FirstOfKind(AVMEDIA_TYPE_AUDIO)->CodecContext->ch_layout.nb_channels, 1); }},
      {"video disabled", [](TOutputOptions& o) { o.VideoDisable = true; },
       [](EncoderTask& t) { EXPECT_EQ(t.FirstOfKind(AVMEDIA_TYPE_VIDEO), nullptr); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case needs its task at index 0, where FirstOfKind looks, so the previous case's task is
    // removed first.
    Encoder.ClearTasks();
    ASSERT_EQ(Encoder.AddTask(Input), 0);
    TOutputOptions options = Mpeg4Mp2();
    c.Fill(options);
    // The case name becomes the file name, so it must be unique in the table and valid in a path.
    ASSERT_TRUE(Encoder.SetOutputFile(0, Scratch.Name(std::string(c.Name) + ".avi"), &options)) << Encoder.LastErrMsg();
    c.Check(*this);
  }
}

TEST_F(EncoderTask, PreviewPropertiesSetTheFlagsOfExistingAndLaterTasks) {
  ASSERT_EQ(Encoder.AddTask(Input), 0);
  EXPECT_EQ(Encoder.Task(0).PreviewFlags(), 0);
  Encoder.SetPreview(true);
  ASSERT_EQ(Encoder.AddTask(Input), 1);
  EXPECT_EQ(Encoder.Task(0).PreviewFlags(), 1);
  EXPECT_EQ(Encoder.Task(1).PreviewFlags(), 1);
  // Preview counts as 1 and the bitmap as 2. Turning preview off must clear only its own bit,
  // which leaves 2 on the two older tasks and on the one added afterwards.
  Encoder.SetPreviewBitmap(true);
  Encoder.SetPreview(false);
  ASSERT_EQ(Encoder.AddTask(Input), 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Encoder.Task(i).PreviewFlags(), 2) << i;
}

TEST_F(EncoderTask, TheHookDepthComesFromTheRecord) {
  ASSERT_EQ(Encoder.AddTask(Input), 0);
  TOutputOptions options = Mpeg4Mp2();
  options.HookBitsPerPixel = 16;
  ASSERT_TRUE(Encoder.SetOutputFile(0, Scratch.Name("deep.avi"), &options)) << Encoder.LastErrMsg();
  EXPECT_EQ(Encoder.Task(0).RgbBitDepth(), 16);
  ASSERT_EQ(Encoder.AddTask(Input), 1);
  // Without a record the depth is 24, and the 16 given to task 0 must not carry over.
  ASSERT_TRUE(Encoder.SetOutputFile(1, Scratch.Name("plain.avi"))) << Encoder.LastErrMsg();
  EXPECT_EQ(Encoder.Task(1).RgbBitDepth(), 24);
}

TEST_F(EncoderTask, CreationTimeAndMetadataReachTheOutput) {
  // A fixed zone with a known bias: local 2010-01-01 12:00 is 17:00 UTC.
  const char* savedZone = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer getenv returned; afterwards
  // savedZone is only compared with null.
  const std::string saved = savedZone != nullptr ? savedZone : "";
  ::setenv("TZ", "EST5", 1);
  ::tzset();
  ASSERT_EQ(Encoder.AddTask(Input), 0);
  TOutputOptions options = Mpeg4Mp2();
  // Days are counted from 1899-12-30: 40179 whole days reach 2010-01-01 and the .5 is noon. EST5
  // lies five hours behind UTC, hence 17:00 in the tag.
  options.StreamInfo.TimeStamp = 40179.5;  // 2010-01-01 12:00 as a day count
  options.StreamInfo.Title = "A title";
  options.StreamInfo.Year = 2010;
  // The result is kept and asserted after the zone is restored, since a failing ASSERT returns at
  // once and would leave EST5 set for later tests.
  const bool opened = Encoder.SetOutputFile(0, Scratch.Name("tagged.mkv"), &options);
  if (savedZone != nullptr)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  ASSERT_TRUE(opened) << Encoder.LastErrMsg();
  AVDictionary* metadata = Encoder.Task(0).OutputFile(0).Context->metadata;
  // "(none)" tells a missing tag from one with an empty value.
  const auto tag = [metadata](const char* key) {
    const AVDictionaryEntry* entry = av::av_dict_get(metadata, key, nullptr, 0);
    return entry != nullptr ? std::string(entry->value) : std::string("(none)");
  };
  EXPECT_EQ(tag("creation_time"), "2010-01-01T17:00:00.000000Z");
  EXPECT_EQ(tag("title"), "A title");
  EXPECT_EQ(tag("year"), "2010");
  // Fields left unset in the record must write no tag at all, not an empty one or a zero.
  EXPECT_EQ(tag("track"), "(none)");
  EXPECT_EQ(tag("author"), "(none)");
}

}  // namespace
}  // namespace zephrion::test
