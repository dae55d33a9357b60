/*
 * Tests the loader that turns a tree of XML files into the catalogue: the root file lists
 * categories, these point to profiles, and a profile's choices point to codec files whose values
 * they may override. Each test writes its files into a scratch folder, calls Load, and reads the
 * result through General. Writing has to come first, because Load reads the files when it is
 * called. When it fails, the catalogue stays empty and the error names the file and the reason.
 */
#include "model/PfDataService.h"

#include <gtest/gtest.h>

#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

// items holds the shown texts and item_data the values behind them, paired by position; bitrate
// and level have no item_data. The element text is the current value and is itself one of the
// values, such as ignore_me for the aspect. The root name is arbitrary, since the loader looks for
// the vcodec element inside it.
const char* const kVideoCodecFile = R"xml(<?xml version="1.0" encoding="utf-8"?>
<anything>
  <vcodec>
    <codec>libx264</codec>
    <size items='原始尺寸,"1280x720 (720p)",640x480' item_data="ignore_me,1280x720,640x480">1280x720</size>
    <bitrate items="500K,1000K,2000K">1000K</bitrate>
    <frame_rate items="25,29.97" item_data="25,30000/1001">25</frame_rate>
    <aspect items="自动,16:9" item_data="ignore_me,16:9">ignore_me</aspect>
    <level items="3.0,4.1">4.1</level>
    <same_quality></same_quality>
    <pass>1</pass>
  </vcodec>
</anything>
)xml";

// The text of channels is 2, the value from item_data, and not the shown text beside it.
const char* const kAudioCodecFile = R"xml(<codec_setting><acodec>
  <codec>aac</codec>
  <bitrate items="64K,128K">128K</bitrate>
  <sample_rate items="44100,48000">44100</sample_rate>
  <channels items="单声道,立体声" item_data="1,2">2</channels>
  <cbrorvbr items="CBR,VBR">CBR</cbrorvbr>
</acodec></codec_setting>
)xml";

// A tree with one category of one profile whose video choices show each override rule.
class PfDataServiceTest : public ::testing::Test {
 protected:
  // The entries are inserted as raw XML, so a test can pass several, or none for an empty category
  // list.
  void WriteRoot(const std::string& catalog) {
    Tree.Write("Profile/general.xml", "<root><name>my catalogue</name><catalog>" + catalog + "</catalog></root>");
  }
  void WriteCodecs() {
    Tree.Write("Profile/codec/video.xml", kVideoCodecFile);
    Tree.Write("Profile/codec/audio.xml", kAudioCodecFile);
  }
  bool Load() { return Service.Load("Profile/", "general.xml"); }

  TScratchFolder Tree;
  // Must stay declared after Tree: members are initialised in order of declaration, and this one
  // needs the folder's path.
  TPfDataService Service{Tree.Prefix()};
};

