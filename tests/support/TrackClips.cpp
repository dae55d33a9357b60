/*
 * These functions only describe clips; nothing is encoded until a caller passes the spec to
 * GenerateClip. The bars are painted over the picture by a filter chain whose order matters:
 * dimming first, then bars, then noise, so that the grain also covers the black.
 */
#include "tests/support/TrackClips.h"

namespace zephrion::test {
namespace {

std::string Bar(int x, int y, int width, int height) {
  return "drawbox=x=" + std::to_string(x) + ":y=" + std::to_string(y) + ":w=" + std::to_string(width) +
         ":h=" + std::to_string(height) + ":color=black:t=fill";
}

// Grain over the whole picture, the bars included.
constexpr const char* kNoise = "noise=alls=12:allf=t";

}  // namespace

TClipSpec TwoLanguageClip(const std::string& fileName, const std::string& videoCodec, const std::string& audioCodec) {
  TClipSpec spec;
  spec.FileName = fileName;
  spec.VideoCodec = videoCodec;
  spec.AudioCodec = audioCodec;
  spec.AudioTracks = {{"eng", "English"}, {"ger", "Deutsch"}};
  return spec;
}

TClipSpec BarsClip(TBarsKind kind) {
  TClipSpec spec;
  spec.VideoCodec = "libx264";
  spec.Width = 640;
  // The bar positions below depend on this height: 480 less two bars of 60 rows leaves 640x360,
  // while 360 rows with 80 columns off each side leave 480x360.
  spec.Height = kind == TBarsKind::Letterbox || kind == TBarsKind::DarkScene ? 480 : 360;
  switch (kind) {
    case TBarsKind::Letterbox:
      spec.FileName = "bars_letterbox.mp4";
      spec.VideoFilter = Bar(0, 0, 640, 60) + "," + Bar(0, 420, 640, 60) + "," + kNoise;
      break;
    case TBarsKind::Pillarbox:
      spec.FileName = "bars_pillarbox.mp4";
      spec.VideoFilter = Bar(0, 0, 80, 360) + "," + Bar(560, 0, 80, 360) + "," + kNoise;
      break;
    case TBarsKind::DarkScene:
      spec.FileName = "bars_dark_scene.mp4";
      // Luma shrinks towards 16 and chroma towards 128, so white at 235 drops to about 38 while
      // black stays at 16.
      spec.VideoFilter =
          std::string("lutyuv=y='16+(val-16)/10':u='128+(val-128)/10':v='128+(val-128)/10':enable='lt(t,1)',") +
          Bar(0, 0, 640, 60) + "," + Bar(0, 420, 640, 60) + "," + kNoise;
      break;
    case TBarsKind::NoBars:
      spec.FileName = "bars_none.mp4";
      spec.VideoFilter = kNoise;
      break;
  }
  return spec;
}

}  // namespace zephrion::test
