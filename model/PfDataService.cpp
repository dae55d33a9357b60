/*
 * Builds the catalogue tree in memory from XML files that refer to one another: a root file leads
 * to profile files, and their video and audio choices lead to codec files. TXmlFile parses one
 * file and throws EProfileLoadError on any failure; TTreeReader follows the references, fills the
 * objects and notes which file each came from. The service catches those exceptions and takes over
 * a result only when it was read completely. Load replaces the whole tree, own profiles included,
 * so LoadOwnProfiles has to run after it.
 */
#include "model/PfDataService.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "media/TextParsing.h"
#include "model/OwnProfileId.h"

namespace zephrion {
namespace {

// Names the file apart from the reason, so that callers can show either.
class EProfileLoadError : public std::runtime_error {
 public:
  // The two parts join without a separator because the reason brings its own two leading
  // characters. The handlers below cut these off with substr(2), so a reason must never be shorter
  // than that.
  EProfileLoadError(const std::string& file, const std::string& reason)
      : std::runtime_error(file + reason), File(file), Reason(reason) {}
  std::string File;
  std::string Reason;  // ", line N: text" or ": text"
};

// One parsed catalogue file, kept with its text so that errors can name a line.
class TXmlFile {
 public:
  explicit TXmlFile(std::string path) : Path(std::move(path)) {
    std::ifstream stream(Path, std::ios::binary);
    if (!stream) throw EProfileLoadError(Path, ": the file cannot be opened");
    Text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    if (stream.bad()) throw EProfileLoadError(Path, ": the file cannot be read");
    // load_buffer parses a private copy, so Text stays as it was read and serves only to turn
    // offsets into line numbers.
    const pugi::xml_parse_result result = Document.load_buffer(Text.data(), Text.size());
    if (!result) Fail(result.offset, result.description());
    Root = Document.document_element();
    if (!Root) Fail(0, "No document element");
  }

  pugi::xml_node Element() const { return Root; }
  const std::string& Name() const { return Path; }

  [[noreturn]] void Fail(ptrdiff_t offset, const std::string& reason) const {
    std::ostringstream message;
    if (offset >= 0) {
      const auto end = Text.begin() + std::min<ptrdiff_t>(offset, static_cast<ptrdiff_t>(Text.size()));
      message << ", line " << std::count(Text.begin(), end, '\n') + 1;
    }
    message << ": " << reason;
    throw EProfileLoadError(Path, message.str());
  }

  // Only the element's presence is checked. An empty element passes and later reads as an empty
  // string.
  pugi::xml_node RequiredChild(pugi::xml_node parent, const char* name) const {
    const pugi::xml_node child = parent.child(name);
    if (!child) Fail(parent.offset_debug(), std::string("element <") + parent.name() + "> has no <" + name + ">");
    return child;
  }

  std::string RequiredAttribute(pugi::xml_node node, const char* name) const {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) Fail(node.offset_debug(), std::string("element <") + node.name() + "> has no attribute " + name);
    return attribute.value();
  }

