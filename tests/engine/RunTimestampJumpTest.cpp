// Damaged timestamps: files whose video times jump far forwards or backwards convert in bounded time to an
// output about as long as the input, with one line naming the jump; the undamaged file converts as before.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ConvertThread.h"
#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"
#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/DamagedMedia.h"
#include "tests/support/TestMedia.h"
#include "tests/support/WaitUntil.h"

namespace zephrion::test {
namespace {

constexpr int64_t kJumpUs = 1000000LL * 1000000;  // eleven and a half days
constexpr double kClipSeconds = 2.0;              // the generated clips' length

// Copies Source into Target with the video packets from the 26th on shifted by Shift (us): a jump that
// stays. Muxers refuse times that go back, so this is the forward jump.
void WriteShifted(const std::string& source, const std::string& target, int64_t shift) {
  AVFormatContext* opened = nullptr;
  ASSERT_GE(OpenInputFormat(&opened, source, nullptr, nullptr), 0);
  TFormatInputPtr input(opened);
  ASSERT_GE(av::avformat_find_stream_info(opened, nullptr), 0);
  AVFormatContext* made = nullptr;
  ASSERT_GE(av::avformat_alloc_output_context2(&made, nullptr, nullptr, target.c_str()), 0);
  TFormatOutputPtr output(made);
  int video = -1;
  for (unsigned i = 0; i < opened->nb_streams; ++i) {
    AVStream* stream = av::avformat_new_stream(made, nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(av::avcodec_parameters_copy(stream->codecpar, opened->streams[i]->codecpar), 0);
    stream->codecpar->codec_tag = 0;
    stream->time_base = opened->streams[i]->time_base;
    if (opened->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) video = static_cast<int>(i);
  }
  ASSERT_GE(video, 0);
  ASSERT_GE(OpenOutputIO(made, target), 0);
  ASSERT_GE(av::avformat_write_header(made, nullptr), 0);
  const TPacketPtr packet(av::av_packet_alloc());
  int videoPackets = 0;
  while (av::av_read_frame(opened, packet.get()) >= 0) {
    const AVRational from = opened->streams[packet->stream_index]->time_base;
    if (packet->stream_index == video && ++videoPackets > 25) {
      const int64_t step = av::av_rescale_q(shift, AV_TIME_BASE_Q, from);
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += step;
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += step;
    }
    av::av_packet_rescale_ts(packet.get(), from, made->streams[packet->stream_index]->time_base);
    ASSERT_GE(av::av_interleaved_write_frame(made, packet.get()), 0);
  }
  ASSERT_GE(av::av_write_trailer(made), 0);
}

// MPEG-TS: the decoding and presentation times of one video PES header in the middle moved by Shift
// (90 kHz units, either way); the packets after it keep their times.
std::string JumpOnePesHeader(std::string bytes, int64_t shift) {
  int videoHeaders = 0;
  for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
    auto* p = reinterpret_cast<unsigned char*>(&bytes[at]);
    if (p[0] != 0x47 || !(p[1] & 0x40)) continue;  // not the start of a payload
    size_t pes = 4;
    if (p[3] & 0x20) pes += 1 + p[4];  // adaptation field
    if (pes + 19 > 188 || p[pes] != 0 || p[pes + 1] != 0 || p[pes + 2] != 1 || (p[pes + 3] & 0xf0) != 0xe0) continue;
    if (++videoHeaders != 25) continue;
    const int flags = p[pes + 7] >> 6;
    for (int field = 0; field < (flags == 3 ? 2 : flags == 2 ? 1 : 0); ++field) {
      unsigned char* t = p + pes + 9 + 5 * field;
      int64_t value =
          (static_cast<int64_t>(t[0] >> 1 & 7) << 30) | (t[1] << 22) | ((t[2] >> 1) << 15) | (t[3] << 7) | (t[4] >> 1);
      value = (value + shift) & ((1LL << 33) - 1);
      t[0] = static_cast<unsigned char>((t[0] & 0xf1) | ((value >> 29) & 0x0e));
      t[1] = static_cast<unsigned char>(value >> 22);
      t[2] = static_cast<unsigned char>(((value >> 14) & 0xfe) | 1);
      t[3] = static_cast<unsigned char>(value >> 7);
      t[4] = static_cast<unsigned char>(((value << 1) & 0xfe) | 1);
    }
    return bytes;
  }
  ADD_FAILURE() << "no 25th video PES header";
  return bytes;
}

// MP4 and MOV: one entry in the middle of the video track's composition offsets set to Offset (track time
// units): one picture's presentation time jumps away and the next one's is back.
std::string JumpOneCompositionOffset(std::string bytes, int32_t offset) {
  const size_t box = bytes.find("ctts");
  if (box == std::string::npos || box + 12 > bytes.size()) {
    ADD_FAILURE() << "no composition offsets";
    return bytes;
  }
  auto* p = reinterpret_cast<unsigned char*>(&bytes[box + 8]);
  const uint32_t entries = p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
  const size_t entry = box + 12 + 8 * (entries / 2) + 4;
  if (entries < 4 || entry + 4 > bytes.size()) {
    ADD_FAILURE() << "too few composition offsets";
    return bytes;
  }
  for (int i = 0; i < 4; ++i) bytes[entry + i] = static_cast<char>(static_cast<uint32_t>(offset) >> (24 - 8 * i));
  return bytes;
}

// ASF: the play and send durations of the file properties taken from Original, as they were before the
// damage (the muxer measured them over the damaged time).
std::string WithDurationsOf(std::string bytes, const std::string& original) {
  static const unsigned char kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                    0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  const std::string guid(reinterpret_cast<const char*>(kFileProperties), 16);
  const size_t at = bytes.find(guid);
  const size_t from = original.find(guid);
  if (at == std::string::npos || from == std::string::npos || at + 80 > bytes.size()) {
    ADD_FAILURE() << "no file properties";
    return bytes;
  }
  bytes.replace(at + 64, 16, original, from + 64, 16);
  return bytes;
}

// MP4 and MOV: the video track's time scale (Divisor: cut to a part of it) or the duration of its samples
// (Duration: set to it), in its media header or time-to-sample table. The video track comes first.
std::string WithVideoTrackTimes(std::string bytes, uint32_t divisor, uint32_t duration) {
  const size_t header = bytes.find("mdhd");
  const size_t handler = bytes.find("hdlr", header);
  const size_t samples = bytes.find("stts", header);
  if (header == std::string::npos || handler == std::string::npos || samples == std::string::npos ||
      bytes.compare(handler + 12, 4, "vide") != 0) {
    ADD_FAILURE() << "no video track header";
    return bytes;
  }
  const auto field = [&](size_t at) -> uint32_t {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  const auto set = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
  };
  // Version 0 has 32-bit creation and modification times before the scale, version 1 64-bit ones.
  const size_t scale = header + (bytes[header + 4] == 0 ? 16 : 24);
  if (divisor > 1) set(scale, field(scale) / divisor);
  if (duration > 0) set(samples + 16, duration);  // the first entry's sample duration
  return bytes;
}

// AVI: the audio stream header's time scale with its second byte changed, as a flipped byte does (32
// becomes 56352): every MP3 frame of 26 ms claims 46 s, and the audio (and with it the file) an hour.
std::string WithDamagedAudioScale(std::string bytes) {
  for (size_t at = bytes.find("strh"); at != std::string::npos; at = bytes.find("strh", at + 4))
    if (at + 32 <= bytes.size() && bytes.compare(at + 8, 4, "auds") == 0) {
      bytes[at + 29] = static_cast<char>(0xdc);
      return bytes;
    }
  ADD_FAILURE() << "no audio stream header";
  return bytes;
}

struct TBoundedRun {
  bool Ended = false;
  TRunOutcome Outcome;
};

// Runs the job on its own thread and stops it when it is not over after Limit.
TBoundedRun RunWithin(TCustomFFmpeg& job, std::chrono::seconds limit) {
  TBoundedRun run;
  TConvertThread* worker = job.Start(true);
  if (worker == nullptr) return run;
  worker->Resume();
  run.Ended = WaitUntil([&] { return job.Terminated(); }, limit);
  job.Stop(true);
  run.Outcome = {job.FinishedOk(), job.ErrorFlag(), job.ErrorMessage(), job.Terminated()};
  return run;
}

TEST(RunTimestampJump, DamagedTimesConvertInBoundedTimeToAnOutputAsLongAsTheInput) {
  TScratchFolder folder;
  struct TCase {
    std::string Name;
    TTestClip Clip;
    // 0: the undamaged file, 1: shifted forwards for good, 2: one TS header, 3: one MP4/MOV offset, 4: ASF
    // shifted forwards for good with the declared duration of the undamaged file
    int Kind;
    int64_t Shift;
  };
  const TCase cases[] = {
      {"undamaged.mp4", TTestClip::Mp4H264Aac, 0, 0},
      {"forward.ts", TTestClip::TsMpeg2Mp2, 1, kJumpUs},
      {"forward.wmv", TTestClip::AsfWmv2Wma, 4, kJumpUs / 10},
      // Eight seconds are within what a two-second file may jump: no repair, but no more than a second of
      // duplicated pictures either.
      {"forward-8s.wmv", TTestClip::AsfWmv2Wma, 4, 8000000},
      {"forward-once.ts", TTestClip::TsMpeg2Mp2, 2, 90000LL * 3600 * 24},
      {"backward-once.ts", TTestClip::TsMpeg2Mp2, 2, -90000LL * 3600 * 24},
      {"forward-picture.mp4", TTestClip::Mp4H264Aac, 3, 1 << 27},
      {"backward-picture.mp4", TTestClip::Mp4H264Aac, 3, -(1 << 27)},
      {"forward-picture.mov", TTestClip::MovH264Aac, 3, 1 << 27},
      {"backward-picture.mov", TTestClip::MovH264Aac, 3, -(1 << 27)},
  };
  // AVI stores no times of its own (a picture's time is its number), so its damage is lost pictures, which
  // the damaged-file sweep covers; ASF times cannot lie far before a two-second run (they are unsigned).
  // A jump that stays in MP4 or MOV makes the declared duration include it.
  double undamagedEnd = 0;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::string source = TestMediaPath(test.Clip);
    const std::string input = folder.Name(test.Name);
    switch (test.Kind) {
      case 1:
        WriteShifted(source, input, test.Shift);
        break;
      case 4:
        WriteShifted(source, input, test.Shift);
        folder.Write(test.Name, WithDurationsOf(ReadBytes(input), ReadBytes(source)));
        break;
      case 2:
        folder.Write(test.Name, JumpOnePesHeader(ReadBytes(source), test.Shift));
        break;
      case 3:
        folder.Write(test.Name, JumpOneCompositionOffset(ReadBytes(source), static_cast<int32_t>(test.Shift)));
        break;
      default:
        folder.Write(test.Name, ReadBytes(source));
    }
    if (::testing::Test::HasFatalFailure()) return;
    // A constant-rate output: every missing picture would be a duplicate.
    const std::string output = folder.Name(test.Name + ".avi");
    TPreparedJob job;
    Configure(job, {{"i", input}, {"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"vsync", "1"}, {"o", output}});
    TLogCapture::Clear();
    const TBoundedRun run = RunWithin(job, std::chrono::seconds(120));
    ASSERT_TRUE(run.Ended) << "still converting after two minutes";
    EXPECT_TRUE(run.Outcome.FinishedOk) << run.Outcome.ErrorMessage;
    int jumpLines = 0;
    for (const std::string& line : TLogCapture::Lines())
      if (line.find("jumps from") != std::string::npos) ++jumpLines;
    // One line per stream at most: a transport stream moves all its streams with the one that jumped.
    if (test.Kind == 0 || test.Shift == 8000000) {
      EXPECT_EQ(jumpLines, 0);
    } else {
      EXPECT_GE(jumpLines, 1);
      EXPECT_LE(jumpLines, 2);
    }
    const TProbedFile probed = ProbeFile(output);
    const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
    const TProbedStream* audio = probed.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video != nullptr && audio != nullptr);
    EXPECT_NEAR(video->End, kClipSeconds, 1.0);
    EXPECT_LE(video->End, kClipSeconds + 1.05);
    EXPECT_NEAR(audio->End, kClipSeconds, 1.0);
    EXPECT_LT(ReadBytes(output).size(), 4u << 20);
    if (test.Kind == 0) undamagedEnd = video->End;
  }
  // The undamaged file keeps its exact length.
  EXPECT_NEAR(undamagedEnd, kClipSeconds, 0.05);
}

// Times far beyond the file's content leave no gap to fill: the sound of a damaged AVI audio time scale is
// not spread over an hour of silence, in an output that fills gaps with silence (MP3) or beside pictures
// (AVI); the output lasts what the content does, and the result says the input is damaged, also for an
// output that stores no times (MP3), whose length alone says nothing. The undamaged file gets no note.
TEST(RunTimestampJump, TimesFarBeyondTheContentAreNotFilled) {
  TScratchFolder folder;
  folder.Write("scale.avi", WithDamagedAudioScale(ReadBytes(TestMediaPath(TTestClip::AviMpeg4Mp3))));
  folder.Write("undamaged.avi", ReadBytes(TestMediaPath(TTestClip::AviMpeg4Mp3)));
  if (::testing::Test::HasFatalFailure()) return;
  const struct {
    const char* Input;
    const char* Output;
    std::vector<TArg> Codecs;
    const char* Note;  // how the note goes on after the output's name, or "" for none
  } cases[] = {
      {"scale.avi", "scale.mp3", {{"acodec", "libmp3lame"}}, " s, and the times of stream #0.1 ran past"},
      {"scale.avi", "scale.avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}}, " s of "},
      {"undamaged.avi", "undamaged.mp3", {{"acodec", "libmp3lame"}}, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Output);
    const std::string output = folder.Name(std::string("out-") + test.Output);
    std::vector<TArg> args{{"i", folder.Name(test.Input)}};
    args.insert(args.end(), test.Codecs.begin(), test.Codecs.end());
    args.push_back({"o", output});
    TPreparedJob job;
    Configure(job, args);
    const TBoundedRun run = RunWithin(job, std::chrono::seconds(120));
    ASSERT_TRUE(run.Ended) << "still converting after two minutes";
    EXPECT_TRUE(run.Outcome.FinishedOk) << run.Outcome.ErrorMessage;
    EXPECT_LT(ReadBytes(output).size(), 1u << 20);
    const TProbedFile probed = ProbeFile(output);
    const TProbedStream* audio = probed.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(audio, nullptr);
    EXPECT_NEAR(audio->End, kClipSeconds, 0.5);
    const std::string note = job.ResultNote();
    if (*test.Note == 0) {
      EXPECT_EQ(note, "");
      continue;
    }
    EXPECT_EQ(note.rfind(output + " lasts ", 0), 0u) << note;
    EXPECT_NE(note.find(test.Note), std::string::npos) << note;
    EXPECT_NE(note.find("; the input is damaged"), std::string::npos) << note;
  }
}

// A video track whose times run far beyond the input's length (a time scale cut to 1/512 of itself, or a
// duration of hours for each picture): the output's video claims that much, and the result says the input
// is damaged; the undamaged file gets no note.
TEST(RunTimestampJump, StreamTimesFarBeyondTheInputGetTheDamageNote) {
  const struct {
    const char* Name;
    TTestClip Clip;
    uint32_t Divisor;
    uint32_t Duration;
    const char* VideoCodec = "mpeg4";
  } cases[] = {
      {"undamaged.mp4", TTestClip::Mp4H264Aac, 1, 0},
      {"cut-time-scale.mp4", TTestClip::Mp4H264Aac, 512, 0},
      {"cut-time-scale.mov", TTestClip::MovH264Aac, 512, 0},
      {"hour-long-pictures.mov", TTestClip::MovH264Aac, 1, 12800 * 3600},
      {"hour-long-pictures-copied.mov", TTestClip::MovH264Aac, 1, 12800 * 3600, "copy"},
  };
  TScratchFolder folder;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    folder.Write(test.Name, WithVideoTrackTimes(ReadBytes(TestMediaPath(test.Clip)), test.Divisor, test.Duration));
    const std::string output = folder.Name(std::string(test.Name) + ".mp4");
    TPreparedJob job;
    Configure(job, {{"i", folder.Name(test.Name)}, {"vcodec", test.VideoCodec}, {"acodec", "aac"}, {"o", output}});
    const TRunOutcome outcome = RunInline(job);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    const std::string note = job.ResultNote();
    if (test.Divisor == 1 && test.Duration == 0) {
      EXPECT_EQ(note, "");
      continue;
    }
    EXPECT_EQ(note.rfind(output + " lasts ", 0), 0u) << note;
    EXPECT_NE(note.find(" s of 2.00 s; the input is damaged"), std::string::npos) << note;
  }
}

// A transport stream whose damaged times were repaired by moving the input's offset on: the gap that left
// was filled with repeated pictures up to almost three times the input's length, and the result says the
// input is damaged. (1 % of the bytes of a 6 s clip changed with seed 3007 shows it with this generator and
// these libraries.)
TEST(RunTimestampJump, RepairedTimesThatStretchTheOutputGetTheDamageNote) {
  TClipSpec spec = ClipSpec(TTestClip::TsMpeg2Mp2);
  spec.FileName = "ts_mpeg2_mp2_6000ms.ts";
  spec.Seconds = 6;
  TScratchFolder folder;
  folder.Write("damaged.ts", Damage(ReadBytes(GenerateClip(spec)), TDamageKind::ManyFlips, 3007).Bytes);
  const std::string output = folder.Name("damaged.avi");
  TPreparedJob job;
  Configure(job, {{"i", folder.Name("damaged.ts")}, {"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"o", output}});
  const TRunOutcome outcome = RunInline(job);
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  const double seconds = ProbeStream(output, AVMEDIA_TYPE_VIDEO).End;
  const std::string note = job.ResultNote();
  if (seconds < 2 * 6.0 + 1) GTEST_SKIP() << "this damage no longer stretches the output: " << seconds << " s";
  EXPECT_EQ(note.rfind(output + " lasts ", 0), 0u) << note;
  EXPECT_NE(note.find(" s of 6.01 s; the input is damaged"), std::string::npos) << note;
}

}  // namespace
}  // namespace zephrion::test
