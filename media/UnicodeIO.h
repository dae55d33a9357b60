// File names handed to the media libraries, and the program's own file I/O for them.
// Local files (and names of the form "unicode:utf8:" + UTF-8 name) are opened by the program through a
// custom AVIOContext, so any name that exists on disk opens as that file, ":" included. Other names
// (URLs of known schemes, devices, lavfi graphs) go to the libraries unchanged.
#pragma once

#include <string>

#include "media/Av.h"

namespace zephrion {

inline constexpr char kUnicodePrefix[] = "unicode:utf8:";

bool NeedsUnicodeName(const std::string& name);
std::string ToLibraryFileName(const std::string& name);
std::string FromLibraryFileName(const std::string& name);

// Like avformat_open_input; *context is null after a failure. Close with CloseInputFormat (or hold the
// context in TFormatInputPtr, whose deleter calls it).
int OpenInputFormat(AVFormatContext** context, const std::string& name, const AVInputFormat* format,
                    AVDictionary** options);
void CloseInputFormat(AVFormatContext** context);

// Gives an output context its file (when its format writes one): creates or truncates Name.
// CloseOutputIO flushes and closes it; TFormatOutputPtr's deleter calls it before freeing the context.
int OpenOutputIO(AVFormatContext* context, const std::string& name);
void CloseOutputIO(AVFormatContext* context);

}  // namespace zephrion