 private:
  std::string Path;
  std::string Text;
  pugi::xml_document Document;
  pugi::xml_node Root;
};

// Null pugixml handles are harmless here: a missing node or attribute reads as "", so optional
// parts need no test before the call.
std::string Text(pugi::xml_node node) { return node.text().get(); }
std::string Attribute(pugi::xml_node node, const char* name) { return node.attribute(name).value(); }
// Tells an absent attribute from an empty one, which Attribute() cannot do, as both give "".
bool HasAttribute(pugi::xml_node node, const char* name) { return static_cast<bool>(node.attribute(name)); }

// References may separate folders either way.
std::string NormalizeReference(std::string reference) {
  std::replace(reference.begin(), reference.end(), '\\', '/');
  return reference;
}

// The override rule for a list with display texts and values (frame size, frame rate): an override element
// replaces the value, and the lists too when it carries both list attributes.
void ReadValueList(pugi::xml_node override, pugi::xml_node fromFile, TValueList& list) {
  // With neither element present the list is left untouched. Default is assigned only when the
  // codec file's own value is used, not when an override supplies Current.
  if (override) {
    // Display texts and values belong together, so an override with just one of the two attributes
    // gets both lists from the codec file. An override of "1280x720" without lists thus changes
    // Current and keeps the file's choices.
    if (HasAttribute(override, "items") && HasAttribute(override, "item_data"))
      list.SetLists(Attribute(override, "items"), Attribute(override, "item_data"));
    else if (fromFile)
      list.SetLists(Attribute(fromFile, "items"), Attribute(fromFile, "item_data"));
    // The override's text is taken as it stands and is not compared with the lists.
    list.Current = Text(override);
  } else if (fromFile) {
    list.SetLists(Attribute(fromFile, "items"), Attribute(fromFile, "item_data"));
    list.Current = list.Default = Text(fromFile);
  }
}

// The same rule for a list of display texts only (bitrates, sample rates): one list attribute is enough.
void ReadSingleList(pugi::xml_node override, pugi::xml_node fromFile, TValueList& list) {
  if (override) {
    if (HasAttribute(override, "items"))
      list.SetLists(Attribute(override, "items"));
    else if (fromFile)
      list.SetLists(Attribute(fromFile, "items"));
    list.Current = Text(override);
  } else if (fromFile) {
    list.SetLists(Attribute(fromFile, "items"));
    list.Current = list.Default = Text(fromFile);
  }
}

using TSources = std::unordered_map<const void*, std::string>;

// Writes into a map owned by the caller, which must outlive the reader. After an exception that
// map can hold addresses of objects already destroyed, so both callers pass a local map and drop
// it on failure. Folder is put before references by plain concatenation and must end with a
// separator.
class TTreeReader {
 public:
  TTreeReader(std::string folder, TSources& sources) : Folder(std::move(folder)), Sources(sources) {}

  // Fills the given object step by step, so a failure leaves it half filled; Load therefore passes
  // a fresh one.
  void ReadRoot(const std::string& rootFileName, TGeneral& general) const {
    const TXmlFile file(Folder + rootFileName);
    general.Name = Text(file.RequiredChild(file.Element(), "name"));
    for (pugi::xml_node entryNode : file.RequiredChild(file.Element(), "catalog").children()) {
      // Text between the elements also appears among the children and is skipped. The element's
      // name does not matter: each element child counts as a category.
      if (entryNode.type() != pugi::node_element) continue;
      auto entry = std::make_unique<TProfileAdp>();
      entry->Name = file.RequiredAttribute(entryNode, "name");
      entry->Icon = Attribute(entryNode, "icon");
      entry->ViewName = Attribute(entryNode, "viewname");
      for (pugi::xml_node reference : entryNode.children()) {
        if (reference.type() != pugi::node_element) continue;
        // A profile file referred to twice is read twice and gives two separate objects.
        entry->Profiles.push_back(ReadProfile(file.RequiredAttribute(reference, "href")));
      }
      general.AddCatalog(std::move(entry));
    }
  }

  // A profile of the user's own: a profile file (its references relative to the catalogue folder) with an
  // <own> element, named after its id.
  std::unique_ptr<TProfile> ReadOwnProfile(const std::string& path) const {
    const TXmlFile file(path);
    std::unique_ptr<TProfile> profile = ReadProfileOf(file);
    const pugi::xml_node root = file.Element();
    // An empty refusal means that the id is acceptable.
    if (const std::string refusal = OwnProfileIdRefusal(profile->UniqueId); !refusal.empty())
      file.Fail(root.offset_debug(), refusal);
    // The file name and the id must agree: "my1.xml" has to hold the unique_id "my1". Two files of
    // one folder therefore cannot both pass with the same id.
    if (std::filesystem::path(path).stem().string() != profile->UniqueId)
      file.Fail(root.offset_debug(), "the file is not named after its unique_id " + profile->UniqueId);
    const pugi::xml_node ownNode = file.RequiredChild(root, "own");
    auto own = std::make_unique<TOwnSettings>();
    own->File = path;
    own->Source = file.RequiredAttribute(ownNode, "source");
    own->Zoom = Attribute(ownNode, "zoom");
    own->Aspect = Attribute(ownNode, "aspect");
    own->Channels = Attribute(ownNode, "channels");
    own->Volume = OwnNumber(file, ownNode, "volume", 100);
    // A missing rate_control reads as "", which RateControlOfText does not accept, so the
    // attribute is in effect required.
    const std::optional<TRateControl> control = RateControlOfText(Attribute(ownNode, "rate_control"));
    if (!control) file.Fail(ownNode.offset_debug(), "rate_control is neither bitrate nor quality");
    own->RateControl = *control;
    // Only a negative or unreadable number is refused here; the range of the profile's codec is
    // not checked.
    own->VideoQuality = OwnNumber(file, ownNode, "quality", 0);
    profile->Own = std::move(own);
    return profile;
  }

