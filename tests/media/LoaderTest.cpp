// The run-time loader: file names, library folders, refused libraries, sets, unloading and reloading.
// The refused libraries are stand-ins built next to the tests (fakelibs/) with sonames of their own, so
// the real libraries load again afterwards in the same process; every test leaves all libraries loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "media/Av.h"
#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "media/LibraryHolders.h"

namespace zephrion::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Tests may unload libraries and redirect the search folder freely: the path is saved when the
// fixture is built, and TearDown puts it back and loads the full set again.
class TLoaderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The path comes first, because loading with a test's folder still set could pick up a refused
    // library again.
    SetLibraryPath(SavedPath);
    ASSERT_TRUE(LoadLibs(kAllLibraries)) << GetLastLoadError();
  }

  static std::string FakeFolder(const char* name) { return std::string(ZEPHRION_FAKE_LIBS_DIR) + "/" + name; }

  // The real libswscale is bound and works.
  static void ExpectRealSwScale() {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(IsLibLoaded(TLibrary::SwScale)) << GetLastLoadError();
    EXPECT_THAT(LoadedLibraryPath(TLibrary::SwScale), Not(HasSubstr(ZEPHRION_FAKE_LIBS_DIR)));
    // Calling through the bound pointers shows that they lead into a working library, which the
    // loaded flag alone would not.
    EXPECT_EQ(AV_VERSION_MAJOR(av::swscale_version()), LIBSWSCALE_VERSION_MAJOR);
    TSwsPtr scaler(av::sws_getCachedContext(nullptr, 16, 16, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_BGR24, SWS_BICUBIC,
                                            nullptr, nullptr, nullptr));
    EXPECT_NE(scaler, nullptr);
  }

  const std::string SavedPath = GetLibraryPath();
};

// Only the naming is checked and nothing is loaded, so no fixture is needed. The numbers are
// literals, so moving to headers of another major version means updating these rows.
TEST(LoaderNamesTest, FileNamesFollowTheHeadersMajorVersions) {
  struct TCase {
    TLibrary Library;
    const char* FileName;
  } cases[] = {
      {TLibrary::AvUtil, "libavutil.so.57"},
      {TLibrary::SwResample, "libswresample.so.4"},
      {TLibrary::SwScale, "libswscale.so.6"},
      {TLibrary::PostProc, "libpostproc.so.56"},
      {TLibrary::AvCodec, "libavcodec.so.59"},
      {TLibrary::AvFormat, "libavformat.so.59"},
      {TLibrary::AvFilter, "libavfilter.so.8"},
      {TLibrary::AvDevice, "libavdevice.so.59"},
      {TLibrary::Crt, "libc.so.6"},
      {TLibrary::Sdl, "libSDL2-2.0.so.0"},
  };
  for (const TCase& c : cases) EXPECT_EQ(LibraryFileName(c.Library), c.FileName);
}

TEST_F(TLoaderTest, LibraryWithoutABoundNameIsRefusedAndUnloaded) {
  const std::string folder = FakeFolder("without-free-context");
  const std::string file = folder + "/" + LibraryFileName(TLibrary::SwScale);
  // If the file were missing, the loader would fall back to the system's library and the load
  // would succeed, so its presence is checked first.
  ASSERT_EQ(access(file.c_str(), R_OK), 0) << file;

  // The library must be unloaded before the path changes matter: the next load has to search
  // again.
  UnloadLib(TLibrary::SwScale);
  SetLibraryPath(folder);
  EXPECT_FALSE(LoadLib(TLibrary::SwScale));
  // The message names the function that could not be bound and the full path of the file it was
  // looked up in.
  EXPECT_THAT(GetLastLoadError(), StartsWith("Load function sws_freeContext@" + file + " error: "));
  EXPECT_FALSE(IsLibLoaded(TLibrary::SwScale));
  EXPECT_EQ(av::swscale_version, nullptr) << "no name stays bound to the refused library";

  // In a set, the failure unloads every member again, also those that loaded (from the system) before it.
  const TLibrarySet set{TLibrary::AvUtil, TLibrary::SwResample, TLibrary::SwScale};
  EXPECT_FALSE(LoadLibs(set));
  EXPECT_THAT(GetLastLoadError(), StartsWith("Load function sws_freeContext@" + file + " error: "));
  for (TLibrary member : {TLibrary::AvUtil, TLibrary::SwResample, TLibrary::SwScale})
    EXPECT_FALSE(IsLibLoaded(member)) << LibraryBaseName(member);
  // A null av_malloc shows that avutil's own names were unbound too, not just its loaded flag
  // cleared.
  EXPECT_EQ(av::av_malloc, nullptr);
  EXPECT_TRUE(IsLibLoaded(TLibrary::AvCodec)) << "libraries outside the set are left alone";

  SetLibraryPath("");
  // The same set loads once the folder is gone from the path, so the two failures left nothing
  // behind that blocks it.
  ASSERT_TRUE(LoadLibs(set)) << GetLastLoadError();
  ExpectRealSwScale();
}

