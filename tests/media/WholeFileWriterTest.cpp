#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "media/WholeFileWriter.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

std::string Content(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int FolderEntries(const std::string& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.exists() ? 1 : 0;
  return count;
}

// A full disk, a file-size limit and a folder on the way that is a file are in the thumbnail verb's tests.
TEST(WholeFileWriter, ReplacesTheFileOnlyWithTheWholeContent) {
  TScratchFolder folder;
  const std::string name = folder.Name("picture.png");
  ASSERT_EQ(WriteWholeFile(name, "first"), 0);
  EXPECT_EQ(Content(name), "first");
  ASSERT_EQ(WriteWholeFile(name, std::string(100000, 'x')), 0);
  EXPECT_EQ(Content(name), std::string(100000, 'x'));
  EXPECT_EQ(FolderEntries(folder.Path()), 1) << "no temporary file stays";

  std::filesystem::create_directory(folder.Name("a folder"));
  EXPECT_EQ(WriteWholeFile(folder.Name("a folder"), "bytes"), EISDIR);
  EXPECT_TRUE(std::filesystem::is_directory(folder.Name("a folder")));
  EXPECT_EQ(WriteWholeFile(folder.Name("missing/picture.png"), "bytes"), ENOENT);
  EXPECT_EQ(FolderEntries(folder.Path()), 2);
}

// What a write killed in the middle leaves, beside files of other names and kinds and a temporary that is
// still being written (its writer holds the lock).
TEST(WholeFileWriter, OnlyTemporariesNoWriterHoldsAreRemoved) {
  TScratchFolder folder;
  TScratchFolder elsewhere;
  struct TCase {
    const char* Name;
    const char* Bytes;  // nullptr: made otherwise below
    bool Removed;
  };
  const TCase cases[] = {
      {".zephrion-a1b2c3d4", "half a journal", true},
      {".zephrion-oldempty", "", true},   // killed before its first byte, long ago
      {".zephrion-newempty", "", false},  // its writer may be about to lock it
      {".zephrion-heldheld", "being written", false},
      {".zephrion-short", "x", false},
      {".zephrion-ABCDEFGH", "x", false},
      {"zephrion-a1b2c3d4", "x", false},
      {".zephrion-a1b2c3d4.xml", "x", false},
      {"list-12-abcdefgh.xml", "x", false},
      {".zephrion-folder00", nullptr, false},
      {".zephrion-linklink", nullptr, false},
  };
  for (const TCase& c : cases)
    if (c.Bytes != nullptr) folder.Write(c.Name, c.Bytes);
  std::filesystem::create_directory(folder.Name(".zephrion-folder00"));
  elsewhere.Write("target", "not ours");
  std::filesystem::create_symlink(elsewhere.Name("target"), folder.Name(".zephrion-linklink"));
  std::filesystem::last_write_time(folder.Name(".zephrion-oldempty"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  const int held = ::open(folder.Name(".zephrion-heldheld").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  EXPECT_EQ(RemoveStaleTemporaries(folder.Path()), 2);
  for (const TCase& c : cases)
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(folder.Name(c.Name))), !c.Removed) << c.Name;
  EXPECT_EQ(Content(elsewhere.Name("target")), "not ours");
  ::close(held);
  EXPECT_EQ(RemoveStaleTemporaries(folder.Path()), 1) << "its writer is gone now";
  EXPECT_EQ(RemoveStaleTemporaries(folder.Name("missing")), 0);
}

// Another program starting while this one writes never takes a temporary from under it.
TEST(WholeFileWriter, WritesGoOnWhileAnotherProgramClearsTheFolder) {
  TScratchFolder folder;
  std::atomic<bool> writing = true;
  std::atomic<int> removed = 0;
  std::thread clearing([&] {
    while (writing) removed += RemoveStaleTemporaries(folder.Path());
  });
  const std::string bytes(200000, 'j');
  int failures = 0;
  for (int i = 0; i < 200; ++i) failures += WriteWholeFile(folder.Name("list-1-abcdefgh.xml"), bytes) != 0 ? 1 : 0;
  writing = false;
  clearing.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(Content(folder.Name("list-1-abcdefgh.xml")), bytes);
}

}  // namespace
}  // namespace zephrion::test