  // The temporary TXmlFile lives until ReadProfileOf returns. That is long enough, because the
  // profile keeps copied strings and no XML handles.
  std::unique_ptr<TProfile> ReadProfile(const std::string& reference) const {
    return ReadProfileOf(TXmlFile(Folder + NormalizeReference(reference)));
  }

 private:
  // The fallback stands in for an absent attribute only. One that is present but does not parse,
  // or is below zero, fails the whole file; 0 is accepted.
  static int OwnNumber(const TXmlFile& file, pugi::xml_node node, const char* name, int fallback) {
    if (!HasAttribute(node, name)) return fallback;
    const std::optional<int> number = ParseNumber<int>(Attribute(node, name));
    if (!number || *number < 0) file.Fail(node.offset_debug(), std::string(name) + " is not a whole number");
    return *number;
  }

  // Shared by catalogue and own profiles. The texts and ext_name must be present, while vcodec and
  // acodec may be missing, which leaves the choices of that kind empty.
  std::unique_ptr<TProfile> ReadProfileOf(const TXmlFile& file) const {
    const pugi::xml_node root = file.Element();
    auto profile = std::make_unique<TProfile>();
    profile->UniqueId = file.RequiredAttribute(root, "unique_id");
    profile->Name = Text(file.RequiredChild(root, "name"));
    profile->FullName = Text(file.RequiredChild(root, "full_name"));
    profile->Description = Text(file.RequiredChild(root, "desc"));
    profile->Icon = Text(file.RequiredChild(root, "icon"));
    profile->Catalog = Text(file.RequiredChild(root, "catalog"));
    const pugi::xml_node extensions = file.RequiredChild(root, "ext_name");
    profile->SetExtensions(Attribute(extensions, "items"));
    profile->DefaultExt = Text(extensions);
    if (const pugi::xml_node video = root.child("vcodec")) {
      profile->DefaultVideo = Attribute(video, "default");
      for (pugi::xml_node choice : video.children())
        if (choice.type() == pugi::node_element) profile->VideoChoices.push_back(ReadVideoChoice(file, choice));
    }
    if (const pugi::xml_node audio = root.child("acodec")) {
      profile->DefaultAudio = Attribute(audio, "default");
      for (pugi::xml_node choice : audio.children())
        if (choice.type() == pugi::node_element) profile->AudioChoices.push_back(ReadAudioChoice(file, choice));
    }
    // Only the element's presence counts; its content is not read.
    if (root.child("metadata")) profile->Metadata = std::make_unique<TMetadata>();
    // The key is the object's address, which stays the same when the unique_ptr is moved into its
    // category later.
    Sources[profile.get()] = file.Name();
    return profile;
  }

