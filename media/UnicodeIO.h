// File names handed to the media libraries, and the program's own file I/O for them.
//
// Program-side names are UTF-8. A name for the libraries is either the name in the C library's current
// character set, or "unicode:utf8:" + the UTF-8 name when the character set cannot hold it.
//
// Which names the program opens itself (through a custom AVIOContext over a file descriptor):
// - input: a "unicode:utf8:" name, the name of an existing regular file, whatever characters it holds
//   (so "Screencast 10:30:00.webm" or "a:b.avi" open as those files), or a name whose "x:" prefix is no
//   protocol of the libraries (so a missing "a:b.avi" is reported missing, not as an unknown protocol);
//   never when the input format opens its own input (AVFMT_NOFILE: lavfi graphs, devices, image
//   sequences);
// - output: a "unicode:utf8:" name, or a name without a URL scheme of the libraries' protocol list whose
//   folder exists ("file:" counts as no scheme and is stripped);
// Everything else (URLs such as http://, rtp://, udp://, pipe:, device nodes, names that do not exist)
// goes to the libraries unchanged, which also report missing files.
// Contexts opened here also open the further files their muxer or demuxer asks for (numbered pictures,
// segments, a second pass over the output) by the same rules.
#pragma once

#include <string>

#include "media/Av.h"

namespace zephrion {

inline constexpr char kUnicodePrefix[] = "unicode:utf8:";
// Scheme names that are never given the prefix, each between colons.
inline constexpr char kKnownSchemes[] = ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";

// False for names beginning with a known scheme; otherwise true when the name does not survive a round
// trip through the current character set.
bool NeedsUnicodeName(const std::string& name);
std::string ToLibraryFileName(const std::string& name);
std::string FromLibraryFileName(const std::string& name);

// The local file a name stands for: a "unicode:utf8:" name decoded, a "file:" URL without its scheme, any
// other name as it is; empty for a name the libraries open through another protocol (pipe:, http:, ...).
std::string LocalFileName(const std::string& name);

// The decisions described above (InputFormat may be null).
bool IsOwnInputName(const std::string& name, const AVInputFormat* inputFormat);
bool IsOwnOutputName(const std::string& name);

// The program's own I/O context on a local name (a "unicode:utf8:" name is decoded first); Flags are
// AVIO_FLAG_READ (open an existing file), AVIO_FLAG_WRITE or AVIO_FLAG_READ_WRITE (create or truncate).
// A failed open reports its cause (AVERROR(errno); AVERROR(EISDIR) for a folder); read, write and seek
// failures report AVERROR(errno) too. Reading never waits: a name that is no regular file or device is
// refused with kErrorNotAFile.
int OpenFileIO(AVIOContext** io, const std::string& name, int flags);

// 0, or why a local input name cannot be read without waiting: AVERROR(EISDIR) for a folder,
// kErrorNotAFile for a named pipe or a socket.
int LocalInputRefusal(const std::string& name);
// Flushes, closes and frees a context of OpenFileIO; returns the first error of the flush or the close.
int CloseFileIO(AVIOContext** io);

// Like avformat_open_input, after LocalInputRefusal (unless the format opens its own input); *context is
// null after a failure. The context's url is Name as given.
// Close with CloseInputFormat (or hold the context in TFormatInputPtr, whose deleter calls it).
int OpenInputFormat(AVFormatContext** context, const std::string& name, const AVInputFormat* format,
                    AVDictionary** options);
void CloseInputFormat(AVFormatContext** context);

// Gives an output context its file (when its format writes one): creates or truncates Name.
// CloseOutputIO flushes and closes it and may be called again; TFormatOutputPtr's deleter calls it before
// freeing the context. Both return 0 or a library error code.
int OpenOutputIO(AVFormatContext* context, const std::string& name);
int CloseOutputIO(AVFormatContext* context);

}  // namespace zephrion
