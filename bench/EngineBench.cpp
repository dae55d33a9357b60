// Cost of a conversion through the engine against a plain decode -> (scale/resample) -> encode -> mux loop
// on the same libraries, codecs, sizes, bit rates and thread counts, for a 20 s 1280x720 25 fps H.264/AAC
// source: (a) MPEG-4 Part 2 + MP3 in AVI on one thread, (b) H.264 (libx264, preset medium) + AAC in MP4
// with the codecs' own thread count. Each conversion runs in a fresh process of this program, so CPU time
// and peak memory are the conversion's alone. Engine and loop runs alternate; the time ratios compare the
// fastest run of each (the medians are printed too), the memory ratio the median peaks.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSetup.h"
#include "engine/FFmpeg.h"
#include "media/FFLoad.h"
#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion {
namespace {

// Compares two transcoding paths by running each conversion as a child process and reading what
// the kernel accounts to that child. Main makes the clip and calls Measure, which starts this
// program again with --child; the new process enters Main, branches to Child and converts once
// through ThroughEngine or TPlainLoop. Only the exit status and the resource usage come back, so a
// failed conversion has to end in a non-zero exit code. The parent keeps its figures in arrays
// indexed by path, 0 for the engine and 1 for the loop, and judges the ratios per case.
constexpr int kRounds = 7;
// Applies to the CPU ratio and to the wall ratio alike: against a loop run of 2.00 s the engine
// may take about 2.10 s.
constexpr double kTimeLimit = 1.05;
constexpr double kMemoryLimit = 1.1;

// Name travels on the child's command line and is looked up in kCases again, so it must be unique
// there. Extension ends the output file's name, from which the loop's muxer is guessed.
struct TCase {
  const char* Name;
  const char* Extension;
  const char* VideoCodec;
  const char* AudioCodec;
  // Given to the engine job and to each decoder and encoder of the loop, so both sides get the
  // same setting; 0 leaves the number to the codecs.
  int Threads;
};

const TCase kCases[] = {
    {"a", "avi", "mpeg4", "libmp3lame", 1},
    {"b", "mp4", "libx264", "aac", 0},
};
constexpr int64_t kVideoBitRate = 2000000;
constexpr int64_t kAudioBitRate = 128000;

void Check(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(what);
}

// Codec and bit rate options are set before OpenOutputFile so that they are in place when the
// output is opened. FinishedOk is read as soon as Start returns, which relies on Start(false)
// having run the whole job by then.
void ThroughEngine(const TCase& test, const std::string& input, const std::string& output) {
  TCustomFFmpeg job;
  job.ResetOptions();
  job.SetThreadCount(test.Threads);
  Check(job.OpenInputFile(input), "engine input");
  job.SetOption("vcodec", test.VideoCodec);
  job.SetOption("b", std::to_string(kVideoBitRate));
  job.SetOption("acodec", test.AudioCodec);
  job.SetOption("ab", std::to_string(kAudioBitRate));
  Check(job.OpenOutputFile(output, false) >= 1, "engine output");
  job.Start(false);
  Check(job.FinishedOk(), "engine run");
}

// The plain loop: one decoder and one encoder per stream, a scaler or resampler only when the formats
// differ, an audio FIFO for whole encoder frames, the interleaved writer.
class TPlainLoop {
 public:
  // The order matters: the encoders copy size, formats and sample rate from the opened decoders,
  // and both output streams must exist before the header is written. Any failed step throws, and
  // the holders filled so far release what they own.
  TPlainLoop(const TCase& test, const std::string& input, const std::string& output) : Test(test) {
    AVFormatContext* opened = nullptr;
    Check(OpenInputFormat(&opened, input, nullptr, nullptr) >= 0, "loop input");
    Input.reset(opened);
    Check(av::avformat_find_stream_info(opened, nullptr) >= 0, "probe");
    AVFormatContext* muxer = nullptr;
    av::avformat_alloc_output_context2(&muxer, nullptr, nullptr, output.c_str());
    Check(muxer != nullptr, "muxer");
    Output.reset(muxer);
    // Takes the first stream of each kind and ignores the rest: for video, audio, audio the
    // indexes become 0 and 1, and stream 2 is dropped in Run.
    for (unsigned i = 0; i < opened->nb_streams; ++i) {
      const AVMediaType kind = opened->streams[i]->codecpar->codec_type;
      if (kind == AVMEDIA_TYPE_VIDEO && VideoIn < 0) VideoIn = static_cast<int>(i);
      if (kind == AVMEDIA_TYPE_AUDIO && AudioIn < 0) AudioIn = static_cast<int>(i);
    }
    Check(VideoIn >= 0 && AudioIn >= 0, "streams");
    OpenDecoder(VideoIn, VideoDecoder);
    OpenDecoder(AudioIn, AudioDecoder);
    OpenVideoEncoder();
    OpenAudioEncoder();
    Check(OpenOutputIO(muxer, output) >= 0, "output file");
    Check(av::avformat_write_header(muxer, nullptr) >= 0, "header");
  }