  // Merges two documents: name, reference and overrides come from the profile's choice element,
  // the rest from the codec file it refers to. Codec, size, bitrate and frame rate can be
  // overridden; the other settings come from the codec file alone.
  std::unique_ptr<TVideoCodc> ReadVideoChoice(const TXmlFile& profileFile, pugi::xml_node choiceNode) const {
    const pugi::xml_node codecOverride = choiceNode.child("codec");
    const pugi::xml_node sizeOverride = choiceNode.child("size");
    const pugi::xml_node bitrateOverride = choiceNode.child("bitrate");
    const pugi::xml_node frameRateOverride = choiceNode.child("frame_rate");
    const TXmlFile file(Folder + NormalizeReference(profileFile.RequiredAttribute(choiceNode, "href")));
    const pugi::xml_node codec = file.RequiredChild(file.Element(), "vcodec");

    auto choice = std::make_unique<TVideoCodc>();
    choice->Name = profileFile.RequiredAttribute(choiceNode, "name");
    // The reference is kept as written in the profile; only the path used for opening the file is
    // normalized.
    choice->Reference = profileFile.RequiredAttribute(choiceNode, "href");
    // Required even when an override replaces it, so an incomplete codec file is reported either
    // way.
    const std::string fileCodec = Text(file.RequiredChild(codec, "codec"));
    choice->Codec = codecOverride ? Text(codecOverride) : fileCodec;
    ReadValueList(sizeOverride, codec.child("size"), choice->FrameSize);
    ReadSingleList(bitrateOverride, codec.child("bitrate"), choice->Bitrate);
    ReadValueList(frameRateOverride, codec.child("frame_rate"), choice->FrameRate);
    if (const pugi::xml_node zoom = codec.child("zoom")) {
      choice->Zoom.SetLists(Attribute(zoom, "items"), Attribute(zoom, "item_data"));
      choice->Zoom.Current = Text(zoom);
    }
    if (const pugi::xml_node aspect = codec.child("aspect")) {
      choice->Aspect.SetLists(Attribute(aspect, "items"), Attribute(aspect, "item_data"));
      choice->Aspect.Current = Text(aspect);
    }
    if (const pugi::xml_node level = codec.child("level")) {
      choice->Level.SetLists(Attribute(level, "items"));
      choice->Level.Current = Text(level);
    }
    // Any text at all turns the flag on; its wording is not looked at. The same goes for pass
    // below.
    if (const pugi::xml_node sameQuality = codec.child("same_quality"))
      choice->SameQuality = !Text(sameQuality).empty();
    if (const pugi::xml_node pass = codec.child("pass")) choice->Pass = !Text(pass).empty();
    Sources[choice.get()] = file.Name();
    return choice;
  }

  // Works like ReadVideoChoice, but only bitrate and sample rate can be overridden; the codec
  // always comes from the codec file.
  std::unique_ptr<TAudioCodc> ReadAudioChoice(const TXmlFile& profileFile, pugi::xml_node choiceNode) const {
    const pugi::xml_node bitrateOverride = choiceNode.child("bitrate");
    const pugi::xml_node sampleRateOverride = choiceNode.child("sample_rate");
    const TXmlFile file(Folder + NormalizeReference(profileFile.RequiredAttribute(choiceNode, "href")));
    const pugi::xml_node codec = file.RequiredChild(file.Element(), "acodec");

    auto choice = std::make_unique<TAudioCodc>();
    choice->Name = profileFile.RequiredAttribute(choiceNode, "name");
    choice->Reference = profileFile.RequiredAttribute(choiceNode, "href");
    choice->Codec = Text(file.RequiredChild(codec, "codec"));
    ReadSingleList(bitrateOverride, codec.child("bitrate"), choice->Bitrate);
    ReadSingleList(sampleRateOverride, codec.child("sample_rate"), choice->SampleRate);
    if (const pugi::xml_node channels = codec.child("channels")) {
      choice->Channels.SetLists(Attribute(channels, "items"), Attribute(channels, "item_data"));
      // Channels also get a Default, unlike the rate mode and quality lists below.
      choice->Channels.Current = choice->Channels.Default = Text(channels);
    }
    if (const pugi::xml_node rateMode = codec.child("cbrorvbr")) {
      choice->RateMode.SetLists(Attribute(rateMode, "items"));
      choice->RateMode.Current = Text(rateMode);
    }
    if (const pugi::xml_node vbrQuality = codec.child("vbrquality")) {
      choice->VbrQuality.SetLists(Attribute(vbrQuality, "items"));
      choice->VbrQuality.Current = Text(vbrQuality);
    }
    Sources[choice.get()] = file.Name();
    return choice;
  }

  std::string Folder;
  TSources& Sources;
};

}  // namespace

// Root starts as an empty tree so that General() and the searches can dereference it before any
// Load.
TPfDataService::TPfDataService(std::string baseFolder)
    : BaseFolder(std::move(baseFolder)), Root(std::make_unique<TGeneral>()) {}

// Reads into local objects and moves them into the members only after success. On failure an
// earlier catalogue is dropped too, together with its sources, whose keys would otherwise point at
// destroyed objects.
bool TPfDataService::Load(const std::string& folder, const std::string& rootFileName) {
  auto general = std::make_unique<TGeneral>();
  TSources sources;
  try {
    TTreeReader(BaseFolder + NormalizeReference(folder), sources).ReadRoot(rootFileName, *general);
  } catch (const EProfileLoadError& error) {
    LoadError = error.what();
    LoadErrorFile = error.File;
    LoadErrorReason = error.Reason.substr(2);
    Root = std::make_unique<TGeneral>();
    Sources.clear();
    return false;
  }
  Sources = std::move(sources);
  LoadError.clear();
  LoadErrorFile.clear();
  LoadErrorReason.clear();
  Root = std::move(general);
  return true;
}

