// Inputs whose streams the probe did not describe fully: a transport stream whose audio appears only after
// the probe (its packets come with a stream number beyond the input's table), and an audio stream without
// channels.
#include <gtest/gtest.h>

#include <cstdint>

#include "media/LibraryHolders.h"
#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

void AppendLittleEndian(std::string& bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// A PCM WAV file of Channels channels at 44100 Hz with DataBytes bytes of silence.
std::string WavFile(int channels, uint32_t dataBytes) {
  std::string bytes = "RIFF";
  AppendLittleEndian(bytes, 36 + dataBytes, 4);
  bytes += "WAVEfmt ";
  AppendLittleEndian(bytes, 16, 4);
  AppendLittleEndian(bytes, 1, 2);  // PCM
  AppendLittleEndian(bytes, channels, 2);
  AppendLittleEndian(bytes, 44100, 4);
  AppendLittleEndian(bytes, 44100 * 2 * channels, 4);
  AppendLittleEndian(bytes, 2 * channels, 2);
  AppendLittleEndian(bytes, 16, 2);
  bytes += "data";
  AppendLittleEndian(bytes, dataBytes, 4);
  bytes.append(dataBytes, '\0');
  return bytes;
}

TEST(RunUnprobedStreams, PacketsOfAStreamAddedAfterTheProbeAreIgnored) {
  // Video alone for longer than the probe looks, then the same program with audio added, then video alone
  // again (the end of the file, where the duration is estimated, shows no audio either): the demuxer
  // creates the audio stream only when it meets the new program table, in the middle of the run.
  TClipSpec first;
  first.FileName = "late_stream_video_10s.ts";
  first.VideoCodec = "mpeg2video";
  first.Width = 160;
  first.Height = 120;
  first.Seconds = 10.0;
  TClipSpec second = first;
  second.FileName = "late_stream_video_audio.ts";
  second.AudioCodec = "mp2";
  second.Seconds = 1.0;
  TScratchFolder folder;
  const std::string video = ReadBytes(GenerateClip(first));
  folder.Write("late.ts", video + ReadBytes(GenerateClip(second)) + video);
  const int64_t inputFrames = ProbeStream(folder.Name("late.ts"), AVMEDIA_TYPE_VIDEO).Frames;
  ASSERT_EQ(inputFrames, 525);

  {
    // What the run meets: one stream after the probe, audio packets with stream number 1 later on.
    TPreparedJob reader;
    ASSERT_TRUE(reader.OpenInputFile(folder.Name("late.ts"))) << reader.GetLastError();
    ASSERT_EQ(reader.InputFile(0).Streams.size(), 1u);
    AVFormatContext* context = reader.InputFile(0).Context.get();
    TPacketPtr packet(av::av_packet_alloc());
    int lateAudioPackets = 0;
    while (av::av_read_frame(context, packet.get()) >= 0) {
      if (packet->stream_index == 1) ++lateAudioPackets;
      av::av_packet_unref(packet.get());
    }
    EXPECT_EQ(context->nb_streams, 2u);
    EXPECT_GT(lateAudioPackets, 10);
  }

  for (const bool dumpPackets : {false, true}) {
    SCOPED_TRACE(dumpPackets ? "with packet dump" : "without packet dump");
    TPreparedJob job;
    const std::string output = folder.Name(dumpPackets ? "dumped.avi" : "late.avi");
    Configure(job, {{"i", folder.Name("late.ts")}, {"vcodec", "mpeg4"}, {"o", output}});
    if (dumpPackets) job.SetOption("dump", "");
    const TRunOutcome outcome = RunInline(job);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    const TProbedFile probed = ProbeFile(output);
    ASSERT_EQ(probed.Streams.size(), 1u);
    EXPECT_EQ(probed.Streams[0].Kind, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(probed.Streams[0].Frames, inputFrames);
    EXPECT_EQ(probed.Streams[0].DecodeErrors, 0);
  }
}

TEST(RunUnprobedStreams, AudioWithoutChannelsIsRefusedNamingTheStream) {
  TScratchFolder folder;
  folder.Write("nochannels.wav", WavFile(0, 44100));
  folder.Write("stereo.wav", WavFile(2, 44100 * 4));

  // The header opens (the library keeps the stream with 0 channels); the run refuses the stream.
  const TRunOutcome refused = Convert({{"i", folder.Name("nochannels.wav")}, {"o", folder.Name("nochannels.mp3")}});
  EXPECT_FALSE(refused.FinishedOk);
  EXPECT_TRUE(refused.ErrorFlag);
  EXPECT_EQ(refused.ErrorMessage, "Invalid audio channels (0) for input stream #0.0");

  // The same header with channels converts.
  const TRunOutcome converted = Convert({{"i", folder.Name("stereo.wav")}, {"o", folder.Name("stereo.mp3")}});
  EXPECT_TRUE(converted.FinishedOk) << converted.ErrorMessage;
  EXPECT_EQ(ProbeStream(folder.Name("stereo.mp3"), AVMEDIA_TYPE_AUDIO).Channels, 2);
}

}  // namespace
}  // namespace zephrion::test
