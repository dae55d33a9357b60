// zephrion-cli thumb FILE OUT.png: the first picture of the first video stream as a PNG file in the shape it
// is shown in (pixels that are not square are scaled to the display width, as the file list draws its
// thumbnails); prints the picture's time.
#include <cstdio>

#include "app/cli/CliPng.h"
#include "app/cli/CliSupport.h"
#include "decode/FFDecoder.h"
#include "media/DisplayText.h"
#include "media/LibraryErrors.h"
#include "media/PictureGeometry.h"
#include "media/SameFile.h"
#include "media/UnicodeIO.h"

namespace zephrion::cli {
namespace {

int RunThumb(const TCliArgs& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: zephrion-cli thumb FILE OUT.png\n");
    return 2;
  }
  const std::string& input = args[0];
  const std::string& output = args[1];
  TCliLog log(llQuiet);
  if (!LoadLibrariesForCli(kEngineLibraries)) return 1;
  if (const std::string refusal = OutputIsInputRefusal(output, {LocalFileName(input)}); !refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return 1;
  }

  TFFDecoder decoder;
  Bitmap bitmap;
  if (!decoder.LoadFile(input) || !decoder.Decode(-1) || !decoder.CopyToBitmap(bitmap)) {
    std::fprintf(stderr, "%s\n", decoder.LastErrorMessage().c_str());
    return 1;
  }
  const TPictureSize picture{bitmap.Width(), bitmap.Height()};
  const int stream = decoder.CurrentVideoStream();
  const TPictureSize shown = DisplaySize(picture, StreamSampleAspect(*decoder.FormatContext()->streams[stream]));
  if (shown != picture && !ScaleBitmap(Bitmap(bitmap), shown.Width, shown.Height, bitmap)) {
    std::fprintf(stderr, "%s\n", LibraryErrorText(input, AVERROR(ENOMEM)).c_str());
    return 1;
  }
  if (!WritePngFile(bitmap, output)) return 1;
  std::printf("%s\n", FormatMediaTime(decoder.FramePTS()).c_str());
  return 0;
}

const TCliVerbRegistrar kRegistrar{{"thumb", "thumb FILE OUT.png", RunThumb}};

}  // namespace
}  // namespace zephrion::cli
