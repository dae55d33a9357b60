/*
 * Checks metadata look-ups by key, with a fallback text for a missing key or dictionary, and the
 * names given to media types.
 */
#include <gtest/gtest.h>

#include <string>

#include "media/LibraryHolders.h"
#include "media/LibraryLookups.h"

namespace zephrion::test {
namespace {

TEST(LibraryLookupsTest, MetadataValueTakesTheFirstExactMatch) {
  AVDictionary* raw = nullptr;
  // The flag keeps all three entries; a plain av_dict_set would treat "Title" and "title" as one
  // key and overwrite.
  av::av_dict_set(&raw, "Title", "upper", AV_DICT_MULTIKEY);
  av::av_dict_set(&raw, "title", "first", AV_DICT_MULTIKEY);
  av::av_dict_set(&raw, "title", "second", AV_DICT_MULTIKEY);
  const TDictionaryPtr metadata(raw);
  EXPECT_EQ(MetadataValue(metadata.get(), "title", "none"), "first");
  EXPECT_EQ(MetadataValue(metadata.get(), "Title", "none"), "upper");
  EXPECT_EQ(MetadataValue(metadata.get(), "TITLE", "none"), "none");
  EXPECT_EQ(MetadataValue(metadata.get(), "tit", "none"), "none");
  EXPECT_EQ(MetadataValue(nullptr, "title", "N/A"), "N/A");
}

TEST(LibraryLookupsTest, MediaTypeName) {
  const char* const names[] = {"Video", "Audio", "Data", "Subtitle", "Attachment"};
  // The array index is the AVMediaType value, so the order of the names matters.
  for (int type = 0; type < 5; ++type) EXPECT_EQ(MediaTypeName(type), names[type]);
  EXPECT_EQ(MediaTypeName(AVMEDIA_TYPE_UNKNOWN), "Unknown");
  EXPECT_EQ(MediaTypeName(5), "Unknown");
}

}  // namespace
}  // namespace zephrion::test
