/*
 * Reads one dictionary entry by key and turns a media type number into a fixed name.
 */
#include "media/LibraryLookups.h"

namespace zephrion {

std::string MetadataValue(const AVDictionary* metadata, const std::string& key, const std::string& defaultValue) {
  const AVDictionaryEntry* entry = av::av_dict_get(metadata, key.c_str(), nullptr, AV_DICT_MATCH_CASE);
  // An entry with an empty value still wins over the default; the returned string is a copy that
  // outlives the dictionary.
  return entry != nullptr ? entry->value : defaultValue;
}

std::string MediaTypeName(int mediaType) {
  switch (mediaType) {
    case AVMEDIA_TYPE_VIDEO:
      return "Video";
    case AVMEDIA_TYPE_AUDIO:
      return "Audio";
    case AVMEDIA_TYPE_DATA:
      return "Data";
    case AVMEDIA_TYPE_SUBTITLE:
      return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT:
      return "Attachment";
    default:
      return "Unknown";
  }
}

}  // namespace zephrion
