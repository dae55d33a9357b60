/*
 * Maps error codes to the texts shown to users, each prefixed with the file name, through a table
 * of codes and exact wording.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "media/LibraryErrors.h"

namespace zephrion::test {
namespace {

TEST(LibraryErrorsTest, LibraryErrorTextByMeaning) {
  // Both library-defined codes and negated errno values occur. Some share a text:
  // AVERROR_INVALIDDATA and AVERROR(EINVAL) read the same. A code that has no description at all
  // ends after "occurred", without parentheses.
  const struct {
    int Code;
    const char* Text;
  } cases[] = {
      {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg"},
      {AVERROR_PROTOCOL_NOT_FOUND, "Unsupported network protocol"},
      {AVERROR_DEMUXER_NOT_FOUND, "Unknown format"},
      {AVERROR_MUXER_NOT_FOUND, "Unknown format"},
      {AVERROR(EILSEQ), "Unknown format"},
      {AVERROR(EDOM), "Number syntax expected in filename"},
      {AVERROR_EOF, "End of file"},
      {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
      {AVERROR(EINVAL), "Invalid data found when processing input"},
      {AVERROR(ENOMEM), "Not enough memory"},
      {AVERROR(EIO), "I/O error"},
      {AVERROR(ENOENT), "No such file or directory"},
      // Codes the table does not list keep the number and add the library's description.
      {-7, "Error number -7 occurred (Argument list too long)"},
      {AVERROR(ENOSPC), "Error number -28 occurred (No space left on device)"},
      {AVERROR(EISDIR), "Error number -21 occurred (Is a directory)"},
      {AVERROR_BUG, "Error number -558323010 occurred (Internal bug, should not have happened)"},
      {-0x3ffffff0, "Error number -1073741808 occurred"},
  };
  for (const auto& item : cases) {
    // The code is printed on failure because rows with equal texts could not be told apart
    // otherwise.
    EXPECT_EQ(LibraryErrorText("clip.avi", item.Code), std::string("clip.avi: ") + item.Text) << item.Code;
  }
}

}  // namespace
}  // namespace zephrion::test
