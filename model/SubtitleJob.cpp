#include "model/SubtitleJob.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zephrion {
namespace {

struct TContainerCarriage {
  std::string_view Extensions;
  TSubtitleCarriage Carriage;
};
constexpr std::array kCarriages = {
    TContainerCarriage{".mkv.mka.", TSubtitleCarriage::Any},
    TContainerCarriage{".mp4.m4v.mov.3gp.3g2.", TSubtitleCarriage::MovText},
    TContainerCarriage{".webm.", TSubtitleCarriage::WebVtt},
};

// Text subtitle codecs Matroska stores as they are.
constexpr std::array<std::string_view, 4> kMatroskaTextCodecs = {"ass", "ssa", "subrip", "webvtt"};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The subtitle encoder for a kept track, "copy" for a stream copy; empty when the container refuses it.
std::string KeptCodec(TSubtitleCarriage carriage, const TSubtitleTrack& track) {
  switch (carriage) {
    case TSubtitleCarriage::Any:
      if (track.Bitmap) return "copy";
      return std::find(kMatroskaTextCodecs.begin(), kMatroskaTextCodecs.end(), track.Codec) != kMatroskaTextCodecs.end()
                 ? "copy"
                 : "ass";
    case TSubtitleCarriage::MovText:
      return track.Bitmap ? "" : track.Codec == "mov_text" ? "copy" : "mov_text";
    case TSubtitleCarriage::WebVtt:
      return track.Bitmap ? "" : track.Codec == "webvtt" ? "copy" : "webvtt";
    case TSubtitleCarriage::None:
      break;
  }
  return {};
}

void AddOptionLine(std::string& text, const std::string& name, const std::string& value) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += name + "=" + value + "\n";
}

// Every output stream named by a map, in the order the engine creates them: video, every audio track the
// output was given, then the subtitle.
void MapStreams(TOutputOptions& output, const TSubtitleSources& sources, const std::string& subtitleSource) {
  const auto map = [&output](int stream) { AddOptionLine(output.ExtOptions, "map", "0." + std::to_string(stream)); };
  if (!output.VideoDisable && sources.VideoStream >= 0) map(sources.VideoStream);
  if (!output.AudioDisable) {
    if (!output.AudioStreams.empty())
      for (const int stream : output.AudioStreams) map(stream);
    else if (sources.AudioStream >= 0)
      map(sources.AudioStream);
  }
  AddOptionLine(output.ExtOptions, "map", subtitleSource);
}

// The text subtitle filter on the picture the engine has cropped and scaled, ahead of any padding, so the
// text stays inside the picture. A clip that starts later shows the events of its own times.
std::string BurnFilter(const TMediaInfo& item, const std::string& file, int subtitleIndex) {
  std::string filter = "subtitles=filename=" + FilterGraphValue(file);
  if (subtitleIndex >= 0) filter += ":si=" + std::to_string(subtitleIndex);
  if (item.Clip && item.Clip->Enabled && item.Clip->StartTime > 0) {
    const std::string shift = std::to_string(item.Clip->StartTime) + "/1000000/TB";
    filter = "setpts=PTS+" + shift + "," + filter + ",setpts=PTS-" + shift;
  }
  return filter;
}

}  // namespace

TSubtitleCarriage SubtitleCarriageOf(const std::string& outputExt) {
  const std::string key = "." + Lower(outputExt) + ".";
  for (const TContainerCarriage& entry : kCarriages)
    if (entry.Extensions.find(key) != std::string_view::npos) return entry.Carriage;
  return TSubtitleCarriage::None;
}

const TSubtitleTrack* ChosenSubtitleTrack(const TSubtitleChoice& choice, const std::vector<TSubtitleTrack>& tracks) {
  if (choice.Track == kAddedSubtitleTrack) return choice.HasAddedFile() ? &choice.Added.Track : nullptr;
  if (choice.Track < 0 || choice.Track >= static_cast<int>(tracks.size())) return nullptr;
  return &tracks[static_cast<size_t>(choice.Track)];
}

TSubtitleRefusal ApplySubtitleChoice(const TMediaInfo& item, const TSubtitleSources& sources, TInputOptions& input,
                                     TOutputOptions& output) {
  const TSubtitleChoice& choice = item.Subtitles;
  // An output without pictures (an audio file) takes no subtitles.
  if (choice.Mode == TSubtitleMode::None || output.VideoDisable) {
    output.SubtitleDisable = true;
    return TSubtitleRefusal::None;
  }
  const TSubtitleTrack* track = ChosenSubtitleTrack(choice, sources.Tracks);
  if (track == nullptr) return TSubtitleRefusal::NoSuchTrack;
  const bool added = choice.Track == kAddedSubtitleTrack;

  if (choice.Mode == TSubtitleMode::Keep) {
    const TSubtitleCarriage carriage = SubtitleCarriageOf(item.OutputExt);
    if (carriage == TSubtitleCarriage::None) return TSubtitleRefusal::NotCarried;
    const std::string codec = KeptCodec(carriage, *track);
    if (codec.empty()) return TSubtitleRefusal::BitmapNotCarried;
    if (added) input.SubtitleFile = choice.Added.LibraryPath;
    output.SubtitleDisable = false;
    output.SubtitleCodec = codec;
    output.SubtitleLanguage = track->Language;
    MapStreams(output, sources, added ? "1.0" : "0." + std::to_string(track->StreamIndex));
    return TSubtitleRefusal::None;
  }

  output.SubtitleDisable = true;
  // Picture subtitles are blended into the decoded pictures, inside the part the crop keeps, and are then
  // scaled with them.
  if (track->Bitmap) {
    output.BurnSubtitleStream = track->StreamIndex;
    return TSubtitleRefusal::None;
  }
  const std::string burn =
      added ? BurnFilter(item, choice.Added.LibraryPath, -1) : BurnFilter(item, item.FilePath, choice.Track);
  output.VideoFilters = output.VideoFilters.empty() ? burn : burn + "," + output.VideoFilters;
  return TSubtitleRefusal::None;
}

TSubtitlePreview PreviewSubtitles(const TMediaInfo& item) {
  const TSubtitleChoice& choice = item.Subtitles;
  const TSubtitleTrack* track = ChosenSubtitleTrack(choice, item.SubtitleTracks);
  TSubtitlePreview preview;
  if (choice.Mode == TSubtitleMode::None || track == nullptr) return preview;
  if (choice.Track == kAddedSubtitleTrack) {
    preview.TextFile = choice.Added.LibraryPath;
  } else if (track->Bitmap) {
    preview.Stream = track->StreamIndex;
  } else {
    preview.TextFile = item.FilePath;
    preview.TextTrack = choice.Track;
  }
  return preview;
}

std::string FilterGraphValue(const std::string& value) {
  // The option level: quoted, a quote inside closed, escaped and opened again.
  std::string quoted = "'";
  for (const char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  // The graph level: its own special characters escaped.
  std::string escaped;
  for (const char c : quoted) {
    if (std::string_view("\\'[],;").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace zephrion