// The four video choices refer to the same codec file and differ only in what they override, so
// each difference between them below comes from an override rule.
TEST_F(PfDataServiceTest, ReadsTheTreeWithItsOverrideRules) {
  WriteCodecs();
  // The backslash in the href must be read as a folder separator; the path checked at the end of
  // the test has a slash in its place.
  WriteRoot(R"xml(<item name="video" icon="3" viewname="视频"><p href="sub\mp4.xml"/></item>)xml");
  // The codec paths are resolved from the Profile folder and not from sub, where this file lies:
  // codec/video.xml means Profile/codec/video.xml.
  Tree.Write("Profile/sub/mp4.xml", R"xml(<profile unique_id="mp4_test">
    <name>MP4</name><full_name>MP4 视频</full_name><desc>说明</desc><icon>7</icon><catalog>video</catalog>
    <ext_name items="mp4,m4v">mp4</ext_name>
    <vcodec default="text-only">
      <c name="plain" href="codec/video.xml"/>
      <c name="text-only" href="codec\video.xml"><size>640x480</size><bitrate>2000K</bitrate></c>
      <c name="own-lists" href="codec/video.xml">
        <codec>libx265</codec>
        <size items="a,b" item_data="1x1,2x2">2x2</size>
        <frame_rate items="50" item_data="50">50</frame_rate>
        <bitrate items="1K,2K">2K</bitrate>
      </c>
      <c name="items-only" href="codec/video.xml"><size items="x,y">9x9</size></c>
    </vcodec>
    <acodec default="AAC"><c name="AAC" href="codec/audio.xml"><sample_rate>48000</sample_rate></c></acodec>
    <metadata/>
  </profile>)xml");

  // Stops here on failure, because the code below reads the first entries without further checks.
  ASSERT_TRUE(Load()) << Service.LastError();
  const TGeneral& general = Service.General();
  EXPECT_EQ(general.Name, "my catalogue");
  ASSERT_EQ(general.Catalogs().size(), 1u);
  const TProfileAdp& entry = *general.Catalogs()[0];
  EXPECT_EQ(entry.Name, "video");
  EXPECT_EQ(entry.Icon, "3");
  EXPECT_EQ(entry.ViewName, "视频");
  ASSERT_EQ(entry.Profiles.size(), 1u);
  const TProfile& profile = *entry.Profiles[0];
  EXPECT_EQ(profile.UniqueId, "mp4_test");
  EXPECT_EQ(profile.Name, "MP4");
  EXPECT_EQ(profile.FullName, "MP4 视频");
  EXPECT_EQ(profile.Description, "说明");
  EXPECT_EQ(profile.Icon, "7");
  EXPECT_EQ(profile.Catalog, "video");
  EXPECT_EQ(profile.Extensions, TStringList({"mp4", "m4v"}));
  EXPECT_EQ(profile.DefaultExt, "mp4");
  EXPECT_EQ(profile.DefaultVideo, "text-only");
  EXPECT_EQ(profile.DefaultAudio, "AAC");
  // An empty metadata element still yields an object; a profile without the element has null, as
  // the next test shows.
  EXPECT_NE(profile.Metadata, nullptr);
  ASSERT_EQ(profile.VideoChoices.size(), 4u);

  // Without overrides, both Current and Default come from the codec file.
  const TVideoCodc& plain = *profile.VideoChoices[0];
  EXPECT_EQ(plain.Name, "plain");
  EXPECT_EQ(plain.Codec, "libx264");
  EXPECT_EQ(plain.FrameSize.Items, TStringList({"原始尺寸", "1280x720 (720p)", "640x480"}));
  EXPECT_EQ(plain.FrameSize.Values, TStringList({"ignore_me", "1280x720", "640x480"}));
  EXPECT_EQ(plain.FrameSize.Current, "1280x720");
  EXPECT_EQ(plain.FrameSize.Default, "1280x720");
  EXPECT_EQ(plain.Bitrate.Current, "1000K");
  EXPECT_EQ(plain.Bitrate.Default, "1000K");
  EXPECT_EQ(plain.FrameRate.Values, TStringList({"25", "30000/1001"}));
  EXPECT_EQ(plain.FrameRate.Current, "25");
  EXPECT_EQ(plain.Aspect.Current, "ignore_me");
  EXPECT_EQ(plain.Level.Items, TStringList({"3.0", "4.1"}));
  EXPECT_EQ(plain.Level.Current, "4.1");
  EXPECT_FALSE(plain.SameQuality) << "an empty same_quality element";
  EXPECT_TRUE(plain.Pass);
  EXPECT_FALSE(plain.Zoom.Items.has_value()) << "no zoom element: the lists stay absent";
  EXPECT_FALSE(plain.Zoom.Values.has_value());

  const TVideoCodc& textOnly = *profile.VideoChoices[1];
  EXPECT_EQ(textOnly.FrameSize.Values, plain.FrameSize.Values) << "a text-only override keeps the codec file's lists";
  EXPECT_EQ(textOnly.FrameSize.Current, "640x480");
  // An override by text sets only Current. Default is left empty and does not keep the 1280x720 of
  // the codec file.
  EXPECT_EQ(textOnly.FrameSize.Default, "");
  EXPECT_EQ(textOnly.Bitrate.Items, TStringList({"500K", "1000K", "2000K"}));
  EXPECT_EQ(textOnly.Bitrate.Current, "2000K");
  EXPECT_NE(&textOnly, &plain) << "each reference to a codec file is its own choice";

  // Giving both items and item_data replaces the two lists together, so texts and values still
  // match by position.
  const TVideoCodc& ownLists = *profile.VideoChoices[2];
  EXPECT_EQ(ownLists.Codec, "libx265");
  EXPECT_EQ(ownLists.FrameSize.Items, TStringList({"a", "b"}));
  EXPECT_EQ(ownLists.FrameSize.Values, TStringList({"1x1", "2x2"}));
  EXPECT_EQ(ownLists.FrameSize.Current, "2x2");
  EXPECT_EQ(ownLists.FrameRate.Items, TStringList({"50"}));
  EXPECT_EQ(ownLists.FrameRate.Current, "50");
  EXPECT_EQ(ownLists.FrameRate.Default, "");
  // For the bitrate, items alone is enough to replace the list, unlike for the size in the next
  // choice.
  EXPECT_EQ(ownLists.Bitrate.Items, TStringList({"1K", "2K"}));

  const TVideoCodc& itemsOnly = *profile.VideoChoices[3];
  EXPECT_EQ(itemsOnly.FrameSize.Items, plain.FrameSize.Items)
      << "items without item_data: both lists from the codec file";
  EXPECT_EQ(itemsOnly.FrameSize.Values, plain.FrameSize.Values);
  // The text still counts although the lists given with it were ignored, and it is not checked
  // against the values: 9x9 is not among them.
  EXPECT_EQ(itemsOnly.FrameSize.Current, "9x9");

  ASSERT_EQ(profile.AudioChoices.size(), 1u);
  const TAudioCodc& audio = *profile.AudioChoices[0];
  EXPECT_EQ(audio.Codec, "aac");
  EXPECT_EQ(audio.SampleRate.Items, TStringList({"44100", "48000"}));
  EXPECT_EQ(audio.SampleRate.Current, "48000");
  // The same rule as for video: the override by text moves Current to 48000 and leaves Default
  // empty.
  EXPECT_EQ(audio.SampleRate.Default, "");
  EXPECT_EQ(audio.Bitrate.Current, "128K");
  EXPECT_EQ(audio.Channels.Values, TStringList({"1", "2"}));
  EXPECT_EQ(audio.Channels.Current, "2");
  EXPECT_EQ(audio.Channels.Default, "2");
  EXPECT_EQ(audio.RateMode.Items, TStringList({"CBR", "VBR"}));
  EXPECT_FALSE(audio.VbrQuality.Items.has_value());

  // Objects are traced by their address to the file they came from. An audio choice leads to its
  // codec file, not to the profile that refers to it.
  EXPECT_EQ(Service.SourceFileOf(&profile), Tree.Prefix() + "Profile/sub/mp4.xml");
  EXPECT_EQ(Service.SourceFileOf(&audio), Tree.Prefix() + "Profile/codec/audio.xml");
}