  void Run() {
    const TPacketPtr packet(av::av_packet_alloc());
    while (av::av_read_frame(Input.get(), packet.get()) >= 0) {
      if (packet->stream_index == VideoIn) Decode(VideoDecoder.get(), packet.get(), true);
      if (packet->stream_index == AudioIn) Decode(AudioDecoder.get(), packet.get(), false);
      av::av_packet_unref(packet.get());
    }
    // A null packet makes a decoder hand out the frames it still holds. This has to come before
    // the encoders are flushed, because an encoder takes no more frames after its own null frame;
    // the trailer follows once all packets are written.
    Decode(VideoDecoder.get(), nullptr, true);
    Decode(AudioDecoder.get(), nullptr, false);
    FlushAudio();
    Encode(VideoEncoder.get(), nullptr, VideoOut);
    Check(av::av_write_trailer(Output.get()) >= 0, "trailer");
  }

 private:
  void OpenDecoder(int index, TCodecContextPtr& decoder) {
    const AVStream* stream = Input->streams[index];
    const AVCodec* codec = av::avcodec_find_decoder(stream->codecpar->codec_id);
    decoder.reset(av::avcodec_alloc_context3(codec));
    av::avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    decoder->pkt_timebase = stream->time_base;
    // Must be set before avcodec_open2, which sets up the codec's threads.
    decoder->thread_count = Test.Threads;
    Check(av::avcodec_open2(decoder.get(), codec, nullptr) >= 0, "decoder");
  }

