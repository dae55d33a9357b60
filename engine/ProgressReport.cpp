// The progress report of a run: the progress line with frame, rate, quality, size, time and bit rate,
// handed to the owner or logged, and the size summary at the end.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "engine/Transcoder.h"
#include "media/FFLog.h"

namespace zephrion {
namespace {

constexpr double kQualityFactor = FF_QP2LAMBDA;  // quantizer-to-lambda factor, 118

// Counters of quantizers seen in reports, shared by every job of the process.
std::array<std::atomic<int>, 52>& QpHistogram() {
  static std::array<std::atomic<int>, 52> histogram{};
  return histogram;
}

// Takes the squared error as a share of the peak, so 0.001 gives 30 dB; an error of 0 gives
// infinity.
double Psnr(double error) { return -10.0 * std::log10(error); }

// Appends printf-style text to a fixed buffer; text that does not fit is cut.
class TReportText {
 public:
  void Append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (Length >= sizeof Text - 1) return;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(Text + Length, sizeof Text - Length, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the full text would have had, so the sum is clamped to 1023;
    // otherwise the next call would write past the buffer.
    if (written > 0) Length = std::min(sizeof Text - 1, Length + static_cast<size_t>(written));
  }
  const char* c_str() const { return Text; }

 private:
  char Text[1024] = "";
  size_t Length = 0;
};

}  // namespace

int ProgressFps(int frames, float seconds) {
  // Gives 0 during the first second, where the rate would mean little. After that it rounds to
  // nearest: 50 frames in 3 seconds are 16.67, reported as 17.
  return seconds > 1 ? static_cast<int>(static_cast<float>(frames) / seconds + 0.5f) : 0;
}

void TTranscoder::ReportProgress(int currentInputFile, bool final) {
  AVIOContext* io = Engine.OutputFile(0).Context->pb;
  int64_t totalSize = 0;
  if (io != nullptr) {
    totalSize = av::avio_size(io);
    // Outputs that cannot tell their size, such as pipes, return a negative value; the current
    // write position stands in for it.
    if (totalSize < 0) totalSize = av::avio_seek(io, 0, SEEK_CUR);
  }
  TReportText text;
  constexpr double kNoPosition = 1e10;
  double time = kNoPosition;  // the earliest position among the streams that wrote something
  int frame = -1;
  int fps = -1;
  float quality = -1.0f;
  bool video = false;
  for (const TOutputStreamRec& o : OutputStreams) {
    const bool isVideo = o.Kind() == AVMEDIA_TYPE_VIDEO;
    const float coded = o.IsCopy() ? -1.0f : static_cast<float>(o.CodedQuality / kQualityFactor);
    // Only the first reported video stream gets the full frame block; video streams after it add
    // just their quality.
    if (video && isVideo) text.Append("q=%2.1f ", coded);
    if (!video && isVideo && o.Reported) {
      const float seconds = static_cast<float>(WallClockUs() - Counters.TimerStart) / 1000000;
      frame = o.FrameNumber;
      // With no frame counted yet the whole report is dropped, before the handler or the log sees
      // anything.
      if (frame < 1) return;
      fps = ProgressFps(frame, seconds);
      quality = coded;
      text.Append("frame=%5d fps=%3d q=%3.1f ", frame, fps, quality);
      if (final) text.Append("L");
      if (State.QpHistogram) {
        const long qp = lrint(o.CodedQuality / kQualityFactor);
        if (qp >= 0 && qp < 52) ++QpHistogram()[qp];
        // Each quantizer's count is shown as one rounded logarithm in hex: a count of 0 prints 0,
        // a count of 7 prints 3.
        for (int j = 0; j < 32; ++j) text.Append("%X", static_cast<int>(lrint(std::log2(QpHistogram()[j] + 1))));
      }
      const AVCodecContext* enc = o.Encoder();
      if (!o.IsCopy() && enc != nullptr && (enc->flags & AV_CODEC_FLAG_PSNR)) {
        text.Append("PSNR=");
        double errorSum = 0;
        double scaleSum = 0;
        static const char kPlanes[] = {'Y', 'U', 'V'};
        for (int j = 0; j < 3; ++j) {
          double error;
          // The largest possible squared error of one 8-bit luma plane. The final report uses the
          // encoder's error sum over the run, so its scale is multiplied by the frame count; a
          // running report covers the last coded picture alone.
          double scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
          if (final) {
            error = static_cast<double>(enc->error[j]);
            scale *= frame;
          } else {
            error = static_cast<double>(o.CodedError[j]);
          }
          // Chroma planes count a quarter of the luma samples, as in 4:2:0. The scale is computed
          // anew for each plane, so the division does not add up from U to V.
          if (j > 0) scale /= 4;
          errorSum += error;
          scaleSum += scale;
          text.Append("%c:%2.2f ", kPlanes[j], Psnr(error / scale));
        }
        text.Append("*:%2.2f ", Psnr(errorSum / scaleSum));
      }
      video = true;
    }
    const double position = o.Position->Seconds;
    // Streams still at 0 are passed over, so one that has written nothing does not hold the
    // reported time back.
    if (position > 0 && position < time) time = position;
  }
  // Before a stream has written anything (an encoder still holds its first pictures back) the time is
  // what was written: nothing, not the search's starting value.
  if (time == kNoPosition) time = 0;
  // Keeps the bit rate division below away from zero.
  if (time < 0.01) time = 0.01;

  const TProgressHandler& handler = Run.ProgressHandler;
  TFFLogger& logger = GetLogger();
  if (handler || State.Verbose > 0 || final) {
    // Kilobits here are 1000 bits while the size is shown in units of 1024 bytes: 1,000,000 bytes
    // over 10 seconds give 800 kbits/s.
    const double bitRate = static_cast<double>(totalSize) * 8 / time / 1000;
    text.Append("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", static_cast<double>(totalSize) / 1024, time, bitRate);
    if (Counters.DupFrameCount != 0 || Counters.DropFrameCount != 0) {
      text.Append(" dup=%d drop=%d", Counters.DupFrameCount, Counters.DropFrameCount);
      // With a handler installed the line is not logged further down, so a change in the duplicate
      // or drop counts is logged here, once per change.
      if (Counters.DupDropChanged && State.Verbose >= 0 && handler) {
        Counters.DupDropChanged = false;
        logger.Log(&Engine, llVerbose, text.c_str());
      }
    }
    // The handler takes the place of the log line. Frame, rate and quality are still -1 when no
    // video stream was reported, and the time is passed in microseconds.
    if (handler)
      handler(&Engine, currentInputFile, frame, fps, quality, static_cast<float>(bitRate), totalSize,
              static_cast<int64_t>(time * 1000000), Engine.TotalDuration);
    else if (State.Verbose >= 0)
      logger.Log(&Engine, llVerbose, text.c_str());
  }
  if (final && State.Verbose >= 0) {
    const double raw = static_cast<double>(Counters.VideoSize + Counters.AudioSize + Counters.ExtendedSize);
    // What the container adds on top of the counted payload, in percent: 1050 bytes written for
    // 1000 of payload are 5%. Without payload it is 0 instead of a division by zero.
    const double overhead = raw > 0 ? 100.0 * (static_cast<double>(totalSize) - raw) / raw : 0;
    logger.LogFmt(&Engine, llVerbose, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %.2f%%\r\n",
                  static_cast<double>(Counters.VideoSize) / 1024, static_cast<double>(Counters.AudioSize) / 1024,
                  static_cast<double>(Counters.ExtendedSize) / 1024, overhead);
  }
}

}  // namespace zephrion