// An attribute items="" gives a list that is present and empty, while an element that is missing
// gives no list at all. Code that reads the lists has to tell the two apart.
TEST_F(PfDataServiceTest, AbsentListsDifferFromEmptyOnes) {
  Tree.Write("Profile/codec/bare.xml",
             R"xml(<c><vcodec><codec>mpeg4</codec><bitrate items="">500K</bitrate></vcodec></c>)xml");
  WriteRoot(R"xml(<item name="x" icon="0" viewname="X"><p href="p.xml"/></item>)xml");
  Tree.Write("Profile/p.xml", R"xml(<profile unique_id="p"><name>n</name><full_name>f</full_name><desc/><icon/>
    <catalog/><ext_name items="avi">avi</ext_name><vcodec default="v"><c name="v" href="codec/bare.xml"/></vcodec>
  </profile>)xml");
  ASSERT_TRUE(Load()) << Service.LastError();
  const TProfile& profile = *Service.General().Catalogs()[0]->Profiles[0];
  EXPECT_TRUE(profile.AudioChoices.empty()) << "no acodec element";
  EXPECT_EQ(profile.Metadata, nullptr);
  const TVideoCodc& choice = *profile.VideoChoices[0];
  // Checked with ASSERT because the next line looks inside the optional, which is undefined when
  // it holds nothing.
  ASSERT_TRUE(choice.Bitrate.Items.has_value());
  EXPECT_TRUE(choice.Bitrate.Items->empty());
  EXPECT_FALSE(choice.FrameSize.Items.has_value());
  EXPECT_FALSE(choice.FrameRate.Values.has_value());
  EXPECT_FALSE(choice.Aspect.Items.has_value());
  EXPECT_EQ(choice.FrameSize.Current, "");
}