TEST_F(TLoaderTest, LibraryOfAnotherMajorVersionIsRefused) {
  const std::string folder = FakeFolder("old-major");
  const std::string file = folder + "/" + LibraryFileName(TLibrary::SwScale);
  ASSERT_EQ(access(file.c_str(), R_OK), 0) << file;
  // With and without a trailing separator the folder names the same file.
  for (const std::string& path : {folder, folder + "/"}) {
    UnloadLib(TLibrary::SwScale);
    SetLibraryPath(path);
    EXPECT_FALSE(LoadLib(TLibrary::SwScale));
    const std::string error = GetLastLoadError();
    const std::string start = "Load library " + file + " error: ";
    ASSERT_THAT(error, StartsWith(start));
    const std::string reason = error.substr(start.size());
    // With version 6 headers the reason has to mention 5.0.0 for the refused library and 6 for the
    // headers.
    EXPECT_THAT(reason, HasSubstr(std::to_string(LIBSWSCALE_VERSION_MAJOR - 1) + ".0.0")) << "the library's";
    EXPECT_THAT(reason, HasSubstr(std::to_string(LIBSWSCALE_VERSION_MAJOR))) << "the headers'";
    EXPECT_FALSE(IsLibLoaded(TLibrary::SwScale));
    // Refusal comes with unbound names, so a caller cannot reach the old library through a pointer
    // left over.
    EXPECT_EQ(av::sws_scale, nullptr);
  }
  SetLibraryPath("");
  ASSERT_TRUE(LoadLib(TLibrary::SwScale)) << GetLastLoadError();
  ExpectRealSwScale();
}

TEST_F(TLoaderTest, FolderWithoutTheFileFallsBackToTheSystem) {
  UnloadLib(TLibrary::AvUtil);
  SetLibraryPath(FakeFolder("old-major"));  // holds only a libswscale
  // A folder that lacks the file is not an error, unlike one whose file is refused: that failure
  // does not fall back.
  ASSERT_TRUE(LoadLib(TLibrary::AvUtil)) << GetLastLoadError();
  EXPECT_THAT(LoadedLibraryPath(TLibrary::AvUtil), HasSubstr(LibraryFileName(TLibrary::AvUtil)));
  EXPECT_THAT(LoadedLibraryPath(TLibrary::AvUtil), Not(HasSubstr(ZEPHRION_FAKE_LIBS_DIR)));
}

TEST_F(TLoaderTest, SetQueries) {
  EXPECT_TRUE(AreLibsLoaded(kAllLibraries));
  UnloadLib(TLibrary::PostProc);
  EXPECT_FALSE(IsLibLoaded(TLibrary::PostProc));
  EXPECT_FALSE(AreLibsLoaded(kAllLibraries));
  EXPECT_TRUE(AreLibsLoaded(kEngineLibraries)) << "the engine's set has no postproc";
  // One missing member is enough to make the answer false.
  EXPECT_FALSE(AreLibsLoaded(TLibrarySet{TLibrary::AvCodec, TLibrary::PostProc}));
  EXPECT_TRUE(LoadLibs(TLibrarySet{TLibrary::PostProc}));
  EXPECT_TRUE(AreLibsLoaded(kAllLibraries));
}

TEST_F(TLoaderTest, AvFormatUnloadsAndLoadsAgain) {
  UnloadLib(TLibrary::AvFormat);
  EXPECT_FALSE(IsLibLoaded(TLibrary::AvFormat));
  // Unloading resets the function pointers and, below, the recorded path; avcodec, on which
  // avformat depends, stays loaded.
  EXPECT_EQ(av::avformat_version, nullptr);
  EXPECT_TRUE(IsLibLoaded(TLibrary::AvCodec));
  EXPECT_TRUE(LoadedLibraryPath(TLibrary::AvFormat).empty());
  // Nothing unloads inside the loop, so the second round asks for a library that is already
  // loaded, which must succeed and keep its bindings.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(LoadLib(TLibrary::AvFormat)) << GetLastLoadError();
    EXPECT_EQ(AV_VERSION_MAJOR(av::avformat_version()), LIBAVFORMAT_VERSION_MAJOR);
    EXPECT_THAT(LoadedLibraryPath(TLibrary::AvFormat), HasSubstr("libavformat.so."));
    EXPECT_THAT(LoadedLibraryVersion(TLibrary::AvFormat), StartsWith(std::to_string(LIBAVFORMAT_VERSION_MAJOR) + "."));
  }
  EXPECT_TRUE(AreLibsLoaded(kAllLibraries));
}

void SilentLibraryLog(void*, int, const char*, va_list) {}

// Loading avutil connects the library's log to the logger, every time.
TEST_F(TLoaderTest, AvUtilConnectsTheLibraryLog) {
  TFFLogger logger;
  logger.SetLogLevel(llWarning);
  std::vector<std::string> lines;
  logger.SetOnLog([&](const void*, uint32_t, TLogLevel, const std::string& text) { lines.push_back(text); });
  // With the library silenced beforehand, a line can reach the logger only if loading avutil
  // installs the callback and the level anew.
  av::av_log_set_callback(SilentLibraryLog);
  av::av_log_set_level(AV_LOG_QUIET);
  UnloadLib(TLibrary::AvUtil);
  ASSERT_TRUE(LoadLib(TLibrary::AvUtil)) << GetLastLoadError();
  EXPECT_EQ(av::av_log_get_level(), AV_LOG_WARNING) << "the logger's level reaches the library";
  av::av_log(nullptr, AV_LOG_WARNING, "after loading avutil\n");
  // The recorded line comes without its line feed.
  EXPECT_EQ(lines, std::vector<std::string>{"after loading avutil"});
  // The logger passes its level on to the library, so this leaves the library at the info level
  // for later tests.
  logger.SetLogLevel(llInfo);
}

}  // namespace
}  // namespace zephrion::test
