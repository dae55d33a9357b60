/*
 * Maps preset names to ready option text without parsing it. The table is put together on first
 * use from fixed blocks and small builders, and both lookups read that one table, so names and
 * texts cannot drift apart. Line order carries meaning: a text may name an option twice, as
 * libx264-fastfirstpass does with subq=7 and then subq=2, and a reader applying lines from top to
 * bottom ends with the later value.
 */
#include "engine/PresetTable.h"

#include <utility>

#include "engine/OptionText.h"

namespace zephrion {
namespace {

// The full-featured settings of the classic default: CABAC, three B-frames with weighted prediction,
// 8x8 transform, hexagon search, sub-pixel refinement 7, three references.
const std::string kDefaultLines =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=i8x8,i4x4,p8x8,b8x8\n"
    "me_method=hex\n"
    "subq=7\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=3\n"
    "direct-pred=spatial\n"
    "trellis=1\n"
    "mixed-refs=1\n"
    "weightb=1\n"
    "8x8dct=1\n"
    "fast-pskip=1\n"
    "wpredp=2\n";

// What a first pass can do without: partitions, search range, refinement, references, trellis, the
// 8x8 transform, B-frame pyramids and weighted B prediction.
const std::string kFastFirstPassLines =
    "partitions=none\n"
    "me_method=dia\n"
    "subq=2\n"
    "refs=1\n"
    "direct-pred=auto\n"
    "trellis=0\n"
    "b-pyramid=none\n"
    "weightb=0\n"
    "mixed-refs=0\n"
    "8x8dct=0\n"
    "fast-pskip=1\n";

// Baseline features only: no CABAC, no B-frames, no 8x8 transform, no weighted prediction.
const std::string kBaselineLines =
    "coder=0\n"
    "bf=0\n"
    "weightb=0\n"
    "8x8dct=0\n"
    "wpredp=0\n";

// Ends in a line break like the blocks above, because texts are joined by plain concatenation;
// without it two options would run into one line.
std::string Speed(const std::string& preset) { return "preset=" + preset + "\n"; }
// The preset line comes first so that the cheaper settings are applied on top of it: for "slow"
// the text is preset=slow, fastfirstpass=1, then partitions=none and the rest.
std::string FirstPass(const std::string& preset) { return Speed(preset) + "fastfirstpass=1\n" + kFastFirstPassLines; }
// A constant quantizer of 0 is x264's lossless mode for 8-bit video, so the preset here trades
// encoding time against size, not picture quality.
std::string Lossless(const std::string& preset) { return Speed(preset) + "qp=0\n"; }

const std::vector<std::pair<std::string, std::string>>& Table() {
  // Built once, on the first call. The blocks above are namespace-scope strings, so that call must
  // not come from another file's static initialiser, which could run before they are filled.
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"libx264-baseline", kBaselineLines},
      {"libx264-default", kDefaultLines},
      {"libx264-fast", Speed("fast")},
      {"libx264-fast_firstpass", FirstPass("fast")},
      {"libx264-faster", Speed("faster")},
      {"libx264-faster_firstpass", FirstPass("faster")},
      {"libx264-fastfirstpass", kDefaultLines + "fastfirstpass=1\n" + kFastFirstPassLines},
      {"libx264-hq", Speed("slow")},
      {"libx264-ipod320", kBaselineLines + "level=13\nmaxrate=768000\nbufsize=3000000\n"},
      {"libx264-ipod640", kBaselineLines + "level=30\nmaxrate=10000000\nbufsize=10000000\n"},
      {"libx264-lossless_fast", Lossless("fast")},
      {"libx264-lossless_max", Lossless("placebo")},
      {"libx264-lossless_medium", Lossless("medium")},
      {"libx264-lossless_slow", Lossless("slow")},
      {"libx264-lossless_slower", Lossless("slower")},
      {"libx264-lossless_ultrafast", Lossless("ultrafast")},
      {"libx264-main", "profile=main\n"},
      {"libx264-max", Speed("placebo")},
      {"libx264-medium", Speed("medium")},
      {"libx264-medium_firstpass", FirstPass("medium")},
      {"libx264-normal", Speed("fast")},
      {"libx264-placebo", Speed("placebo")},
      {"libx264-placebo_firstpass", FirstPass("placebo")},
      {"libx264-slow", Speed("slow")},
      {"libx264-slow_firstpass", FirstPass("slow")},
      {"libx264-slower", Speed("slower")},
      {"libx264-slower_firstpass", FirstPass("slower")},
      // A first pass that keeps the full settings, for the best statistics.
      {"libx264-slowfirstpass", kDefaultLines + "fastfirstpass=0\n"},
      {"libx264-superfast", Speed("superfast")},
      {"libx264-superfast_firstpass", FirstPass("superfast")},
      {"libx264-ultrafast", Speed("ultrafast")},
      {"libx264-ultrafast_firstpass", FirstPass("ultrafast")},
      {"libx264-veryfast", Speed("veryfast")},
      {"libx264-veryfast_firstpass", FirstPass("veryfast")},
      {"libx264-veryslow", Speed("veryslow")},
      {"libx264-veryslow_firstpass", FirstPass("veryslow")},
  };
  return table;
}

}  // namespace

const std::vector<std::string>& BuiltInPresetNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> result;
    // Copied in row order, so a new table row shows up in the list without further work.
    for (const auto& entry : Table()) result.push_back(entry.first);
    return result;
  }();
  return names;
}

std::optional<std::string> BuiltInPreset(const std::string& name) {
  // The first match wins, so two rows must differ by more than case. "LIBX264-HQ" finds libx264-hq
  // and returns its preset=slow line.
  for (const auto& [presetName, text] : Table())
    if (SameTextNoCase(presetName, name)) return text;
  return std::nullopt;
}

}  // namespace zephrion
