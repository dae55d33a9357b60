// Frame hook modules: loading, entry points and their return codes, configuration per hook, order, release,
// the folder step, and the vhook option.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/FrameHook.h"
#include "media/ModuleLoader.h"
#include "tests/engine/EngineTestSupport.h"

namespace zephrion::test {
namespace {

const std::string kModuleDir = ZEPHRION_HOOK_MODULE_DIR;

std::string ModulePath(const std::string& name) { return kModuleDir + "/" + name + ".so"; }

// Builds a C style argument vector: the count leaves out the closing null, so an empty word list
// passes 0 and a vector holding just that null. The words come by value because the entries are
// writable pointers into them, and they live no longer than this call.
int Add(TFrameHookList& list, std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return FrameHookAdd(list, static_cast<int>(words.size()), argv.data());
}

// The counters are running totals of a module, not of one list, so the tests take a reading before
// and after and compare the difference.
struct THookStats {
  int Configured = 0;
  int Processed = 0;
  int Released = 0;
};

// Reaches the counters by loading the module by path once more and asking its HookStats entry.
// This relies on the loader handing back the library that the hooks already use, counters
// included. A module without that entry yields zeros.
THookStats StatsOf(const std::string& name) {
  std::string error;
  void* module = LoadModule(ModulePath(name), error);
  EXPECT_NE(module, nullptr) << error;
  using TStatsFn = void (*)(int*, int*, int*);
  auto stats = reinterpret_cast<TStatsFn>(ModuleEntry(module, "HookStats"));
  THookStats result;
  if (stats != nullptr) stats(&result.Configured, &result.Processed, &result.Released);
  return result;
}

// A 4x2 picture of one plane, all bytes Value.
struct TSmallPicture {
  // Eight bytes are two rows of four, so Linesize is 4 with no padding between rows. Picture
  // points into Bytes of this very object: a copy of the struct would still point at the
  // original's bytes.
  explicit TSmallPicture(uint8_t value) : Bytes(8, value) {
    Picture.Data[0] = Bytes.data();
    Picture.Linesize[0] = 4;
  }
  std::vector<uint8_t> Bytes;
  TFrameHookPicture Picture{};
};

TEST(FrameHookTest, SameModuleTwiceRunsBothHooksInOrderEachWithItsOwnConfiguration) {
  const THookStats before = StatsOf("zhook_picture");
  TFrameHookList list;
  ASSERT_EQ(Add(list, {ModulePath("zhook_picture"), "set", "10"}), 0);
  ASSERT_EQ(Add(list, {ModulePath("zhook_picture"), "add", "5"}), 0);
  ASSERT_EQ(list.Hooks.size(), 2u);
  // Separate contexts keep the two settings apart though both hooks run the same code. With a
  // shared one, the second Configure could overwrite "set 10" with "add 5".
  EXPECT_NE(list.Hooks[0].Ctx, list.Hooks[1].Ctx);

  TSmallPicture picture(200);
  FrameHookProcess(list, picture.Picture, AV_PIX_FMT_GRAY8, 4, 2, 40000);
  // The second hook sees what the first left: set to 10, then 5 added.
  EXPECT_EQ(picture.Bytes, std::vector<uint8_t>(8, 15));

  const THookStats after = StatsOf("zhook_picture");
  EXPECT_EQ(after.Configured - before.Configured, 2);
  EXPECT_EQ(after.Processed - before.Processed, 2);

  FrameHookRelease(list);
  EXPECT_TRUE(list.Hooks.empty());
  EXPECT_EQ(StatsOf("zhook_picture").Released - before.Released, 2);
}

// Each case ends at a different stage: no words at all and a missing entry point give -2, a module
// that can't be loaded gives -1, a Configure that fails gives -22. A missing Configure counts as
// an error just when arguments follow the module: with "x" the result is -2, alone it is 0.
TEST(FrameHookTest, ReturnCodesAndDiagnostics) {
  struct TCase {
    std::vector<std::string> Words;
    int Expected;
    std::string Diagnostic;
  };
  const std::string missing = kModuleDir + "/no_such_hook.so";
  const std::vector<TCase> cases = {
      {{}, -2, ""},
      {{missing}, -1, "no_such_hook.so"},
      {{ModulePath("zhook_noprocess")}, -2, "Failed to find Process entrypoint in " + ModulePath("zhook_noprocess")},
      {{ModulePath("zhook_noconfigure"), "x"},
       -2,
       "Failed to find Configure entrypoint in " + ModulePath("zhook_noconfigure")},
      {{ModulePath("zhook_failconfigure")}, -22, "Failed to Configure " + ModulePath("zhook_failconfigure")},
      {{ModulePath("zhook_noconfigure")}, 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Words.empty() ? "(no words)" : c.Words.back());
    TFrameHookList list;
    // Drops the lines of the earlier cases, so a match below can come from this case alone.
    TLogCapture::Clear();
    EXPECT_EQ(Add(list, c.Words), c.Expected);
    // A hook enters the list on result 0 and on no other; a half prepared one must not stay behind
    // to be run later.
    EXPECT_EQ(list.Hooks.size(), c.Expected == 0 ? 1u : 0u);
    if (!c.Diagnostic.empty()) {
      EXPECT_TRUE(TLogCapture::Contains(c.Diagnostic));
    }
  }
}

TEST(FrameHookTest, ModuleWithoutConfigureRunsUnconfigured) {
  TFrameHookList list;
  ASSERT_EQ(Add(list, {ModulePath("zhook_noconfigure")}), 0);
  EXPECT_EQ(list.Hooks[0].Ctx, nullptr);
  TSmallPicture picture(7);
  FrameHookProcess(list, picture.Picture, AV_PIX_FMT_GRAY8, 4, 2, 0);
  // The bytes go from 7 to 8, so Process did run, and it coped with the null context checked
  // above.
  EXPECT_EQ(picture.Bytes, std::vector<uint8_t>(8, 8));
}

TEST(FrameHookTest, FailedConfigureLeavesTheModuleLoadedAndTheListUnchanged) {
  const THookStats before = StatsOf("zhook_failconfigure");
  TFrameHookList list;
  ASSERT_EQ(Add(list, {ModulePath("zhook_noconfigure")}), 0);
  EXPECT_EQ(Add(list, {ModulePath("zhook_failconfigure"), "a"}), -22);
  EXPECT_EQ(list.Hooks.size(), 1u);
  // One more Configured proves that the failing module's Configure was really called, and that the
  // refusal did not come from an earlier stage such as a missing entry point.
  EXPECT_EQ(StatsOf("zhook_failconfigure").Configured - before.Configured, 1);
}

// Entries are compared whole and by exact case: "/opt/hooks2" and "/opt/HOOKS" don't count as
// "/opt/hooks", so the folder is put in front. A folder already listed keeps its place, even at
// the end. An empty path gives the folder alone, without a trailing colon, which would add an
// empty entry.
TEST(FrameHookTest, SearchPathGetsTheFolderOnceAndCaseMatters) {
  struct TCase {
    std::string Path;
    std::string Folder;
    std::string Expected;
  };
  const std::vector<TCase> cases = {
      {"/usr/bin:/bin", "/opt/hooks", "/opt/hooks:/usr/bin:/bin"},
      {"/usr/bin:/opt/hooks", "/opt/hooks", "/usr/bin:/opt/hooks"},
      {"/opt/HOOKS:/bin", "/opt/hooks", "/opt/hooks:/opt/HOOKS:/bin"},
      {"/opt/hooks2:/bin", "/opt/hooks", "/opt/hooks:/opt/hooks2:/bin"},
      {"", "/opt/hooks", "/opt/hooks"},
  };
  for (const TCase& c : cases) EXPECT_EQ(PathWithFolder(c.Path, c.Folder), c.Expected) << c.Path;
}

TEST(FrameHookTest, FolderStepRestoresTheDirectoryAndLeadsThePathOnce) {
  const std::string directory = std::filesystem::current_path().string();
  const char* oldPath = std::getenv("PATH");
  // Copied into a string because the pointer from getenv may go stale once the environment
  // changes, which adding hooks does. An unset PATH is treated as empty.
  const std::string savedPath = oldPath != nullptr ? oldPath : "";
  {
    TFrameHookList list;
    ASSERT_EQ(Add(list, {ModulePath("zhook_noconfigure")}), 0);
    ASSERT_EQ(Add(list, {ModulePath("zhook_noconfigure")}), 0);
    EXPECT_EQ(Add(list, {ModulePath("zhook_failconfigure")}), -22);
  }
  EXPECT_EQ(std::filesystem::current_path().string(), directory);
  // Three adds from the same folder, one of them failing, must leave the same PATH as a single
  // PathWithFolder call on the saved value.
  EXPECT_EQ(std::string(std::getenv("PATH")), PathWithFolder(savedPath, kModuleDir));

  // A bare name changes neither.
  const std::string pathNow = std::getenv("PATH");
  TFrameHookList list;
  EXPECT_EQ(Add(list, {"zhook_nowhere.so"}), -1);
  EXPECT_EQ(std::filesystem::current_path().string(), directory);
  EXPECT_EQ(std::string(std::getenv("PATH")), pathNow);
  ::setenv("PATH", savedPath.c_str(), 1);
}

TEST(FrameHookTest, RelativeModulePathIsLoadedFromTheCallersDirectory) {
  const std::filesystem::path directory = std::filesystem::current_path();
  // With modules in "/a/hooks" the directory becomes "/a" and the name
  // "./hooks/zhook_noconfigure.so". Were the name resolved after a change into the module's own
  // folder, the loader would look for "/a/hooks/hooks/zhook_noconfigure.so" and fail.
  std::filesystem::current_path(std::filesystem::path(kModuleDir).parent_path());
  TFrameHookList list;
  const int result =
      Add(list, {"./" + std::filesystem::path(kModuleDir).filename().string() + "/zhook_noconfigure.so"});
  // The working directory belongs to the whole process, so it is put back before anything is
  // checked and before later tests run.
  std::filesystem::current_path(directory);
  EXPECT_EQ(result, 0);
}

// Both a run of spaces and "|" have to end the module path; otherwise the rest would be taken as
// part of the file name, the load would fail and SetOption would raise, ending the test.
TEST(FrameHookTest, VhookOptionSplitsItsValueAndFailsWithTheValue) {
  TPreparedJob job;
  job.SetOption("vhook", ModulePath("zhook_picture") + "  set 9");
  job.SetOption("vhook", ModulePath("zhook_picture") + "|add|3");
  EXPECT_TRUE(job.Options().UsingVideoHook);

  TPreparedJob failing;
  const std::string value = ModulePath("zhook_failconfigure") + " x";
  // The message repeats the value as given, argument included, not just the module path split from
  // it.
  EXPECT_EQ(RaisedMessage([&] { failing.SetOption("vhook", value); }), "Failed to add video hook function: " + value);
  EXPECT_FALSE(failing.Options().UsingVideoHook);
}

}  // namespace
}  // namespace zephrion::test
