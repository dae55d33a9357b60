/*
 * Builds a pugixml document in memory from an item and its profile and returns it as indented
 * text. The base profile supplies the descriptions, lists and codec references. The item supplies
 * the values, but only for the choices it points to; the other choices keep their own current
 * values. What the choice elements do not hold goes into the closing own element. Neither the item
 * nor the profile is changed.
 */
#include "model/OwnProfileXml.h"

#include <pugixml.hpp>
#include <sstream>

namespace zephrion {
namespace {

constexpr const char* kDefaultBitrate = "default";

void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
  parent.append_child(name).text().set(text.c_str());
}

// A list override: the value, and the lists so that the file stands without the profile it came from.
void AddList(pugi::xml_node choice, const char* name, const TValueList& list, const std::string& value) {
  pugi::xml_node node = choice.append_child(name);
  node.text().set(value.c_str());
  // An absent list writes no attribute, which keeps it distinct from a list that is present but
  // empty.
  if (list.Items) node.append_attribute("items").set_value(JoinCommaText(*list.Items).c_str());
  if (list.Values) node.append_attribute("item_data").set_value(JoinCommaText(*list.Values).c_str());
}

// With a list whose current value is "768K", "default" becomes "768K", while "1200K" is returned
// as it is.
std::string Resolved(const std::string& bitrate, const TValueList& list) {
  return bitrate == kDefaultBitrate ? list.Current : bitrate;
}

void AddVideoChoice(pugi::xml_node parent, const TVideoCodc& choice, const TMediaInfo& item) {
  pugi::xml_node node = parent.append_child("choice");
  node.append_attribute("name").set_value(choice.Name.c_str());
  node.append_attribute("href").set_value(choice.Reference.c_str());
  AddText(node, "codec", choice.Codec);
  // Compared by address, not by name: the item's values are written only when it points to this
  // very object in the profile's list.
  const bool chosen = item.VideoChoice == &choice;
  AddList(node, "size", choice.FrameSize, chosen ? item.FrameSize : choice.FrameSize.Current);
  AddList(node, "bitrate", choice.Bitrate,
          chosen ? Resolved(item.VideoBitrate, choice.Bitrate) : choice.Bitrate.Current);
  AddList(node, "frame_rate", choice.FrameRate, chosen ? item.FrameRate : choice.FrameRate.Current);
}

void AddAudioChoice(pugi::xml_node parent, const TAudioCodc& choice, const TMediaInfo& item) {
  pugi::xml_node node = parent.append_child("choice");
  node.append_attribute("name").set_value(choice.Name.c_str());
  node.append_attribute("href").set_value(choice.Reference.c_str());
  // The same address test as for video. Channels and volume are not written here; OwnProfileXml
  // puts them into the own element.
  const bool chosen = item.AudioChoice == &choice;
  AddList(node, "bitrate", choice.Bitrate,
          chosen ? Resolved(item.AudioBitrate, choice.Bitrate) : choice.Bitrate.Current);
  AddList(node, "sample_rate", choice.SampleRate, chosen ? item.SampleRate : choice.SampleRate.Current);
}

}  // namespace

std::string OwnProfileXml(const std::string& id, const std::string& name, const TMediaInfo& item) {
  const TProfile& base = *item.Profile;
  pugi::xml_document document;
  // XML allows nothing before the declaration, so it is appended ahead of the root.
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("utf-8");
  pugi::xml_node root = document.append_child("profile");
  root.append_attribute("unique_id").set_value(id.c_str());
  AddText(root, "name", base.Name);
  AddText(root, "full_name", name);
  AddText(root, "desc", base.Description);
  AddText(root, "icon", base.Icon);
  AddText(root, "catalog", base.Catalog);
  pugi::xml_node extensions = root.append_child("ext_name");
  // The attribute is written even when the profile has no extension list, then from an empty one;
  // the element's text is the item's extension.
  extensions.append_attribute("items").set_value(JoinCommaText(base.Extensions.value_or(TStringList{})).c_str());
  extensions.text().set(item.OutputExt.c_str());
  if (!base.VideoChoices.empty()) {
    pugi::xml_node video = root.append_child("vcodec");
    // Without a choice in the item, the profile's own default name is kept.
    const std::string chosen = item.VideoChoice != nullptr ? item.VideoChoice->Name : base.DefaultVideo;
    video.append_attribute("default").set_value(chosen.c_str());
    for (const auto& choice : base.VideoChoices) AddVideoChoice(video, *choice, item);
  }
  if (!base.AudioChoices.empty()) {
    pugi::xml_node audio = root.append_child("acodec");
    const std::string chosen = item.AudioChoice != nullptr ? item.AudioChoice->Name : base.DefaultAudio;
    audio.append_attribute("default").set_value(chosen.c_str());
    for (const auto& choice : base.AudioChoices) AddAudioChoice(audio, *choice, item);
  }
  // Only the fact that the base has metadata is carried over, as an empty element.
  if (base.Metadata) root.append_child("metadata");
  pugi::xml_node own = root.append_child("own");
  // A copy of an own profile passes on that profile's source. If A was made from P and B is made
  // from A, B records P, not A.
  own.append_attribute("source").set_value((base.Own ? base.Own->Source : base.UniqueId).c_str());
  own.append_attribute("zoom").set_value(item.Zoom.c_str());
  own.append_attribute("aspect").set_value(item.Aspect.c_str());
  own.append_attribute("channels").set_value(item.Channels.c_str());
  own.append_attribute("volume").set_value(item.Volume);
  own.append_attribute("rate_control").set_value(RateControlText(item.RateControl));
  own.append_attribute("quality").set_value(item.VideoQuality);
  std::ostringstream text;
  // The encoding has to agree with the one named in the declaration. As the document has a
  // declaration node, pugixml adds none of its own.
  document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  return text.str();
}

}  // namespace zephrion