TEST_F(PfDataServiceTest, KeepsEntriesOfTheSameNameAndFindsTheFirst) {
  // The two entries have different element names, which the loader does not mind; only the name
  // attribute counts for the lookup.
  WriteRoot(R"xml(<a name="same" icon="1" viewname="first"/><b name="same" icon="2" viewname="second"/>)xml");
  ASSERT_TRUE(Load()) << Service.LastError();
  ASSERT_EQ(Service.General().Catalogs().size(), 2u);
  ASSERT_NE(Service.General().FindCatalog("same"), nullptr);
  EXPECT_EQ(Service.General().FindCatalog("same")->ViewName, "first");
  EXPECT_EQ(Service.General().FindCatalog("other"), nullptr);
}

// An empty catalog element is a valid catalogue, whereas a root without the element fails to load,
// as a case in the next test shows.
TEST_F(PfDataServiceTest, CatalogWithoutEntriesIsEmpty) {
  WriteRoot("");
  ASSERT_TRUE(Load()) << Service.LastError();
  EXPECT_TRUE(Service.General().Catalogs().empty());
}

// One faulty tree and the error it must produce. Both expected texts are compared as parts of the
// message, so the scratch folder's path in front of them does not matter.
struct TBrokenTree {
  const char* Name;
  const char* Root;
  const char* Profile;  // Profile/p.xml, when not null
  const char* ExpectedFile;
  const char* ExpectedText;
};

TEST_F(PfDataServiceTest, FailedLoadNamesFileAndReasonAndLeavesCatalogEmpty) {
  const TBrokenTree cases[] = {
      {"malformed", "<root>\n<name>x</name>\n<catalog><item name=\"a\" </catalog></root>", nullptr, "general.xml",
       "general.xml, line 3: "},
      {"no catalog", "<root><name>x</name></root>", nullptr, "general.xml", "has no <catalog>"},
      {"missing profile file", "<r><name/><catalog><i name=\"a\"><p href=\"gone.xml\"/></i></catalog></r>", nullptr,
       "gone.xml", "cannot be opened"},
      {"profile without full_name", "<r><name/><catalog><i name=\"a\"><p href=\"p.xml\"/></i></catalog></r>",
       "<profile unique_id=\"u\">\n<name>n</name></profile>", "p.xml",
       "p.xml, line 1: element <profile> has no <full_name>"},
      {"reference without href", "<r><name/><catalog><i name=\"a\"><p/></i></catalog></r>", nullptr, "general.xml",
       "has no attribute href"},
  };
  for (const TBrokenTree& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case has its own folder and service instead of the fixture's, so no file or error
    // carries over from the case before.
    TScratchFolder tree;
    tree.Write("Profile/general.xml", c.Root);
    if (c.Profile != nullptr) tree.Write("Profile/p.xml", c.Profile);
    TPfDataService service(tree.Prefix());
    EXPECT_FALSE(service.Load("Profile/", "general.xml"));
    EXPECT_NE(service.LastError().find(c.ExpectedFile), std::string::npos) << service.LastError();
    EXPECT_NE(service.LastError().find(c.ExpectedText), std::string::npos) << service.LastError();
    EXPECT_TRUE(service.General().Catalogs().empty());
    // Position 0 means that the message begins with the path of the faulty file.
    EXPECT_EQ(service.LastError().find(service.LastErrorFile()), 0u);
    EXPECT_NE(service.LastErrorFile().find(c.ExpectedFile), std::string::npos) << service.LastErrorFile();
  }
}

// The choice overrides the codec with mpeg4, but that does not make up for a codec file without
// the element: the load fails and the error names the codec file.
TEST_F(PfDataServiceTest, CodecFileWithoutCodecElementFails) {
  Tree.Write("Profile/codec/nocodec.xml", "<c><vcodec><size>1x1</size></vcodec></c>");
  WriteRoot(R"xml(<item name="x"><p href="p.xml"/></item>)xml");
  Tree.Write("Profile/p.xml", R"xml(<profile unique_id="p"><name/><full_name/><desc/><icon/><catalog/><ext_name/>
    <vcodec default="v"><c name="v" href="codec/nocodec.xml"><codec>mpeg4</codec></c></vcodec></profile>)xml");
  EXPECT_FALSE(Load());
  EXPECT_NE(Service.LastError().find("nocodec.xml"), std::string::npos) << Service.LastError();
  EXPECT_NE(Service.LastError().find("<codec>"), std::string::npos) << Service.LastError();
}

}  // namespace
}  // namespace zephrion::test
