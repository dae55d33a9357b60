/*
 * Turns the rows of a batch list into an XML document and back, and puts settings read this way
 * onto an item. VisitSettings names each value once and runs with either the writer or the reader
 * as its Fields, so both directions share names and order. Reading is all or nothing: a wrong
 * value is thrown by the reader and ends in ReadListJournal as an error text with an empty
 * journal. Profiles and codec choices travel by name and are looked up in the catalogue.
 * RestoreItemSettings repeats the round trip through a scratch element, and the last function
 * judges a recorded output by its name.
 */
#include "batch/ListJournal.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "batch/ItemSettings.h"
#include "batch/ItemSubtitles.h"
#include "model/PfDataService.h"

namespace zephrion {
namespace {

constexpr const char* kRootName = "zephrion-list";
constexpr const char* kItemName = "item";
// The upper limit for times that only have to be non-negative.
constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

// The reader searches this list, so a mode missing here would be written but refused on reading.
constexpr TSubtitleMode kSubtitleModes[] = {TSubtitleMode::None, TSubtitleMode::Keep, TSubtitleMode::Burn};

// The reader compares with these words too, so changing one makes journals already on disk
// unreadable.
const char* ModeName(TSubtitleMode mode) {
  switch (mode) {
    case TSubtitleMode::Keep:
      return "keep";
    case TSubtitleMode::Burn:
      return "burn";
    case TSubtitleMode::None:
      break;
  }
  return "none";
}

// Every value of an item the journal keeps, under its attribute name: the one list of them, used to write,
// to read and to restore. A new setting of the item's record is added here and nowhere else. (The profile
// and the two codec choices point into the catalogue; they are kept by name beside these.)
template <typename Fields, typename Info>
void VisitSettings(Fields& f, Info& info) {
  f.Text("ext", info.OutputExt);
  f.Text("video-codec", info.VideoCodec);
  f.Text("frame-size", info.FrameSize);
  f.Text("video-bitrate", info.VideoBitrate);
  f.Text("aspect", info.Aspect);
  f.Text("frame-rate", info.FrameRate);
  f.Text("zoom", info.Zoom);
  f.Text("audio-codec", info.AudioCodec);
  f.Text("audio-bitrate", info.AudioBitrate);
  f.Text("sample-rate", info.SampleRate);
  f.Text("channels", info.Channels);
  f.Text("start-text", info.StartTimeText);
  // The limits are checked on reading only: the writer would store 10001, and the reader would
  // then refuse the whole journal. A limit therefore has to cover every value the program can set.
  f.Number("volume", info.Volume, 0, 10000);
  // A journal written before the rate control and the audio track were kept leaves them at their defaults.
  if (f.Has("constant-quality")) {
    // One attribute stands for the whole group: once it is present, the reader requires the other
    // three as well.
    f.Flag("constant-quality", info.RateControl);
    f.Number("video-quality", info.VideoQuality, 0, 63);
    f.Flag("all-audio-tracks", info.AudioTrack.All);
    f.Number("audio-track", info.AudioTrack.Track, -1, 1023);
  }
  // So does one written before the subtitle choice was kept; the added file is kept by its name beside.
  if (f.Has("subtitles")) {
    f.Mode("subtitles", info.Subtitles.Mode);
    // The marker for the added file is the lowest value let through, so a choice of that file
    // survives reading.
    f.Number("subtitle-track", info.Subtitles.Track, kAddedSubtitleTrack, 1023);
  }
  // Effect points the visitor at a child element while the lambda runs, so names such as "enabled"
  // can be used again in each effect.
  f.Effect("clip", info.Clip, [&f](auto& clip) {
    f.Flag("enabled", clip.Enabled);
    f.Number("start", clip.StartTime, 0, kNoLimit);
    f.Number("duration", clip.Duration, 0, kNoLimit);
    f.Number("sel-start", clip.SelStart, 0, kNoLimit);
    f.Number("sel-end", clip.SelEnd, 0, kNoLimit);
  });
  f.Effect("crop", info.Crop, [&f](auto& crop) {
    f.Flag("enabled", crop.Enabled);
    f.Percent("left", crop.Left);
    f.Percent("top", crop.Top);
    f.Percent("right", crop.Right);
    f.Percent("bottom", crop.Bottom);
  });
  f.Effect("watermark", info.Watermark, [&f](auto& watermark) {
    f.Flag("enabled", watermark.Enabled);
    f.Text("text", watermark.Text);
    f.Percent("left", watermark.Left);
    f.Percent("top", watermark.Top);
    f.Text("font", watermark.FontName);
    f.Number("font-size", watermark.FontSize, 0, 1000);
    f.Number("font-color", watermark.FontColor, 0, 0xFFFFFF);
    // The styles are flags, so all four joined are the highest value allowed.
    f.Number("font-style", watermark.FontStyle, 0, fsBold | fsItalic | fsUnderline | fsStrikeOut);
  });
}

// Writes the values as attributes of the item's element, each effect as a child element of its own.
class TSettingsWriter {
 public:
  explicit TSettingsWriter(pugi::xml_node node) : Node(node) {}

