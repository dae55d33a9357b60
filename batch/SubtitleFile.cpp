/*
 * Turns a user's subtitle file into one the media libraries can open. ReadSubtitleFile checks name
 * and size, reads all bytes and has DecodeSubtitleText find the encoding. Only when the UTF-8 text
 * differs from the bytes is a numbered copy written to a folder shared by the whole process. The
 * path chosen is then opened by the decoder to confirm its single subtitle stream. The copy lives
 * as long as its TSubtitleCopy holder, so the result must be kept while LibraryPath is in use.
 */
#include "batch/SubtitleFile.h"

#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "decode/FFDecoder.h"
#include "media/FileSystem.h"
#include "media/WholeFileWriter.h"

namespace zephrion {
namespace {

// 16 MiB; the whole file is held in memory, together with its converted text.
constexpr int64_t kLargestSubtitleFile = 16 * 1024 * 1024;

struct TIconvCloser {
  void operator()(iconv_t handle) const { iconv_close(handle); }
};

// Bytes in encoding From as UTF-8; false when they are not valid text of that encoding.
bool ConvertToUtf8(const char* from, std::string_view bytes, std::string& utf8) {
  const iconv_t opened = iconv_open("UTF-8", from);
  // iconv_open reports failure as -1, not null, so this is tested before the handle gets an owner
  // that would close it.
  if (opened == reinterpret_cast<iconv_t>(-1)) return false;
  const std::unique_ptr<void, TIconvCloser> handle(opened);
  // A first guess at the size: 100 bytes get room for 216. If it is too small, iconv reports E2BIG
  // and the buffer doubles.
  utf8.assign(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t written = 0;
  while (inLeft > 0) {
    // Recomputed on each pass because resize may move the buffer. iconv advances in and inLeft
    // itself, so the next pass continues where the last one stopped.
    char* out = utf8.data() + written;
    size_t outLeft = utf8.size() - written;
    const size_t result = iconv(opened, &in, &inLeft, &out, &outLeft);
    written = utf8.size() - outLeft;
    if (result != static_cast<size_t>(-1)) break;
    if (errno != E2BIG) return false;  // an invalid or cut sequence
    utf8.resize(utf8.size() * 2);
  }
  utf8.resize(written);
  return true;
}

bool ValidUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the sequence length: 0xE4 shifted right by 4 is 0xE, so three bytes. A
    // stray continuation byte gives 0 and is refused. So is a zero byte, which keeps UTF-16 text
    // without a mark from passing as UTF-8 when it holds ASCII characters.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || lead == 0 || at + length > text.size()) return false;
    for (int i = 1; i < length; ++i)
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    at += static_cast<size_t>(length);
  }
  return true;
}

// The process's folder for subtitle copies, made on first use; empty when it cannot be made.
std::string CopyFolder() {
  static std::mutex lock;
  static std::string folder;
  // Makes threads asking at the same time share one folder. After a failure the name stays empty,
  // so the next call tries again.
  const std::lock_guard guard(lock);
  if (!folder.empty()) return folder;
  std::string base = GetWideEnvironmentVariable("TMPDIR");
  if (base.empty()) base = "/tmp";
  std::string pattern = base + "/zephrion-subtitles-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  folder = pattern;
  return folder;
}

TSubtitleFileResult Refused(const std::string& path, std::string reason) {
  TSubtitleFileResult result;
  result.Problem = {TBatchTextKind::SubtitleFileUnreadable, path, std::move(reason)};
  return result;
}

}  // namespace

TSubtitleCopy::~TSubtitleCopy() { ::unlink(Path.c_str()); }

const std::vector<std::string>& SubtitleFileExtensions() {
  static const std::vector<std::string> extensions = {".srt", ".ass", ".ssa", ".vtt"};
  return extensions;
}

bool IsSubtitleFileName(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A slash after the last dot means the dot belongs to a folder, as in "/films.srt/readme".
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::vector<std::string>& known = SubtitleFileExtensions();
  return std::find(known.begin(), known.end(), extension) != known.end();
}

// The order of the tests matters: byte-order marks come first, and UTF-8 comes before GB18030
// because text valid as UTF-8 can also convert as GB18030. The encoding name may be set even when
// the result is false.
bool DecodeSubtitleText(const std::string& bytes, std::string& utf8, std::string& encoding) {
  const std::string_view text(bytes);
  if (text.starts_with("\xEF\xBB\xBF") && ValidUtf8(text.substr(3))) {
    utf8 = bytes;  // the libraries skip the mark
    encoding = "UTF-8";
    return true;
  }
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    encoding = text[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
    // The mark is cut off because the names with LE and BE fix the byte order and iconv would
    // convert the mark as a character. FF FE 41 00 becomes "A".
    return ConvertToUtf8(encoding.c_str(), text.substr(2), utf8) && ValidUtf8(utf8);
  }
  if (ValidUtf8(text)) {
    utf8 = bytes;
    encoding = "UTF-8";
    return true;
  }
  encoding = "GB18030";
  return text.find('\0') == std::string_view::npos && ConvertToUtf8("GB18030", text, utf8) && ValidUtf8(utf8);
}

TSubtitleFileResult ReadSubtitleFile(const std::string& path) {
  try {
    if (!IsSubtitleFileName(path)) return Refused(path, "not a subtitle file (.srt, .ass, .ssa, .vtt)");
    const int64_t size = WideFileSize(path);
    if (size < 0) return Refused(path, "no such file");
    if (size == 0) return Refused(path, "the file is empty");
    if (size > kLargestSubtitleFile) return Refused(path, "the file is too large for a subtitle file");
    std::ifstream stream(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (!stream && !stream.eof()) return Refused(path, std::strerror(errno));

    TSubtitleFileResult result;
    std::string utf8;
    if (!DecodeSubtitleText(bytes, utf8, result.Added.Encoding))
      return Refused(path, "its text is neither UTF-8, UTF-16 nor GB18030");
    result.Added.SourcePath = path;
    result.Added.LibraryPath = path;
    // Comparing the text rather than the encoding name lets UTF-8 files, with or without a mark,
    // be opened where they are.
    if (utf8 != bytes) {
      const std::string folder = CopyFolder();
      if (folder.empty()) return Refused(path, "no folder for its UTF-8 copy");
      static std::atomic<int> copies{0};
      // The counter keeps names apart between threads and for repeated sources. The extension is
      // kept, as in "3.srt"; the name check above guarantees that there is a dot.
      const std::string copy = folder + "/" + std::to_string(++copies) + path.substr(path.rfind('.'));
      if (const int error = WriteWholeFile(copy, utf8); error != 0)
        return Refused(path, std::error_code(error, std::generic_category()).message());
      // From here the holder owns the copy, so a refusal or exception below removes it along with
      // result.
      result.Added.Copy = std::make_shared<TSubtitleCopy>(copy);
      result.Added.LibraryPath = copy;
    }

    TFFDecoder decoder;
    if (!decoder.LoadFile(result.Added.LibraryPath)) return Refused(path, decoder.LastErrorMessage());
    const AVFormatContext& context = *decoder.FormatContext();
    // The extension says nothing certain about the content. Requiring exactly one stream is also
    // what makes StreamIndex 0 right below.
    if (context.nb_streams != 1 || context.streams[0]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
      return Refused(path, "the libraries find no subtitles in it");
    result.Added.Track.StreamIndex = 0;
    result.Added.Track.Codec = av::avcodec_get_name(context.streams[0]->codecpar->codec_id);
    result.Readable = true;
    return result;
  } catch (const std::exception& error) {
    return Refused(path, error.what());
  }
}

}  // namespace zephrion