  void OpenVideoEncoder() {
    const AVCodec* codec = av::avcodec_find_encoder_by_name(Test.VideoCodec);
    VideoEncoder.reset(av::avcodec_alloc_context3(codec));
    AVCodecContext* enc = VideoEncoder.get();
    const AVRational rate = Input->streams[VideoIn]->r_frame_rate;
    enc->width = VideoDecoder->width;
    enc->height = VideoDecoder->height;
    // Takes the encoder's first listed format, or the decoder's when there is no list. If the
    // result differs from the decoder's format, the scaler below converts it at unchanged size.
    enc->pix_fmt = codec->pix_fmts != nullptr ? codec->pix_fmts[0] : VideoDecoder->pix_fmt;
    enc->sample_aspect_ratio = VideoDecoder->sample_aspect_ratio;
    // The time base is the inverse of the frame rate, so one tick is one picture: 25/1 gives 1/25.
    // EncodeVideo relies on this when it numbers pictures 0, 1, 2.
    enc->time_base = AVRational{rate.den, rate.num};
    enc->framerate = rate;
    enc->bit_rate = kVideoBitRate;
    enc->thread_count = Test.Threads;
    // Containers such as MP4 keep the codec's setup data in the file header. The flag must be set
    // before the encoder opens, so that the data is ready when AddStream copies the parameters.
    if (Output->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(av::avcodec_open2(enc, codec, nullptr) >= 0, "video encoder");
    if (enc->pix_fmt != VideoDecoder->pix_fmt) {
      Scaler.reset(av::sws_getContext(enc->width, enc->height, VideoDecoder->pix_fmt, enc->width, enc->height,
                                      enc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
      Scaled.reset(av::av_frame_alloc());
      Scaled->width = enc->width;
      Scaled->height = enc->height;
      Scaled->format = enc->pix_fmt;
      Check(av::av_frame_get_buffer(Scaled.get(), 0) >= 0, "picture");
    }
    VideoOut = AddStream(enc);
  }

  void OpenAudioEncoder() {
    const AVCodec* codec = av::avcodec_find_encoder_by_name(Test.AudioCodec);
    AudioEncoder.reset(av::avcodec_alloc_context3(codec));
    AVCodecContext* enc = AudioEncoder.get();
    enc->sample_rate = AudioDecoder->sample_rate;
    av::av_channel_layout_copy(&enc->ch_layout, &AudioDecoder->ch_layout);
    // Starts with the encoder's first format and switches to the decoder's if it is listed, which
    // avoids a resampler. With fltp decoded and s32p, fltp, s16p listed, s32p is replaced by fltp.
    enc->sample_fmt = codec->sample_fmts[0];
    for (const AVSampleFormat* format = codec->sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format)
      if (*format == AudioDecoder->sample_fmt) enc->sample_fmt = *format;
    enc->time_base = AVRational{1, enc->sample_rate};
    enc->bit_rate = kAudioBitRate;
    enc->thread_count = Test.Threads;
    if (Output->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(av::avcodec_open2(enc, codec, nullptr) >= 0, "audio encoder");
    if (enc->sample_fmt != AudioDecoder->sample_fmt) {
      SwrContext* made = nullptr;
      av::swr_alloc_set_opts2(&made, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &AudioDecoder->ch_layout,
                              AudioDecoder->sample_fmt, AudioDecoder->sample_rate, 0, nullptr);
      Resampler.reset(made);
      Check(made != nullptr && av::swr_init(made) >= 0, "resampler");
    }
    // 4096 samples per channel is only the starting capacity; the FIFO grows when a write needs
    // more.
    Fifo.reset(av::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 4096));
    Chunk.reset(av::av_frame_alloc());
    Chunk->format = enc->sample_fmt;
    Chunk->sample_rate = enc->sample_rate;
    // frame_size is known only after the encoder is open. The buffer allocated below holds exactly
    // one full encoder frame.
    Chunk->nb_samples = enc->frame_size;
    av::av_channel_layout_copy(&Chunk->ch_layout, &enc->ch_layout);
    Check(av::av_frame_get_buffer(Chunk.get(), 0) >= 0, "audio frame");
    Converted.reset(av::av_frame_alloc());
    AudioOut = AddStream(enc);
  }

  // Call it with an opened encoder, whose parameters are then complete. The stream belongs to
  // Output, and its time base is only a proposal that writing the header may change.
  AVStream* AddStream(const AVCodecContext* enc) {
    AVStream* stream = av::avformat_new_stream(Output.get(), nullptr);
    av::avcodec_parameters_from_context(stream->codecpar, enc);
    stream->time_base = enc->time_base;
    return stream;
  }

  // One packet can give no frame or several, so frames are taken until none is left, which also
  // makes room in the decoder for the next packet.
  void Decode(AVCodecContext* decoder, const AVPacket* packet, bool video) {
    av::avcodec_send_packet(decoder, packet);
    while (av::avcodec_receive_frame(decoder, Frame.get()) == 0) {
      if (video)
        EncodeVideo(Frame.get());
      else
        QueueAudio(Frame.get());
      av::av_frame_unref(Frame.get());
    }
  }

  void EncodeVideo(AVFrame* frame) {
    AVFrame* picture = frame;
    if (Scaler) {
      // The encoder may still hold a reference to the previous picture's buffer. This call then
      // gives Scaled a buffer of its own, so that scaling does not overwrite a picture waiting to
      // be encoded.
      av::av_frame_make_writable(Scaled.get());
      av::sws_scale(Scaler.get(), frame->data, frame->linesize, 0, frame->height, Scaled->data, Scaled->linesize);
      picture = Scaled.get();
    }
    // Source timestamps are replaced by a running count: at 25 frames per second the third picture
    // gets 2, which is 80 ms. This suits a source with a constant frame rate.
    picture->pts = VideoFrames++;
    // Clears the type the decoder left on the picture; otherwise an encoder such as libx264 could
    // take it as a request for that frame type.
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    Encode(VideoEncoder.get(), picture, VideoOut);
  }

  void QueueAudio(AVFrame* frame) {
    void** samples = reinterpret_cast<void**>(frame->extended_data);
    int count = frame->nb_samples;
    if (Resampler) {
      Converted->format = AudioEncoder->sample_fmt;
      // This is an upper bound used to size the buffer; swr_convert returns the real number of
      // samples, and only that many go into the FIFO.
      Converted->nb_samples = av::swr_get_out_samples(Resampler.get(), count);
      av::av_channel_layout_copy(&Converted->ch_layout, &AudioEncoder->ch_layout);
      av::av_frame_get_buffer(Converted.get(), 0);
      count = av::swr_convert(Resampler.get(), Converted->extended_data, Converted->nb_samples,
                              const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      samples = reinterpret_cast<void**>(Converted->extended_data);
    }
    av::av_audio_fifo_write(Fifo.get(), samples, count);
    // av_frame_get_buffer expects a frame without buffers, so Converted is emptied before the next
    // call fills it again.
    if (Resampler) av::av_frame_unref(Converted.get());
    while (av::av_audio_fifo_size(Fifo.get()) >= AudioEncoder->frame_size) SendChunk(AudioEncoder->frame_size);
  }

  void SendChunk(int samples) {
    av::av_frame_make_writable(Chunk.get());
    av::av_audio_fifo_read(Fifo.get(), reinterpret_cast<void**>(Chunk->extended_data), samples);
    Chunk->nb_samples = samples;
    // The audio time base is one sample, so the timestamp is the number of samples sent before: 0,
    // 1024, 2048 for chunks of 1024.
    Chunk->pts = AudioSamples;
    AudioSamples += samples;
    Encode(AudioEncoder.get(), Chunk.get(), AudioOut);
    // Puts the full size back after a shorter chunk, because av_frame_make_writable sizes a
    // replacement buffer by nb_samples.
    Chunk->nb_samples = AudioEncoder->frame_size;
  }

  // Sends what is too short for a full frame, then drains the encoder. Of 882000 samples in frames
  // of 1024, 861 full chunks have gone out before and 336 samples are left for here.
  void FlushAudio() {
    const int rest = av::av_audio_fifo_size(Fifo.get());
    if (rest > 0) SendChunk(rest);
    Encode(AudioEncoder.get(), nullptr, AudioOut);
  }

  void Encode(AVCodecContext* enc, const AVFrame* frame, AVStream* stream) {
    av::avcodec_send_frame(enc, frame);
    while (av::avcodec_receive_packet(enc, Packet.get()) == 0) {
      Packet->stream_index = stream->index;
      // Uses the stream's time base as it stands after the header was written. From 1/25 to
      // 1/12800, for example, timestamp 3 becomes 1536.
      av::av_packet_rescale_ts(Packet.get(), enc->time_base, stream->time_base);
      // The muxer takes over the packet's reference and leaves Packet blank, so no unref is needed
      // before the next receive.
      Check(av::av_interleaved_write_frame(Output.get(), Packet.get()) >= 0, "write");
    }
  }

  // Held by reference, so the case must outlive the loop; Child passes an element of the static
  // kCases.
  const TCase& Test;
  TFormatInputPtr Input;
  TFormatOutputPtr Output;
  int VideoIn = -1;
  int AudioIn = -1;
  TCodecContextPtr VideoDecoder, AudioDecoder, VideoEncoder, AudioEncoder;
  // Both streams are owned by Output and are not released here.
  AVStream* VideoOut = nullptr;
  AVStream* AudioOut = nullptr;
  TSwsPtr Scaler;
  TSwrPtr Resampler;
  TAudioFifoPtr Fifo;
  TFramePtr Frame{av::av_frame_alloc()};
  TFramePtr Scaled, Chunk, Converted;
  TPacketPtr Packet{av::av_packet_alloc()};
  int64_t VideoFrames = 0;
  int64_t AudioSamples = 0;
};

struct TCost {
  double Cpu = 0;   // seconds, user + system
  double Wall = 0;  // seconds
  double PeakKb = 0;
};

// Runs one conversion in a fresh process of this program.
TCost Measure(const std::string& self, const char* path, const TCase& test, const std::string& input,
              const std::string& output) {
  // The clock starts before the fork, so wall time includes starting the process and loading its
  // libraries, for both paths alike.
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  // If exec fails, _exit ends the copied process without running the parent's exit handlers or
  // flushing its buffered output a second time. Code 127 then fails the status check below.
  if (child == 0) {
    ::execl(self.c_str(), self.c_str(), "--child", path, test.Name, input.c_str(), output.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  TCost cost;
  cost.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child killed by a signal counts as failed too. The exception leaves Main's loops, so one bad
  // run ends the benchmark instead of dropping out of the figures.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(std::string(path) + " run failed");
  cost.Cpu =
      usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  // Linux reports this in kilobytes; Main divides by 1024 to print megabytes.
  cost.PeakKb = static_cast<double>(usage.ru_maxrss);
  return cost;
}

// Needs at least one value, which holds while kRounds is above zero.
double Fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// The fresh process has to load the libraries itself. Codes 2 and 3 tell a failed load from an
// unknown case name, though Measure treats every non-zero code the same. Any path other than
// "engine" runs the plain loop.
int Child(const std::string& path, const std::string& name, const std::string& input, const std::string& output) {
  if (!LoadLibs(kEngineLibraries)) return 2;
  for (const TCase& test : kCases) {
    if (name != test.Name) continue;
    if (path == "engine") {
      ThroughEngine(test, input, output);
    } else {
      TPlainLoop loop(test, input, output);
      loop.Run();
    }
    return 0;
  }
  return 3;
}

int Main(int argc, char** argv) {
  // Six arguments are the program name, --child and the four values Measure passes. Branching here
  // keeps the parent's setup, clip included, out of the child's measured cost.
  if (argc == 6 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], argv[3], argv[4], argv[5]);
  if (!bench::LoadBenchLibraries()) return 1;
  const std::string input = bench::BenchClip("bench_h264_aac_720p_20s.mp4", "libx264", "aac", 1280, 720, 20);
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const test::TScratchFolder folder;
  bool withinLimits = true;
  for (const TCase& test : kCases) {
    std::vector<double> cpu[2], wall[2], peak[2];
    for (int round = 0; round < kRounds; ++round) {
      // Which goes first alternates, so neither gains from the other's warm caches.
      for (int step = 0; step < 2; ++step) {
        // Round 0 runs path 0 and then 1, round 1 runs 1 and then 0; over seven rounds the engine
        // goes first four times.
        const int path = (round + step) % 2;
        const char* name = path == 0 ? "engine" : "loop";
        // The name depends only on path and extension, so each round writes over the file of the
        // round before.
        const std::string output = folder.Name(std::string(name) + "." + test.Extension);
        const TCost cost = Measure(self, name, test, input, output);
        cpu[path].push_back(cost.Cpu);
        wall[path].push_back(cost.Wall);
        peak[path].push_back(cost.PeakKb);
      }
    }
    // The machine is shared: the fastest of the runs is the one other work disturbed least.
    const double cpuRatio = Fastest(cpu[0]) / Fastest(cpu[1]);
    const double wallRatio = Fastest(wall[0]) / Fastest(wall[1]);
    const double peakRatio = bench::Median(peak[0]) / bench::Median(peak[1]);
    std::printf(
        "(%s) %s + %s in %s, threads %d: engine %.2f s CPU, %.2f s wall, %.0f MB; loop %.2f s CPU, %.2f s wall, "
        "%.0f MB (fastest of %d runs)\n",
        test.Name, test.VideoCodec, test.AudioCodec, test.Extension, test.Threads, Fastest(cpu[0]), Fastest(wall[0]),
        bench::Median(peak[0]) / 1024, Fastest(cpu[1]), Fastest(wall[1]), bench::Median(peak[1]) / 1024, kRounds);
    std::printf(
        "    ratios engine / loop: CPU %.3f, wall %.3f, peak memory %.3f (limits %.2f, %.2f, %.2f); "
        "medians: CPU %.3f, wall %.3f\n",
        cpuRatio, wallRatio, peakRatio, kTimeLimit, kTimeLimit, kMemoryLimit,
        bench::Median(cpu[0]) / bench::Median(cpu[1]), bench::Median(wall[0]) / bench::Median(wall[1]));
    // One miss in any case keeps the result false to the end. A CPU ratio of 1.04 passes, but with
    // a memory ratio of 1.20 beside it the program still exits with 1.
    withinLimits = withinLimits && cpuRatio <= kTimeLimit && wallRatio <= kTimeLimit && peakRatio <= kMemoryLimit;
  }
  std::printf("%s\n", withinLimits ? "within limits" : "OUTSIDE LIMITS");
  return withinLimits ? 0 : 1;
}

}  // namespace
}  // namespace zephrion

int main(int argc, char** argv) {
  return zephrion::bench::RunBench([&] { return zephrion::Main(argc, argv); });
}