  // The optional groups are written every time; only the reader can find one absent.
  bool Has(const char*) const { return true; }

  void Text(const char* name, const std::string& value) {
    // An empty text is left out. The reader gets an empty value from a missing attribute, so it
    // comes back the same.
    if (!value.empty()) Node.append_attribute(name).set_value(value.c_str());
  }
  template <typename Integer>
  void Number(const char* name, Integer value, int64_t, int64_t) {
    Node.append_attribute(name).set_value(std::to_string(value).c_str());
  }
  void Flag(const char* name, bool value) { Node.append_attribute(name).set_value(value ? "1" : "0"); }
  void Flag(const char* name, TRateControl value) { Flag(name, value == TRateControl::Quality); }
  void Mode(const char* name, TSubtitleMode value) { Node.append_attribute(name).set_value(ModeName(value)); }
  void Percent(const char* name, long double value) {
    // The shortest text that reads back as the same value, whatever the program's locale.
    char text[64];
    // to_chars writes no closing zero, so one byte of the buffer is held back for it.
    const auto written = std::to_chars(text, text + sizeof text - 1, value);
    *written.ptr = '\0';
    Node.append_attribute(name).set_value(text);
  }
  template <typename Record, typename Body>
  void Effect(const char* name, const std::unique_ptr<Record>& effect, Body body) {
    // No child element stands for no effect; the reader turns that back into an empty pointer.
    if (!effect) return;
    const pugi::xml_node outer = Node;
    // The other methods write to Node, so the body's values land in the child until Node is put
    // back.
    Node = Node.append_child(name);
    body(*effect);
    Node = outer;
  }

 private:
  pugi::xml_node Node;
};

// Reads what TSettingsWriter wrote; throws std::runtime_error naming the value that is wrong.
class TSettingsReader {
 public:
  explicit TSettingsReader(pugi::xml_node node) : Node(node) {}

  bool Has(const char* name) const { return static_cast<bool>(Node.attribute(name)); }

