// zephrion-cli info and thumb: reports of several files, failures named per file, thumbnails as PNG.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

using ::testing::HasSubstr;

void PutLittleEndian(std::string& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
}

// A quarter of a second of silence: 8000 Hz, mono, 16 bits.
std::string WriteWav(const std::string& path) {
  const uint32_t dataBytes = 2000 * 2;
  std::string bytes = "RIFF";
  PutLittleEndian(bytes, 36 + dataBytes, 4);
  bytes += "WAVEfmt ";
  PutLittleEndian(bytes, 16, 4);
  PutLittleEndian(bytes, 1, 2);     // PCM
  PutLittleEndian(bytes, 1, 2);     // channels
  PutLittleEndian(bytes, 8000, 4);  // sample rate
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
  const std::string wav = WriteWav(folder.Path() + "/tone 10:30.wav");
  const std::string picture = WritePpm(folder.Path() + "/картинка.ppm");
  const std::string missing = folder.Path() + "/missing.avi";

  const TCliResult both = RunCli({"info", wav, picture});
  ASSERT_EQ(both.ExitCode, 0) << both.Err;
  const size_t first = both.Out.find("File Name: " + wav + "\r\nFormat Name: wav\r\n");
  const size_t second = both.Out.find("File Name: " + picture + "\r\n");
  ASSERT_NE(first, std::string::npos) << both.Out;
  ASSERT_NE(second, std::string::npos) << both.Out;
  EXPECT_LT(first, second) << "in the order given";
  EXPECT_THAT(both.Out, HasSubstr(": Audio: pcm_s16le, 8000 Hz"));
  EXPECT_THAT(both.Out, HasSubstr(", 6x4"));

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

}  // namespace
}  // namespace zephrion::test
