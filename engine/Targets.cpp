// Disc targets: the codecs, container, picture size, rates and audio settings that VCD, SVCD, DVD and DV
// require, for the television norm of the material.
#include <cmath>
#include <optional>

#include "engine/FFmpeg.h"
#include "media/FFLog.h"

namespace zephrion {
namespace {

// Film shares the NTSC picture sizes and GOP length and differs in its frame rate.
enum class TNorm { Pal, Ntsc, Film };

// PAL for 25 frames per second, NTSC for 29.97 and 23.976; the rate in thousandths.
std::optional<TNorm> NormOfRate(AVRational rate) {
  // No denominator means no known rate, and the division below needs one.
  if (rate.den == 0) return std::nullopt;
  // 30000/1001 rounds to 29970 and 24000/1001 to 23976; a plain 24/1 gives 24000 and matches no
  // norm.
  const long thousandths = std::lround(rate.num * 1000.0 / rate.den);
  if (thousandths == 25000) return TNorm::Pal;
  if (thousandths == 29970 || thousandths == 23976) return TNorm::Ntsc;
  return std::nullopt;
}

}  // namespace

// An explicit norm wins. Otherwise the norm comes from the frame rate option, then from the first
// input video stream with a recognised rate, then from defaultNorm, and is PAL if that names
// neither film nor ntsc. The type is tested only afterwards, so an unknown one throws with no
// option set.
void TCustomFFmpeg::ApplyTarget(const std::string& type, const std::string& norm, const std::string& defaultNorm) {
  TNorm chosen;
  if (norm == "pal") {
    chosen = TNorm::Pal;
  } else if (norm == "ntsc") {
    chosen = TNorm::Ntsc;
  } else if (norm == "film") {
    chosen = TNorm::Film;
  } else {
    if (State.FrameRate.den == 0) throw FFmpegException("frame_rate is invalid.");
    std::optional<TNorm> found = NormOfRate(State.FrameRate);
    for (size_t f = 0; f < InputFiles.size() && !found; ++f)
      for (const TInputStreamEntry& stream : InputFiles[f].Streams)
        if (!found && stream.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
          found = NormOfRate(stream.Stream->avg_frame_rate);
    // Film is reached here only through defaultNorm, since NormOfRate reports 23.976 as NTSC.
    chosen = found ? *found : defaultNorm == "film" ? TNorm::Film : defaultNorm == "ntsc" ? TNorm::Ntsc : TNorm::Pal;
    if (State.Verbose > 0)
      GetLogger().LogFmt(this, llVerbose, "Assuming %s for target.", chosen == TNorm::Pal ? "PAL" : "NTSC");
  }
  const bool ntscLike = chosen != TNorm::Pal;
  // The NTSC and film rates are passed as exact fractions, because a rounded 29.97 would drift
  // from the true rate.
  const std::string rate = chosen == TNorm::Pal ? "25" : chosen == TNorm::Ntsc ? "30000/1001" : "24000/1001";
  const char* gop = ntscLike ? "18" : "15";
  // An aspect ratio chosen before the target is kept; the target only fills in a missing one.
  const auto assumeAspect = [this](const char* aspect) {
    if (State.FrameAspectRatio != 0) return;
    GetLogger().LogFmt(this, llInfo, "Assuming %s for aspect ratio", aspect);
    SetOption("aspect", aspect);
  };

  if (type == "vcd") {
    SetOption("vcodec", "mpeg1video");
    SetOption("acodec", "mp2");
    SetOption("f", "vcd");
    SetOption("s", ntscLike ? "352x240" : "352x288");
    SetOption("r", rate);
    SetLibraryOption("g", gop);
    // The same value for b, maxrate and minrate asks for a constant bit rate, while SVCD and DVD
    // below let it vary up to maxrate.
    SetLibraryOption("b", "1150000");
    SetLibraryOption("maxrate", "1150000");
    SetLibraryOption("minrate", "1150000");
    SetLibraryOption("bufsize", "327680");
    SetLibraryOption("ab", "224000");
    State.AudioSampleRate = 44100;
    State.AudioChannels = 2;
    SetLibraryOption("packetsize", "2324");
    SetLibraryOption("muxrate", "1411200");
    State.MuxPreload = 0.44f;
    assumeAspect("4:3");
  } else if (type == "svcd") {
    SetOption("vcodec", "mpeg2video");
    SetOption("acodec", "mp2");
    SetOption("f", "svcd");
    SetOption("s", ntscLike ? "480x480" : "480x576");
    SetOption("r", rate);
    SetLibraryOption("g", gop);
    SetLibraryOption("b", "2040000");
    SetLibraryOption("maxrate", "2516000");
    SetLibraryOption("minrate", "0");
    SetLibraryOption("bufsize", "1835008");
    // The scan offset of SVCD is an option of the MPEG-2 encoder itself.
    SetLibraryOption("scan_offset", "1");
    SetLibraryOption("ab", "224000");
    State.AudioSampleRate = 44100;
    SetLibraryOption("packetsize", "2324");
    // Only mono is raised to stereo; another channel count stays as it was, whereas VCD and DV
    // force two channels.
    if (State.AudioChannels == 1) State.AudioChannels = 2;
    assumeAspect("4:3");
  } else if (type == "dvd") {
    SetOption("vcodec", "mpeg2video");
    SetOption("acodec", "ac3");
    SetOption("f", "dvd");
    SetOption("s", ntscLike ? "720x480" : "720x576");
    SetOption("r", rate);
    SetLibraryOption("g", gop);
    SetLibraryOption("b", "6000000");
    SetLibraryOption("maxrate", "9000000");
    SetLibraryOption("minrate", "0");
    SetLibraryOption("bufsize", "1835008");
    SetLibraryOption("packetsize", "2048");
    SetLibraryOption("muxrate", "10080000");
    SetLibraryOption("ab", "448000");
    State.AudioSampleRate = 48000;
    if (State.AudioChannels == 1) State.AudioChannels = 2;
    assumeAspect("16:9");
  } else if (type == "dv" || type == "dv50") {
    // No codec, bit rate or aspect is set for DV; size, pixel format and frame rate describe the
    // picture. The pixel format depends on the norm for dv but is yuv422p for dv50 in both.
    SetOption("f", "dv");
    SetOption("s", ntscLike ? "720x480" : "720x576");
    SetOption("pix_fmt", type == "dv50" ? "yuv422p" : ntscLike ? "yuv411p" : "yuv420p");
    SetOption("r", rate);
    State.AudioSampleRate = 48000;
    State.AudioChannels = 2;
  } else {
    throw FFmpegException("Unknown target type");
  }
}

}  // namespace zephrion