  void Text(const char* name, std::string& value) { value = Node.attribute(name).value(); }
  template <typename Integer>
  void Number(const char* name, Integer& value, int64_t lowest, int64_t highest) {
    // Parsed as 64 bits first, and the whole text has to be used up: "80" passes, while "80%" and
    // an empty text are refused.
    const std::string text = Required(name);
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < lowest || number > highest ||
        !std::in_range<Integer>(number))
      Refuse(name, text);
    // The cast loses nothing, since in_range has refused what the field's own type cannot hold.
    value = static_cast<Integer>(number);
  }
  void Flag(const char* name, bool& value) {
    const std::string text = Required(name);
    if (text != "0" && text != "1") Refuse(name, text);
    value = text == "1";
  }
  void Flag(const char* name, TRateControl& value) {
    bool quality = false;
    Flag(name, quality);
    value = quality ? TRateControl::Quality : TRateControl::Bitrate;
  }
  void Mode(const char* name, TSubtitleMode& value) {
    const std::string text = Required(name);
    for (const TSubtitleMode mode : kSubtitleModes)
      if (text == ModeName(mode)) {
        value = mode;
        return;
      }
    Refuse(name, text);
  }
  void Percent(const char* name, long double& value) {
    const std::string text = Required(name);
    long double number = 0;
    // from_chars also accepts "nan", which is neither below 0 nor above 100, so it takes the
    // finite test to refuse it.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number) || number < 0 ||
        number > 100)
      Refuse(name, text);
    value = number;
  }
  template <typename Record, typename Body>
  void Effect(const char* name, std::unique_ptr<Record>& effect, Body body) {
    const pugi::xml_node child = Node.child(name);
    if (!child) {
      // Clears an effect the target already had, which matters when settings are restored onto an
      // existing item.
      effect.reset();
      return;
    }
    effect = std::make_unique<Record>();
    const pugi::xml_node outer = Node;
    Node = child;
    body(*effect);
    // A refusal inside the body skips this line, but the exception leaves the reader's own scope
    // too, so Node is not used again.
    Node = outer;
  }

 private:
  // Unlike Text, the callers of this treat a missing attribute as an error, not as an empty value.
  std::string Required(const char* name) const {
    const pugi::xml_attribute attribute = Node.attribute(name);
    if (!attribute) throw std::runtime_error(std::string(Node.name()) + " has no " + name);
    return attribute.value();
  }
  [[noreturn]] void Refuse(const char* name, const std::string& text) const {
    // Inside an effect the node's name is the effect's, so with the prefix from ReadListJournal a
    // text reads: item 3: crop left="120" is out of range.
    throw std::runtime_error(std::string(Node.name()) + " " + name + "=\"" + text + "\" is out of range");
  }

  pugi::xml_node Node;
};

const char* StateName(TJournalState state) {
  switch (state) {
    case TJournalState::Waiting:
      return "waiting";
    case TJournalState::Converting:
      return "converting";
    case TJournalState::Converted:
      return "converted";
    case TJournalState::Failed:
      return "failed";
  }
  return "waiting";
}

// Looks through StateName's own words, so both directions agree. A missing attribute arrives as an
// empty name and is refused too.
TJournalState StateOf(const std::string& name) {
  for (const TJournalState state :
       {TJournalState::Waiting, TJournalState::Converting, TJournalState::Converted, TJournalState::Failed})
    if (name == StateName(state)) return state;
  throw std::runtime_error("item state=\"" + name + "\" is unknown");
}

// The item's profile and choices by name, then its values and effects.
void WriteItemSettings(pugi::xml_node node, const TMediaInfo& info) {
  if (info.Profile != nullptr) node.append_attribute("profile").set_value(info.Profile->UniqueId.c_str());
  if (info.VideoChoice != nullptr) node.append_attribute("video-choice").set_value(info.VideoChoice->Name.c_str());
  if (info.AudioChoice != nullptr) node.append_attribute("audio-choice").set_value(info.AudioChoice->Name.c_str());
  if (!info.Subtitles.Added.SourcePath.empty())
    node.append_attribute("subtitle-file").set_value(info.Subtitles.Added.SourcePath.c_str());
  TSettingsWriter writer(node);
  VisitSettings(writer, info);
}

template <typename Choices>
auto* ChoiceNamed(const Choices& choices, const std::string& name) {
  for (const auto& choice : choices)
    if (choice->Name == name) return choice.get();
  // The deduced return type has to be the same in both returns, so the null is cast to the
  // choice's pointer type.
  return static_cast<typename Choices::value_type::pointer>(nullptr);
}

