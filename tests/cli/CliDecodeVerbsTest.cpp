// zephrion-cli info and thumb: reports of several files, failures named per file, thumbnails as PNG.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SmallDisk.h"

namespace zephrion::test {
namespace {

using ::testing::HasSubstr;

// Builds small media files, runs zephrion-cli on them, and checks the exit code, both output
// streams and what is left on disk. WriteWav and WritePpm compose their files byte by byte and
// return the path, so a call can stand directly in an argument list. PutLittleEndian supplies the
// WAV header numbers, lowest byte first: 8000 in four bytes becomes 40 1f 00 00. ReadFile and
// FolderNames look at the disk after a run, and each test works in a TScratchFolder of its own.
void PutLittleEndian(std::string& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
}

// A quarter of a second of silence: 8000 Hz, mono, 16 bits.
std::string WriteWav(const std::string& path) {
  // 2000 samples of 2 bytes make 4000 bytes; at 8000 samples a second that is the quarter second.
  const uint32_t dataBytes = 2000 * 2;
  std::string bytes = "RIFF";
  // The RIFF size counts what follows this field: 36 bytes of headers plus the samples, 4036 here.
  PutLittleEndian(bytes, 36 + dataBytes, 4);
  bytes += "WAVEfmt ";
  PutLittleEndian(bytes, 16, 4);
  PutLittleEndian(bytes, 1, 2);     // PCM
  PutLittleEndian(bytes, 1, 2);     // channels
  PutLittleEndian(bytes, 8000, 4);  // sample rate
  // Bytes per second, 8000 * 1 * 2, then bytes per sample frame and bits per sample. All three
  // follow from the rate, channels and sample width, so they change together.
  PutLittleEndian(bytes, 16000, 4);
  PutLittleEndian(bytes, 2, 2);
  PutLittleEndian(bytes, 16, 2);
  bytes += "data";
  PutLittleEndian(bytes, dataBytes, 4);
  bytes.append(dataBytes, '\0');
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A 6 x 4 picture, red on the left half and blue on the right.
std::string WritePpm(const std::string& path) {
  std::string bytes = "P6\n6 4\n255\n";
  // The explicit length 3 keeps the zero bytes: without it the blue pixel would be an empty
  // string, as its first byte is zero.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) bytes += x < 3 ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(CliDecodeVerbs, InfoPrintsTheReportOfEveryFileAndNamesTheOnesThatFail) {
  TScratchFolder folder;
  // The space and colon in this name, and the Cyrillic letters in the next, must come back
  // unchanged in the report.
  const std::string wav = WriteWav(folder.Path() + "/tone 10:30.wav");
  const std::string picture = WritePpm(folder.Path() + "/картинка.ppm");
  const std::string missing = folder.Path() + "/missing.avi";

  const TCliResult both = RunCli({"info", wav, picture});
  ASSERT_EQ(both.ExitCode, 0) << both.Err;
  const size_t first = both.Out.find("File Name: " + wav + "\r\nFormat Name: wav\r\n");
  const size_t second = both.Out.find("File Name: " + picture + "\r\n");
  // Both positions are checked before they are compared, because npos is the largest size_t and a
  // missing second report would pass as the later one.
  ASSERT_NE(first, std::string::npos) << both.Out;
  ASSERT_NE(second, std::string::npos) << both.Out;
  EXPECT_LT(first, second) << "in the order given";
  EXPECT_THAT(both.Out, HasSubstr(": Audio: pcm_s16le, 8000 Hz"));
  EXPECT_THAT(both.Out, HasSubstr(", 6x4"));

  // The missing file comes first, so the report of the WAV file shows that the run went on after
  // the failure.
  const TCliResult oneMissing = RunCli({"info", missing, wav});
  EXPECT_EQ(oneMissing.ExitCode, 1);
  EXPECT_THAT(oneMissing.Err, HasSubstr(missing + ": No such file or directory\n"));
  EXPECT_THAT(oneMissing.Out, HasSubstr("File Name: " + wav + "\r\n")) << "the other files are still reported";
}

TEST(CliDecodeVerbs, ThumbWritesTheFirstPictureAsPngAtItsOwnSize) {
  TScratchFolder folder;
  const std::string picture = WritePpm(folder.Path() + "/picture.ppm");
  const std::string png = folder.Path() + "/thumb.png";
  const TCliResult made = RunCli({"thumb", picture, png});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  EXPECT_EQ(made.Out, "00:00:00.000\n") << "the picture's time";
  EXPECT_EQ(ReadFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");

  const TCliResult info = RunCli({"info", png});
  ASSERT_EQ(info.ExitCode, 0) << info.Err;
  EXPECT_THAT(info.Out, HasSubstr(": Video: png, rgb24, 6x4"));

  // PNG is lossless: the thumbnail of the thumbnail is the same file unless a colour channel moved.
  const std::string again = folder.Path() + "/again.png";
  ASSERT_EQ(RunCli({"thumb", png, again}).ExitCode, 0);
  EXPECT_EQ(ReadFile(again), ReadFile(png));
}

TEST(CliDecodeVerbs, ThumbOfAudioOnlyFileFails) {
  TScratchFolder folder;
  const std::string png = folder.Path() + "/thumb.png";
  const TCliResult result = RunCli({"thumb", WriteWav(folder.Path() + "/tone.wav"), png});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Err, "no video stream.\n");
  EXPECT_FALSE(std::filesystem::exists(png));
}

// The names in a folder.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // directory_iterator gives entries in no fixed order; sorting lets callers compare with a
  // written list.
  std::sort(names.begin(), names.end());
  return names;
}

// A thumbnail that does not fit (a file-size limit, a full disk) fails with the cause and leaves no part of
// itself: the file it was to replace keeps its content and no temporary file stays behind.
TEST(CliDecodeVerbs, ThumbThatDoesNotFitLeavesNothingBehind) {
  TScratchFolder folder;
  const std::string clip = folder.Name("clip.avi");
  const TCliResult made = RunCli({"engine", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=0.2",
                                  "-vcodec", "mpeg4", "-qscale", "2", clip});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  const std::string old = folder.Name("thumb.png");
  WriteFileBytes(old, "the previous thumbnail");

  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Only the soft limit is lowered. The hard limit stays, so the previous value can be set again
  // without privileges.
  const rlimit limit{4096, previous.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const TCliResult limited = RunCli({"thumb", clip, old});
  // The limit also binds the test process, so it is lifted right after the run, before a failing
  // check could leave the test early.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
  EXPECT_EQ(limited.ExitCode, 1);
  // 27 is EFBIG on Linux. Passing the limit also raises SIGXFSZ, which ends a process by default,
  // so exit code 1 with this text shows that the program lived to report the error.
  EXPECT_THAT(limited.Err, HasSubstr(old + ": Error number -27 occurred (File too large)"));
  EXPECT_EQ(ReadFile(old), "the previous thumbnail");
  EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"clip.avi", "thumb.png"}));

  // The clip is a regular file, so a path that uses it as a folder cannot be opened.
  const TCliResult notAFolder = RunCli({"thumb", clip, clip + "/thumb.png"});
  EXPECT_EQ(notAFolder.ExitCode, 1);
  EXPECT_THAT(notAFolder.Err, HasSubstr("(Not a directory)"));

  const std::string disk = folder.Name("disk");
  const TSmallDisk small(disk, "8k");
  // GTEST_SKIP leaves the test here, so this part stands last: the checks above have run even
  // where the small disk cannot be mounted.
  if (!small.Mounted()) GTEST_SKIP() << small.WhyNot();
  const TCliResult full = RunCli({"thumb", clip, disk + "/thumb.png"});
  EXPECT_EQ(full.ExitCode, 1);
  EXPECT_THAT(full.Err, HasSubstr(disk + "/thumb.png: Error number -28 occurred (No space left on device)"));
  EXPECT_TRUE(FolderNames(disk).empty());
}

}  // namespace
}  // namespace zephrion::test