void TPfDataService::LoadOwnProfiles(const std::string& ownFolder) {
  OwnFolder = ownFolder;
  OwnWarnings.clear();
  std::vector<std::string> files;
  std::error_code error;
  // With the error code passed in, a folder that cannot be opened gives an empty range instead of
  // an exception, so a missing folder simply means no own profiles.
  for (const auto& entry : std::filesystem::directory_iterator(ownFolder, error)) {
    const std::filesystem::path& path = entry.path();
    // The comparison is case-sensitive, so "A.XML" is passed over, as are hidden files such as
    // "._a.xml". A path with an extension has a file name, so front() has a character to read.
    if (path.extension() == ".xml" && path.filename().string().front() != '.') files.push_back(path.string());
  }
  // Directory order is unspecified; sorting keeps the order of profiles and warnings the same on
  // each run.
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    std::string problem;
    if (ReadOwnProfile(file, problem) == nullptr) OwnWarnings.push_back({file, problem});
  }
}

TProfile* TPfDataService::ReadOwnProfile(const std::string& file, std::string& problem) {
  std::unique_ptr<TProfile> profile;
  TSources sources;
  try {
    profile = TTreeReader(BaseFolder + "Profile/", sources).ReadOwnProfile(file);
  } catch (const EProfileLoadError& error) {
    // A codec file it refers to is named with its own reason.
    problem = error.File == file ? error.Reason.substr(2) : error.File + error.Reason;
    return nullptr;
  }
  // An own profile is known by its Own settings. One with the same id may be replaced, but a
  // catalogue profile may not.
  if (const TProfile* shipped = FindProfile(profile->UniqueId); shipped != nullptr && !shipped->Own) {
    problem = "the catalogue has a profile " + profile->UniqueId + " of its own";
    return nullptr;
  }
  // The old profile goes only after the new one has been read and accepted, so a failed read
  // leaves it in place.
  RemoveOwnProfile(profile->UniqueId);
  // Adds the new addresses and keeps those of the replaced profile, so SourceFileOf still answers
  // for an item that uses it.
  Sources.merge(sources);
  // Taken before the move below empties the unique_ptr; the object itself stays where it is.
  TProfile* added = profile.get();
  Root->OwnCatalog(kOwnCatalogName, kOwnCatalogViewName).Profiles.push_back(std::move(profile));
  return added;
}

bool TPfDataService::RemoveOwnProfile(const std::string& id) {
  TProfileAdp* own = Root->FindCatalog(kOwnCatalogName);
  if (own == nullptr) return false;
  for (auto profile = own->Profiles.begin(); profile != own->Profiles.end(); ++profile) {
    if ((*profile)->UniqueId != id) continue;
    // Ownership moves out first, so that erase destroys only an empty pointer. The loop must end
    // here, as erase invalidates its iterator.
    Root->Retire(std::move(*profile));
    own->Profiles.erase(profile);
    Root->RemoveEmptyCatalog(kOwnCatalogName);
    return true;
  }
  return false;
}

// Searches the categories in order and returns the first match. The pointer belongs to the tree,
// so a later Load leaves it dangling.
TProfile* TPfDataService::FindProfile(const std::string& id) const {
  for (const auto& catalog : Root->Catalogs())
    for (const auto& profile : catalog->Profiles)
      if (profile->UniqueId == id) return profile.get();
  return nullptr;
}

// The pointer serves only as a key and is never dereferenced.
std::string TPfDataService::SourceFileOf(const void* object) const {
  const auto found = Sources.find(object);
  return found == Sources.end() ? std::string() : found->second;
}

TProfile* FindProfile(const TGeneral& general, const std::string& uniqueId) {
  for (const auto& catalog : general.Catalogs())
    for (const auto& profile : catalog->Profiles)
      if (profile->UniqueId == uniqueId) return profile.get();
  return nullptr;
}

}  // namespace zephrion
