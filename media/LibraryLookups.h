// Look-ups in the libraries' own records: a value of a metadata dictionary, the name of a media type.
#pragma once

#include <string>

#include "media/Av.h"

namespace zephrion {

// The first value stored under exactly Key, else DefaultValue.
std::string MetadataValue(const AVDictionary* metadata, const std::string& key, const std::string& defaultValue);

// "Video", "Audio", "Data", "Subtitle", "Attachment"; "Unknown" for anything else.
std::string MediaTypeName(int mediaType);

}  // namespace zephrion
