// What the decoder suites share: the messages the logger delivered, hand-made demuxer contexts and
// copies of test clips under other names.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "media/Av.h"
#include "media/FFLog.h"
#include "media/LibraryHolders.h"

namespace zephrion::test {

struct TLoggedLine {
  const void* Sender;
  TLogLevel Level;
  std::string Text;
};

// Everything the process-wide logger delivered since the last ClearLog (the test main's logger hands each
// line to RecordLogLine).
void RecordLogLine(const void* sender, TLogLevel level, const std::string& text);
void ClearLog();
std::vector<TLoggedLine> LoggedLines();
bool WasLogged(const void* sender, TLogLevel level, const std::string& text);
bool WasLoggedBy(const void* sender);

// A demuxer context put together by hand, to be attached with SetFormatContext.
class THandMadeContext {
 public:
  explicit THandMadeContext(const char* formatName);
  AVStream* AddStream(AVMediaType type, AVCodecID codec, AVRational timeBase);
  void SetUrl(const std::string& url);
  AVFormatContext* Get() const { return Context.get(); }

 private:
  TFormatContextPtr Context;
};

// Adds the tags in order; keys that differ only in letter case are different tags.
void SetMetadata(AVDictionary** metadata, const std::vector<std::pair<std::string, std::string>>& tags);

// A scratch folder below the test-media cache, made fresh for each test process.
std::string ScratchDir();
// Copies a file byte by byte (the first Bytes of it when Bytes >= 0); returns Target.
std::string CopyFile(const std::string& source, const std::string& target, long long bytes = -1);
long long FileSizeOf(const std::string& name);

// The first video stream of Source written to Target (its extension picks the muxer) with every time stamp
// moved by Offset microseconds; returns Target. Throws std::runtime_error when that fails.
std::string RemuxVideoWithOffset(const std::string& source, const std::string& target, int64_t offset);

// Lines of a report without their CR LF.
std::vector<std::string> ReportLines(const std::string& report);

}  // namespace zephrion::test