// Reads what WriteItemSettings wrote. Returns the profile's id when the catalogue has no such profile.
std::string ReadItemSettings(pugi::xml_node node, TMediaInfo& info, const TGeneral& catalogue) {
  const std::string profileId = node.attribute("profile").value();
  info.Profile = profileId.empty() ? nullptr : FindProfile(catalogue, profileId);
  info.VideoChoice = nullptr;
  info.AudioChoice = nullptr;
  info.Metadata = nullptr;
  if (info.Profile != nullptr) {
    // A name the profile does not have gives null and no error. The pointers lead into the
    // catalogue, which has to outlive the item.
    info.VideoChoice = ChoiceNamed(info.Profile->VideoChoices, node.attribute("video-choice").value());
    info.AudioChoice = ChoiceNamed(info.Profile->AudioChoices, node.attribute("audio-choice").value());
    info.Metadata = info.Profile->Metadata.get();
  }
  TSettingsReader reader(node);
  VisitSettings(reader, info);
  // Only the name: the file is read again when the item is restored.
  info.Subtitles.Added = {};
  info.Subtitles.Added.SourcePath = node.attribute("subtitle-file").value();
  // An item saved without a profile gives an empty id here as well, so it is not reported as
  // missing one.
  return info.Profile == nullptr ? profileId : std::string();
}

}  // namespace

// Info and Run of each row must not be null. The document holds copies of the values, so it can go
// to the writing thread while the list changes.
std::unique_ptr<pugi::xml_document> MakeListJournal(const std::vector<TJournalRow>& rows) {
  auto journal = std::make_unique<pugi::xml_document>();
  pugi::xml_node root = journal->append_child(kRootName);
  root.append_attribute("version").set_value(kListJournalVersion);
  for (const TJournalRow& row : rows) {
    pugi::xml_node item = root.append_child(kItemName);
    item.append_attribute("file").set_value(row.Info->FilePath.c_str());
    item.append_attribute("state").set_value(StateName(row.Run->State));
    if (!row.Run->OutputFile.empty()) item.append_attribute("output").set_value(row.Run->OutputFile.c_str());
    if (!row.Run->FailureText.empty()) item.append_attribute("failure").set_value(row.Run->FailureText.c_str());
    if (row.Selected) item.append_attribute("selected").set_value("1");
    WriteItemSettings(item, *row.Info);
  }
  return journal;
}

std::string ListJournalText(const pugi::xml_document& journal) {
  std::ostringstream text;
  journal.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  return text.str();
}

TJournalRead ReadListJournal(const std::string& fileName, const TGeneral& catalogue) {
  TJournalRead read;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(fileName.c_str());
  if (!parsed) {
    read.Error = std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset);
    return read;
  }
  const pugi::xml_node root = document.child(kRootName);
  if (!root) {
    read.Error = "not a list journal";
    return read;
  }
  // A missing version reads as 0, and the message then quotes an empty text.
  const int version = root.attribute("version").as_int(0);
  if (version != kListJournalVersion) {
    read.Error = "journal version " + std::string(root.attribute("version").value()) + " is not " +
                 std::to_string(kListJournalVersion);
    return read;
  }
  try {
    // Counted from 1, for the error texts.
    int position = 0;
    for (const pugi::xml_node node : root.children(kItemName)) {
      ++position;
      TJournalItem item;
      item.Settings.FilePath = node.attribute("file").value();
      if (item.Settings.FilePath.empty() || item.Settings.FilePath.front() != '/')
        throw std::runtime_error("item " + std::to_string(position) + " has no absolute file name");
      item.Settings.FileName = std::filesystem::path(item.Settings.FilePath).filename().string();
      item.Run.State = StateOf(node.attribute("state").value());
      item.Run.OutputFile = node.attribute("output").value();
      item.Run.FailureText = node.attribute("failure").value();
      item.Selected = std::string(node.attribute("selected").value()) == "1";
      try {
        item.MissingProfile = ReadItemSettings(node, item.Settings, catalogue);
      } catch (const std::runtime_error& error) {
        // The reader knows the element but not its place in the list, so the position is added
        // here.
        throw std::runtime_error("item " + std::to_string(position) + ": " + error.what());
      }
      read.Journal.Items.push_back(std::move(item));
    }
  } catch (const std::runtime_error& error) {
    read.Error = error.what();
    read.Journal = {};
    return read;
  }
  read.Ok = true;
  return read;
}

