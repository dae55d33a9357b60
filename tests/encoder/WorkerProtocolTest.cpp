// The worker messages: every field of a job and of each event survives the trip, and whatever is cut,
// padded, mistyped or out of range is refused with a text that says what is wrong.
#include <gtest/gtest.h>

#include "encoder/WorkerProtocol.h"
#include "media/FFLog.h"

namespace zephrion::test {
namespace {

// Every field away from its reset value, so a field the codec forgets shows as a difference.
TWorkerJob FullJob() {
  // The result must also be a job that DecodeJob accepts, because the tests below send it
  // unchanged or with one thing spoiled. A new field needs a value here that is both unlike its
  // default and within the decoder's range.
  TWorkerJob job;
  job.LibraryFolder = "/opt/libs/";
  job.LogLevel = llVerbose;
  job.InputName = "/home/u/视频 1.avi";
  TInputOptions input;
  input.FileName = "/home/u/视频 1.avi";
  input.FileFormat = "avi";
  input.StartTime = 1500000;
  input.ProgramId = 3;
  input.ExtOptions = "threads=2\r\nflags=+bitexact";
  job.InputOptions = input;
  TOutputOptions o;
  o.FileName = "/out/a.mp4";
  o.FileExt = ".mp4";
  o.FileFormat = "mp4";
  o.PacketSize = 1;
  o.MuxRate = 2;
  // 0.7 has no exact binary form, so the equality check on the whole job holds only if the float
  // comes back bit for bit.
  o.MuxMaxDelay = 0.7f;
  o.MuxPreload = 0.5f;
  o.AudioCodec = "aac";
  o.AudioPreset = "ap";
  o.AudioDisable = true;
  o.AudioVolume = 300;
  o.AudioChannels = 2;
  o.AudioSampleRate = 44100;
  o.AudioBitrate = 128000;
  o.AudioBitrateTolerance = 4;
  o.AudioLanguage = "eng";
  o.AudioSyncMethod = 1;
  o.AudioTag = "mp4a";
  o.VideoCodec = "libx264";
  o.VideoPreset = "fast";
  o.VideoDisable = true;
  o.FrameRate = "25";
  o.FrameSize = "640x360";
  o.AspectRatio = "16:9";
  o.CropTop = 5;
  o.CropBottom = 6;
  o.CropLeft = 7;
  o.CropRight = 8;
  o.GopSize = 12;
  o.VideoBitrate = 900000;
  o.MaxRate = 9;
  o.MinRate = 10;
  o.BitrateTolerance = 11;
  o.BufSize = 13;
  o.VideoSyncMethod = 2;
  o.VideoTag = "avc1";
  o.VideoFilters = "yadif";
  o.VideoLanguage = "deu";
  o.SubtitleCodec = "mov_text";
  o.SubtitlePreset = "sp";
  o.SubtitleDisable = true;
  o.SubtitleLanguage = "fra";
  o.InputSync = true;
  o.CopyTimestamps = true;
  o.StartTime = 14;
  o.RecordingTime = 15;
  // The values are positional and all differ, so two members swapped in the codec would break the
  // equality.
  o.StreamInfo = {45000.25, 2010, 4, "t", "a", "c", "m", "al", "g"};
  o.Target = 3;
  o.TargetNorm = 2;
  o.TargetDefaultNorm = 2;
  o.AudioHook = true;
  o.VideoInputHook = true;
  o.VideoOutputHook = true;
  o.HookBitsPerPixel = 32;
  o.Join = true;
  o.ExtOptions = "newaudio=\r\nacodec=mp2";
  job.Outputs.push_back({"/out/a.mp4", o});
  // An output without options covers the absent case beside the full one above. The range test
  // relies on this order: it changes the options of output 0 and copies or renames output 1.
  job.Outputs.push_back({"/out/b.avi", std::nullopt});
  job.ThreadCount = 6;
  // Must stay at 100 or more, since the decoder refuses a shorter interval.
  job.ProgressIntervalMs = 250;
  job.Preview = true;
  job.PreviewBitmap = true;
  TWarterMarkEft mark;
  mark.Enabled = true;
  mark.Text = "Zephrion 水印";
  // 12.5 and 80.25 are exact in binary, so they compare equal even if the codec carries them in a
  // narrower type than long double.
  mark.Left = 12.5L;
  mark.Top = 80.25L;
  mark.FontName = "Sans";
  mark.FontSize = 22;
  mark.FontColor = 0x00112233;
  mark.FontStyle = fsItalic | fsUnderline;
  job.Watermark = mark;
  return job;
}

// Gives the text DecodeJob refuses the payload with. Only EWorkerMessage is caught; another
// exception type leaves the helper and fails the calling test.
std::string RefusalOf(const std::vector<uint8_t>& payload) {
  try {
    DecodeJob(payload);
  } catch (const EWorkerMessage& error) {
    return error.what();
  }
  // An accepted payload gives an empty text, in which no expected phrase is found, so a missing
  // refusal fails the caller's check.
  return "";
}

TEST(WorkerProtocol, AJobComesBackAsItWasSent) {
  const TWorkerJob job = FullJob();
  EXPECT_EQ(DecodeJob(EncodeJob(job)), job);
  // The opposite extreme to the full job: only the two names the decoder insists on are set, and
  // the rest keep their defaults.
  TWorkerJob plain;
  plain.InputName = "in.avi";
  plain.Outputs.push_back({"out.avi", std::nullopt});
  EXPECT_EQ(DecodeJob(EncodeJob(plain)), plain);
}

// Cut anywhere, or with anything after its end, a job is refused as a whole.
TEST(WorkerProtocol, ACutOrPaddedJobIsRefused) {
  const std::vector<uint8_t> payload = EncodeJob(FullJob());
  // Runs from the empty payload up to one byte short of the whole. Every length has to read as
  // truncated, including cuts that fall exactly between two fields.
  for (size_t size = 0; size < payload.size(); ++size) {
    const std::string refusal = RefusalOf({payload.begin(), payload.begin() + static_cast<long>(size)});
    ASSERT_NE(refusal.find("The conversion job message is malformed: "), std::string::npos) << size;
    ASSERT_NE(refusal.find("truncated"), std::string::npos) << size << ": " << refusal;
  }
  std::vector<uint8_t> padded = payload;
  padded.push_back(0);
  EXPECT_EQ(RefusalOf(padded), "The conversion job message is malformed: 1 bytes follow its end.");
}

TEST(WorkerProtocol, AJobOutOfRangeIsRefusedWithTheReason) {
  struct TCase {
    const char* Expected;
    // Makes one change to a valid job, which must be the only reason for the refusal.
    std::function<void(TWorkerJob&)> Spoil;
  };
  const TCase cases[] = {
      {"it names no input file", [](TWorkerJob& j) { j.InputName.clear(); }},
      {"it names no output file", [](TWorkerJob& j) { j.Outputs.clear(); }},
      {"21 outputs exceed the 20",
       [](TWorkerJob& j) {
         // FullJob has two outputs; growing them to 21 with copies of a valid one goes just one
         // past the limit, so the count alone is at fault.
         const TWorkerOutput extra = j.Outputs[1];
         j.Outputs.resize(21, extra);
       }},
      {"an output file has no name", [](TWorkerJob& j) { j.Outputs[1].FileName.clear(); }},
      {"HookBitsPerPixel 7 is no picture depth", [](TWorkerJob& j) { j.Outputs[0].Options->HookBitsPerPixel = 7; }},
      {"a file name holds a NUL byte", [](TWorkerJob& j) { j.InputName += std::string(1, '\0') + "x"; }},
      {"LogLevel 9 is out of range", [](TWorkerJob& j) { j.LogLevel = 9; }},
      {"ThreadCount -1 is out of range", [](TWorkerJob& j) { j.ThreadCount = -1; }},
      {"ProgressIntervalMs 50 is below 100", [](TWorkerJob& j) { j.ProgressIntervalMs = 50; }},
  };
  for (const TCase& c : cases) {
    // A fresh job per case keeps one case's damage out of the next. EncodeJob has to write the bad
    // value without objecting, because the refusal is expected from the decoder.
    TWorkerJob job = FullJob();
    c.Spoil(job);
    EXPECT_NE(RefusalOf(EncodeJob(job)).find(c.Expected), std::string::npos) << c.Expected;
  }
  // A flag byte that is neither 0 nor 1 (the input options' presence flag follows the first three fields).
  TWorkerJob plain;
  plain.InputName = "in.avi";
  plain.Outputs.push_back({"out.avi", std::nullopt});
  std::vector<uint8_t> payload = EncodeJob(plain);
  // Four bytes of length for the empty library folder, four for the log level, four of length for
  // the input name and its 6 bytes put the flag at index 18. A field added ahead of it in the
  // message moves this offset.
  const size_t flag = 4 + 0 + 4 + 4 + plain.InputName.size();
  payload[flag] = 2;
  EXPECT_EQ(RefusalOf(payload), "The conversion job message is malformed: input options is neither true nor false.");
}

TEST(WorkerProtocol, AFrameHeaderIsChecked) {
  const std::vector<uint8_t> good = FrameHeader(TWorkerFrameKind::Progress, 40);
  const TFrameHeader decoded = DecodeFrameHeader(good);
  EXPECT_EQ(decoded.Kind, TWorkerFrameKind::Progress);
  EXPECT_EQ(decoded.PayloadSize, 40u);
  struct TCase {
    size_t Offset;
    uint8_t Value;
    const char* Expected;
  };
  // Each case overwrites one byte of the good header. Numbers are stored low byte first, so 0x7F
  // in the last size byte turns 40 into 0x7F000028, far more than a progress message may hold.
  const TCase cases[] = {{0, 'X', "it does not start as a worker message"},
                         {4, 1, "version 1 is not this program's 2"},
                         {6, 99, "kind 99 is unknown"},
                         {11, 0x7F, "exceeds the bound of its kind"}};
  for (const TCase& c : cases) {
    std::vector<uint8_t> header = good;
    header[c.Offset] = c.Value;
    try {
      DecodeFrameHeader(header);
      // Reached only when the header was accepted. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << c.Expected;
    } catch (const EWorkerMessage& error) {
      EXPECT_NE(std::string(error.what()).find(c.Expected), std::string::npos) << error.what();
    }
  }
  // Eight bytes end before the payload size, so the decoder has to check the length before it
  // reads that field.
  EXPECT_THROW(DecodeFrameHeader(std::span(good).first(8)), EWorkerMessage);
}

TEST(WorkerProtocol, EventsComeBackAsTheyWereSent) {
  // The initialisers follow the declaration order of the struct. The leading -1 is not compared
  // below.
  const TProgressInfo progress{-1, 0, 42, 25, 3.5f, 812.5f, 123456, 1680000, 6000000};
  const auto back = std::get<TProgressInfo>(DecodeEvent(TWorkerFrameKind::Progress, EncodeEvent(progress)));
  EXPECT_EQ(back.FrameNumber, 42);
  EXPECT_EQ(back.Fps, 25);
  EXPECT_FLOAT_EQ(back.Quality, 3.5f);
  EXPECT_FLOAT_EQ(back.Bitrate, 812.5f);
  EXPECT_EQ(back.TotalSize, 123456);
  EXPECT_EQ(back.CurrentTime, 1680000);
  EXPECT_EQ(back.TotalDuration, 6000000);
  EXPECT_EQ(back.CurrentInputFile, 0);

  const TTerminateInfo ended{-1, true, false, "", "a.mp4 lasts 1.00 s of 6.00 s"};
  const auto terminate = std::get<TTerminateInfo>(DecodeEvent(TWorkerFrameKind::Terminate, EncodeEvent(ended)));
  EXPECT_TRUE(terminate.Finished);
  EXPECT_FALSE(terminate.Exception);
  EXPECT_EQ(terminate.Note, ended.Note);

  const auto log = std::get<TWorkerLog>(DecodeEvent(TWorkerFrameKind::Log, EncodeEvent(TWorkerLog{llWarning, "行"})));
  EXPECT_EQ(log.Level, llWarning);
  EXPECT_EQ(log.Text, "行");

  // Five pixels of 24 bits make rows of 15 bytes, an odd length that shows up a mix-up between row
  // size and row stride.
  TWorkerPicture picture{7, 280000, Bitmap(5, 3, 24)};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 15; ++x) picture.Picture.ScanLine(y)[x] = static_cast<uint8_t>(y * 15 + x);
  const std::vector<uint8_t> payload = EncodeEvent(picture);
  const auto shown = std::get<TWorkerPicture>(DecodeEvent(TWorkerFrameKind::Picture, payload));
  EXPECT_EQ(shown.FrameNumber, 7);
  EXPECT_EQ(shown.PTS, 280000);
  ASSERT_EQ(shown.Picture.Width(), 5);
  ASSERT_EQ(shown.Picture.Height(), 3);
  // The last byte of the last row: 2 * 15 + 14 = 44. Rows shifted or cut short on the way would
  // put another value here.
  EXPECT_EQ(shown.Picture.ScanLine(2)[14], 44);
  EXPECT_THROW(DecodeEvent(TWorkerFrameKind::Picture, std::span(payload).first(payload.size() - 1)), EWorkerMessage);
  // A job travels to the worker and is no event, so its kind is refused here although the frame
  // kind itself exists.
  EXPECT_THROW(DecodeEvent(TWorkerFrameKind::Job, {}), EWorkerMessage);
  EXPECT_THROW(DecodeEvent(TWorkerFrameKind::Log, EncodeEvent(TWorkerLog{12, "x"})), EWorkerMessage);
}

}  // namespace
}  // namespace zephrion::test
