/*
 * Gives the decoder tests a log they can query, demuxer contexts built without a file, and altered
 * copies of clips. Log lines from any thread go into one store behind a mutex, and the query
 * functions search a copy of it. Files belong in a scratch folder that is made on first use and
 * named after the process id, so that test processes running side by side do not disturb each
 * other.
 */
#include "tests/decode/DecodeTestSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "media/UnicodeIO.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

struct TLogStore {
  std::mutex Lock;
  std::vector<TLoggedLine> Lines;
};

// A local static is built on the first call, even if several threads log at once.
TLogStore& Store() {
  static TLogStore store;
  return store;
}

}  // namespace

// Installed by the test main as the application's logger.
void RecordLogLine(const void* sender, TLogLevel level, const std::string& text) {
  std::lock_guard<std::mutex> lock(Store().Lock);
  Store().Lines.push_back({sender, level, text});
}

void ClearLog() {
  std::lock_guard<std::mutex> lock(Store().Lock);
  Store().Lines.clear();
}

std::vector<TLoggedLine> LoggedLines() {
  std::lock_guard<std::mutex> lock(Store().Lock);
  // The copy is made under the lock, so callers can walk it while other threads go on logging.
  return Store().Lines;
}

bool WasLogged(const void* sender, TLogLevel level, const std::string& text) {
  for (const TLoggedLine& line : LoggedLines())
    if (line.Sender == sender && line.Level == level && line.Text == text) return true;
  return false;
}

bool WasLoggedBy(const void* sender) {
  for (const TLoggedLine& line : LoggedLines())
    if (line.Sender == sender) return true;
  return false;
}

THandMadeContext::THandMadeContext(const char* formatName) : Context(av::avformat_alloc_context()) {
  if (Context == nullptr) throw std::bad_alloc();
  Context->iformat = av::av_find_input_format(formatName);
  // Context is already a complete member here, so it frees the allocated context when this throws.
  if (Context->iformat == nullptr) throw std::invalid_argument(formatName);
}

AVStream* THandMadeContext::AddStream(AVMediaType type, AVCodecID codec, AVRational timeBase) {
  AVStream* stream = av::avformat_new_stream(Context.get(), nullptr);
  if (stream == nullptr) throw std::bad_alloc();
  stream->codecpar->codec_type = type;
  stream->codecpar->codec_id = codec;
  stream->time_base = timeBase;
  return stream;
}

void THandMadeContext::SetUrl(const std::string& url) {
  av::av_freep(&Context->url);
  // The context frees its url with FFmpeg's allocator, so the copy has to come from there too.
  Context->url = av::av_strdup(url.c_str());
}

void SetMetadata(AVDictionary** metadata, const std::vector<std::pair<std::string, std::string>>& tags) {
  // Without the flag, setting "title" after "TITLE" would replace the first tag instead of adding
  // a second.
  for (const auto& [key, value] : tags) av::av_dict_set(metadata, key.c_str(), value.c_str(), AV_DICT_MATCH_CASE);
}

std::string ScratchDir() {
  static const std::string folder = [] {
    const std::string name = TestMediaDir() + "decode-scratch-" + std::to_string(::getpid()) + "/";
    // Process ids are reused, so a folder left by an earlier run may have this name.
    std::filesystem::remove_all(name);
    std::filesystem::create_directories(name);
    return name;
  }();
  return folder;
}

std::string CopyFile(const std::string& source, const std::string& target, long long bytes) {
  std::ifstream in(source, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) throw std::runtime_error("cannot read " + source);
  // Of 1000 bytes, a limit of 250 keeps 250; -1 or 5000 keeps them all.
  if (bytes >= 0 && static_cast<size_t>(bytes) < data.size()) data.resize(static_cast<size_t>(bytes));
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Flushing here brings out a write error that the destructor would swallow.
  if (!out.flush()) throw std::runtime_error("cannot write " + target);
  return target;
}

long long FileSizeOf(const std::string& name) { return static_cast<long long>(std::filesystem::file_size(name)); }

std::string RemuxVideoWithOffset(const std::string& source, const std::string& target, int64_t offset) {
  const auto check = [&](int result, const char* step) {
    if (result < 0)
      throw std::runtime_error(std::string(step) + " failed for " + target + ": " + std::to_string(result));
  };
  AVFormatContext* opened = nullptr;
  check(OpenInputFormat(&opened, source, nullptr, nullptr), "opening the source");
  const TFormatInputPtr input(opened);
  check(av::avformat_find_stream_info(opened, nullptr), "probing the source");
  const int video = av::av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  check(video, "finding the video stream");
  const AVRational inputTimeBase = opened->streams[video]->time_base;

  AVFormatContext* made = nullptr;
  check(av::avformat_alloc_output_context2(&made, nullptr, nullptr, target.c_str()), "choosing the muxer");
  const TFormatOutputPtr output(made);
  AVStream* stream = av::avformat_new_stream(made, nullptr);
  if (stream == nullptr) throw std::bad_alloc();
  check(av::avcodec_parameters_copy(stream->codecpar, opened->streams[video]->codecpar), "copying the parameters");
  // The source container's tag may not suit the target's; 0 lets the muxer choose.
  stream->codecpar->codec_tag = 0;
  stream->time_base = inputTimeBase;
  // Otherwise the muxer could move negative time stamps up to zero and undo the offset.
  made->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
  check(OpenOutputIO(made, target), "creating the file");
  check(av::avformat_write_header(made, nullptr), "writing the header");

  // From microseconds to the stream's units: 500000 at a time base of 1/90000 is 45000.
  const int64_t shift = av::av_rescale_q(offset, AV_TIME_BASE_Q, inputTimeBase);
  const TPacketPtr packet(av::av_packet_alloc());
  while (av::av_read_frame(opened, packet.get()) >= 0) {
    if (packet->stream_index == video) {
      packet->stream_index = 0;
      // AV_NOPTS_VALUE marks a missing time stamp; adding to it would turn it into a false one.
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += shift;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
      // Writing the header may have changed the stream's time base, so it is read again here.
      av::av_packet_rescale_ts(packet.get(), inputTimeBase, stream->time_base);
      check(av::av_write_frame(made, packet.get()), "writing a packet");
    }
    // av_write_frame leaves the packet to the caller, so written and skipped packets are both
    // released here.
    av::av_packet_unref(packet.get());
  }
  check(av::av_write_trailer(made), "writing the trailer");
  check(CloseOutputIO(made), "closing the file");
  return target;
}

std::vector<std::string> ReportLines(const std::string& report) {
  std::vector<std::string> lines;
  // "a\r\n\r\nb" gives "a", "" and "b"; a final CR LF adds no empty line, and an empty report
  // gives no lines.
  for (size_t start = 0; start < report.size();) {
    const size_t end = report.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(report.substr(start));
      break;
    }
    lines.push_back(report.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace zephrion::test