std::optional<TBatchText> RestoreItemSettings(TBatchItem& item, const TJournalItem& saved) {
  // Through the journal's own form: one list of the values serves writing, reading and this.
  pugi::xml_document scratch;
  pugi::xml_node node = scratch.append_child(kItemName);
  WriteItemSettings(node, saved.Settings);
  TMediaInfo& info = item.Info;
  // The scratch element holds the profile and choices by name only, and there is no catalogue here
  // to look them up in, so the pointers are taken over directly.
  info.Profile = saved.Settings.Profile;
  info.VideoChoice = saved.Settings.VideoChoice;
  info.AudioChoice = saved.Settings.AudioChoice;
  info.Metadata = saved.Settings.Metadata;
  TSettingsReader reader(node);
  // The effects become new records owned by this item, and saved keeps its own. A saved value
  // outside the limits in VisitSettings would throw from here.
  VisitSettings(reader, info);
  std::optional<TBatchText> note;
  // The added subtitle file is read again, as when it was added. One that is gone leaves the item without
  // it, and without subtitles when it was the one chosen.
  info.Subtitles.Added = {};
  if (const std::string& file = saved.Settings.Subtitles.Added.SourcePath; !file.empty()) {
    // Adding the file selects it as the track and may change the mode, so the saved choice is
    // copied first and put back afterwards. An item that had an added file but used its own track
    // 0 thus keeps track 0.
    const TSubtitleChoice chosen = info.Subtitles;
    TBatchText problem;
    if (AddSubtitleFile(info, file, problem)) {
      info.Subtitles.Mode = chosen.Mode;
      info.Subtitles.Track = chosen.Track;
    } else {
      note = TBatchText{TBatchTextKind::SubtitleFileDropped, info.FileName, file};
    }
  }
  // This also covers settings that choose the added file but name none.
  if (info.Subtitles.Track == kAddedSubtitleTrack && !info.Subtitles.HasAddedFile()) info.Subtitles = {};
  // Run after the bitrate and the other values have been replaced, so the estimate fits the
  // restored settings.
  UpdateEstimate(item);
  return note;
}

// Judges names alone and looks neither at the disk nor at the item's state. For film.avi with
// extension mp4, /out/film_(new)_aBcd.mp4 splits into the stem "film" and the ending
// "_(new)_aBcd.mp4", and matches.
bool IsPartialOutputOf(const TJournalItem& item) {
  const std::string& output = item.Run.OutputFile;
  if (output.empty() || output.front() != '/' || output == item.Settings.FilePath) return false;
  const std::string name = std::filesystem::path(output).filename().string();
  // The four X only hold the place of four letters: the tail serves for its length, 15 with mp4,
  // and the parts are compared one by one below.
  const std::string tail = "_(new)_XXXX." + item.Settings.OutputExt;
  // A name no longer than the tail would leave an empty stem, which would match every file name.
  if (item.Settings.OutputExt.empty() || name.size() <= tail.size()) return false;
  const std::string stem = name.substr(0, name.size() - tail.size());
  const std::string ending = name.substr(name.size() - tail.size());
  if (ending.compare(0, 7, "_(new)_") != 0 || ending.compare(11, std::string::npos, "." + item.Settings.OutputExt) != 0)
    return false;
  // Places 7 to 10 follow the seven characters of "_(new)_". The cast is needed because isalpha is
  // undefined for negative char values, as bytes of UTF-8 names can be.
  for (size_t i = 7; i < 11; ++i)
    if (!std::isalpha(static_cast<unsigned char>(ending[i]))) return false;
  // The stem only has to begin the source's file name, since the source's extension is not part of
  // it.
  return item.Settings.FileName.compare(0, stem.size(), stem) == 0;
}

}  // namespace zephrion
