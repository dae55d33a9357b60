/*
 * Runs the quick and the full parameter panel side by side on one data adapter and checks that the
 * item, both panels and the size estimate stay in step. A test selects an item, picks a profile
 * and then chooses entries in the boxes; the choice goes into the current item, the other panel
 * follows, and a signal asks for a new estimate where the size depends on it. An item has to be
 * selected before a profile is picked, because the profile is applied to whichever item is
 * current.
 */
#include <gtest/gtest.h>

// Mouse events go through the window system interface, as a real pointer's do, whatever the screen size.
#define QTEST_QPA_MOUSE_HANDLING

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimeEdit>

#include "PanelsSupport.h"
#include "model/JobBuilder.h"
#include "ui/AllParamsFrame.h"
#include "ui/ProfilePickerForm.h"
#include "ui/QuickParamsFrame.h"

namespace zephrion::test {
namespace {

// The quality entries as the panels show them with no translator installed; the tests find and
// compare entries by these texts, so they must match the panels' own to the character.
const QString kHigh = QStringLiteral("高(输出文件大)");
const QString kNormal = QStringLiteral("普通");
const QString kLow = QStringLiteral("低(输出文件小)");
const QString kCustom = QStringLiteral("自定义");

// Both panels in one window, linked as the main window links them. The list's parts are played by two
// observers and a slot: slot 1 applies a picked profile to the current item, and the estimate refresh
// resolves "default" bitrates as the list's estimate does.
class ParamPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* row = new QHBoxLayout(&Host);
    Quick = new TQuickParamsFrm(*Adapter, &Host);
    Full = new TAllParamsFrm(*Adapter, &Host);
    row->addWidget(Quick);
    row->addWidget(Full);
    LinkParamPanels(*Quick, *Full);
    // Counts each signal, even with no item selected, so a test can tell one refresh from two or
    // none. The duration is that of the fixture's own clip, whichever item is current.
    const auto refresh = [this] {
      ++EstimateRefreshes;
      if (TMediaInfo* item = Adapter->CurrentItem()) EstimateOutputSize(*item, Probed.Duration);
    };
    QObject::connect(Quick, &TQuickParamsFrm::EstimatesStale, refresh);
    QObject::connect(Full, &TAllParamsFrm::EstimatesStale, refresh);
    // The guard for a converting item sits here, not in the adapter: a picked profile becomes the
    // adapter's current one, but such an item keeps its settings.
    Adapter->RegisterProfileObserver(1, [this](TProfile* profile) {
      if (TMediaInfo* item = Adapter->CurrentItem(); item != nullptr && !item->Converting) ApplyProfile(*item, profile);
    });
    Host.resize(640, 560);
  }

  QComboBox& Box(const char* name) const { return Child<QComboBox>(Host, name); }
  QString Shown(const char* name) const { return Box(name).currentText(); }
  TMediaInfo& Item() { return Probed.Item; }
  void Select(TMediaInfo* item) { Adapter->SetCurrentItem(item); }
  void Pick(const std::string& uniqueId) { Adapter->SetCurrentProfile(ProfileById(*Adapter, uniqueId)); }
  // The display text of a value in a value list.
  static QString DisplayOf(const TOptionalList& items, const TOptionalList& values, const std::string& value) {
    // Items holds the shown texts and Values the stored ones at the same positions; without Values
    // the texts are the values themselves. With the texts "原始尺寸,640x480" and the values
    // "ignore_me,640x480", the value "ignore_me" gives "原始尺寸".
    for (size_t i = 0; items && i < items->size(); ++i)
      if ((values ? (*values)[i] : (*items)[i]) == value) return Text((*items)[i]);
    // A value that is not in the list gives an empty text, the same as an empty box shows.
    return {};
  }

  // Declared before the host window and therefore destroyed after it: the panels, which are the
  // host's children, go first, then the item, then the catalogue whose profiles the item points
  // to.
  std::unique_ptr<TPfDataAdapter> Adapter = ShippedCatalogue();
  TProbedItem Probed = ProbedItem(TTestClip::AviMpeg4Mp3);
  QWidget Host;
  TQuickParamsFrm* Quick = nullptr;
  TAllParamsFrm* Full = nullptr;
  // Only ever grows. Tests take a copy after their setup and compare against that, since picking a
  // profile may ask for estimates too.
  int EstimateRefreshes = 0;
};

TEST_F(ParamPanelsTest, WithoutAnItemOrItsProfileBothPanelsAreEmptyAndDisabled) {
  const auto expectEmpty = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(Child<QPlainTextEdit>(Host, "mmoProfileText").toPlainText(), QStringLiteral("未选择方案"));
    EXPECT_EQ(Shown("cbbVideoQuality"), kNormal);
    EXPECT_EQ(Shown("cbbAudioQuality"), kNormal);
    // These lists depend on a profile and must lose their entries. The quality and volume boxes
    // are fixed lists, so they keep theirs and go back to normal and 100%.
    for (const char* name : {"cbbFrameSize", "cbbAspect", "cbbExtension", "cbbVideoCodec", "cbbVideoSize",
                             "cbbVideoBitrate", "cbbAudioCodec", "cbbAudioBitrate", "cbbChannels"})
      EXPECT_EQ(Box(name).count(), 0) << name;
    for (const char* name : {"cbbFrameSize", "cbbVideoQuality", "cbbAudioQuality", "cbbAspect", "cbbExtension",
                             "cbbVideoCodec", "cbbAudioCodec", "cbbVolume"})
      EXPECT_FALSE(Box(name).isEnabled()) << name;
    EXPECT_EQ(Shown("cbbVolume"), QStringLiteral("100%"));
    EXPECT_EQ(Child<QTimeEdit>(Host, "dtpEndTime").time(), QTime(0, 0));
  };
  expectEmpty("at creation");
  Select(&Item());
  Pick("mp4_h264");
  // The panels have to be filled and enabled first, or the next check would pass just because
  // nothing had changed since creation.
  ASSERT_TRUE(Box("cbbFrameSize").isEnabled());
  Choose(Box("cbbVolume"), QStringLiteral("150%"));
  // Probing fills in the file's data but picks no profile, which is the state of an item before
  // its first choice.
  TMediaInfo bare = ProbedItem(TTestClip::Mp4H264Aac).Item;
  Select(&bare);
  expectEmpty("an item without a profile");
  // Fills the panels again from the item's own profile, so that clearing the selection has
  // something to remove.
  Select(&Item());
  Select(nullptr);
  expectEmpty("no item");
}

TEST_F(ParamPanelsTest, APickedProfileShowsItsValuesInBothPanels) {
  Select(&Item());
  Pick("mp4_h264");
  const TProfile& profile = *Item().Profile;
  const TVideoCodc& video = *Item().VideoChoice;
  // Both choices belong to the catalogue and not to the item. They stay valid when another profile
  // is picked below, but then no longer describe the item.
  const TAudioCodc& audio = *Item().AudioChoice;
  ASSERT_EQ(video.Name, "H.264");
  ASSERT_EQ(audio.Name, "AAC");

  // The text is the name, a line of 31 dashes and the description; a change to the panel's layout
  // of it has to be made here too.
  EXPECT_EQ(Child<QPlainTextEdit>(Host, "mmoProfileText").toPlainText(),
            Text(profile.FullName) + "\n" + QString(31, '-') + "\n" + Text(profile.Description));
  EXPECT_EQ(Entries(Box("cbbFrameSize")), Texts(video.FrameSize.Items));
  // The item stores a value and the box shows its text, so the expected entry is looked up through
  // both lists instead of being compared directly.
  EXPECT_EQ(Shown("cbbFrameSize"), DisplayOf(video.FrameSize.Items, video.FrameSize.Values, Item().FrameSize));
  EXPECT_EQ(Shown("cbbAspect"), DisplayOf(video.Aspect.Items, video.Aspect.Values, Item().Aspect));
  EXPECT_EQ(Shown("cbbVideoQuality"), kNormal);
  EXPECT_EQ(Shown("cbbAudioQuality"), kNormal);

  EXPECT_EQ(Entries(Box("cbbExtension")), Texts(profile.Extensions));
  EXPECT_EQ(Shown("cbbExtension"), Text(profile.DefaultExt));
  EXPECT_EQ(Entries(Box("cbbVideoCodec")), QStringList({"H.264", "MPEG-4"}));
  EXPECT_EQ(Shown("cbbVideoCodec"), QStringLiteral("H.264"));
  EXPECT_EQ(Shown("cbbVideoSize"), Shown("cbbFrameSize"));
  EXPECT_EQ(Shown("cbbVideoBitrate"), Text(video.Bitrate.Current));
  EXPECT_EQ(Shown("cbbFrameRate"), DisplayOf(video.FrameRate.Items, video.FrameRate.Values, Item().FrameRate));
  EXPECT_EQ(Shown("cbbZoom"), DisplayOf(video.Zoom.Items, video.Zoom.Values, Item().Zoom));
  EXPECT_EQ(Entries(Box("cbbAudioCodec")), QStringList({"AAC", "MP3", "AC-3"}));
  EXPECT_EQ(Shown("cbbSampleRate"), Text(audio.SampleRate.Current));
  EXPECT_EQ(Shown("cbbAudioBitrate"), Text(audio.Bitrate.Current));
  EXPECT_EQ(Shown("cbbChannels"), QStringLiteral("立体声"));
  // The end time is the length of the clip, two seconds.
  EXPECT_EQ(Child<QTimeEdit>(Host, "dtpEndTime").time(), QTime(0, 0, 2));
  EXPECT_FALSE(Child<QTimeEdit>(Host, "dtpStartTime").isEnabled());
  EXPECT_TRUE(Box("cbbVideoBitrate").isEnabled());
  // The host is not shown in this test, so isVisible would be false for any child. isVisibleTo
  // asks whether the section would appear if the host did.
  EXPECT_TRUE(Child<QWidget>(Host, "btnMetadataSection").isVisibleTo(&Host)) << "the profile carries tag data";

  // An audio profile without tag data: no video values (those of the earlier profile stay in the item but
  // are not offered), no tag-data section.
  ProfileById(*Adapter, "ac3")->Metadata.reset();
  // The tag data was taken out of this fixture's own catalogue, loaded anew for each test, so no
  // other test sees the change.
  Pick("ac3");
  EXPECT_FALSE(Child<QWidget>(Host, "btnMetadataSection").isVisibleTo(&Host));
  for (const char* name : {"cbbFrameSize", "cbbAspect", "cbbVideoCodec", "cbbVideoSize"}) {
    EXPECT_EQ(Box(name).count(), 0) << name;
    EXPECT_FALSE(Box(name).isEnabled()) << name;
  }
  EXPECT_FALSE(Box("cbbVideoQuality").isEnabled());
  EXPECT_TRUE(Box("cbbAudioQuality").isEnabled());
  EXPECT_TRUE(Box("cbbAudioCodec").isEnabled());
  EXPECT_EQ(Shown("cbbExtension"), QStringLiteral("ac3"));
}

TEST_F(ParamPanelsTest, QualityRuleOnOneEntryBitrateLists) {
  Select(&Item());
  Pick("vcd");  // one video bitrate and one audio bitrate
  // The single entry is the point of the test: the first and the last bitrate are the same, so low
  // and high both match it.
  ASSERT_EQ(Item().VideoChoice->Bitrate.Items->size(), 1u);
  ASSERT_EQ(Item().AudioChoice->Bitrate.Items->size(), 1u);
  EXPECT_EQ(Shown("cbbVideoQuality"), kLow) << "the only entry is first before it is last";
  EXPECT_EQ(Shown("cbbAudioQuality"), kLow);
  // High takes the last entry, which here is also the first, so the item ends up with the only
  // bitrate there is.
  Choose(Box("cbbVideoQuality"), kHigh);
  EXPECT_EQ(Item().VideoBitrate, Item().VideoChoice->Bitrate.Items->front());
}

TEST_F(ParamPanelsTest, QualityChoicesStoreBitratesAndTheFullPanelFollows) {
  Select(&Item());
  Pick("mp4_h264");
  const TVideoCodc& video = *Item().VideoChoice;
  const TAudioCodc& audio = *Item().AudioChoice;
  int refreshes = EstimateRefreshes;

  Choose(Box("cbbVideoQuality"), kHigh);
  EXPECT_EQ(Item().VideoBitrate, video.Bitrate.Items->back());
  EXPECT_EQ(Shown("cbbVideoBitrate"), Text(video.Bitrate.Items->back()));
  // The increment inside the comparison asks for exactly one more refresh; a second signal sent by
  // the panel that follows would fail here.
  EXPECT_EQ(EstimateRefreshes, ++refreshes);
  Choose(Box("cbbVideoQuality"), kLow);
  EXPECT_EQ(Item().VideoBitrate, video.Bitrate.Items->front());
  EXPECT_EQ(Shown("cbbVideoBitrate"), Text(video.Bitrate.Items->front()));
  Choose(Box("cbbVideoQuality"), kCustom);
  EXPECT_EQ(Item().VideoBitrate, video.Bitrate.Items->front()) << "custom stores nothing";

  // Normal stores "default"; the estimate puts the choice's bitrate in its place, so the item shows
  // normal again when it is selected anew.
  Choose(Box("cbbVideoQuality"), kNormal);
  // The refresh runs inside Choose through the direct signal connection, so "default" has already
  // been replaced when this line reads the item.
  EXPECT_EQ(Item().VideoBitrate, video.Bitrate.Current);
  EXPECT_EQ(Shown("cbbVideoBitrate"), Text(video.Bitrate.Current));
  // Going through no item empties the panels, so what they show next can come only from the item.
  Select(nullptr);
  Select(&Item());
  EXPECT_EQ(Shown("cbbVideoQuality"), kNormal);

  Choose(Box("cbbAudioQuality"), kHigh);
  EXPECT_EQ(Item().AudioBitrate, audio.Bitrate.Items->back());
  EXPECT_EQ(Shown("cbbAudioBitrate"), Text(audio.Bitrate.Items->back()));
  Select(nullptr);
  Select(&Item());
  // The audio bitrate equals the last entry and reads as high, while the video bitrate equals the
  // choice's own and reads as normal. The two boxes are worked out independently.
  EXPECT_EQ(Shown("cbbAudioQuality"), kHigh);
  EXPECT_EQ(Shown("cbbVideoQuality"), kNormal);
}

TEST_F(ParamPanelsTest, QuickFrameSizeAndAspectChangeOnlyTheCurrentItem) {
  // Both items get the same profile and share its choice objects, so an edit written to the
  // profile instead of the item would show up in the other one.
  TMediaInfo other = ProbedItem(TTestClip::Mp4H264Aac).Item;
  Select(&other);
  Pick("mp4_h264");
  Select(&Item());
  Pick("mp4_h264");
  const std::string otherSize = other.FrameSize;
  int refreshes = EstimateRefreshes;

  Choose(Box("cbbFrameSize"), QStringLiteral("640x360 (360p)"));
  // The text in brackets is for display only: choosing "640x360 (360p)" stores "640x360".
  EXPECT_EQ(Item().FrameSize, "640x360");
  EXPECT_EQ(Shown("cbbVideoSize"), QStringLiteral("640x360 (360p)"));
  EXPECT_EQ(EstimateRefreshes, ++refreshes);
  Choose(Box("cbbAspect"), QStringLiteral("16:9"));
  EXPECT_EQ(Item().Aspect, "16:9");
  EXPECT_EQ(Shown("cbbVideoAspect"), QStringLiteral("16:9"));
  EXPECT_EQ(EstimateRefreshes, refreshes) << "the aspect does not change the estimate";
  EXPECT_EQ(other.FrameSize, otherSize);
  EXPECT_EQ(other.Aspect, "ignore_me");
}

TEST_F(ParamPanelsTest, FullPanelEditsGoIntoTheItemAndTheQuickPanelFollows) {
  Select(&Item());
  Pick("mp4_h264");
  // The pointer to member lets one loop check a different field of the item in each row. Entry is
  // the shown text and Stored the value behind it, as with "拉伸" and "stretch".
  const struct {
    const char* Box;
    const char* Entry;
    std::string TMediaInfo::*Field;
    const char* Stored;
    bool Estimates;
    const char* QuickBox;  // what the quick panel shows then, or null
    const char* QuickShows;
  } cases[] = {
      {"cbbExtension", "mov", &TMediaInfo::OutputExt, "mov", true, nullptr, nullptr},
      {"cbbVideoSize", "854x480 (480p)", &TMediaInfo::FrameSize, "854x480", true, "cbbFrameSize", "854x480 (480p)"},
      {"cbbVideoBitrate", "800K", &TMediaInfo::VideoBitrate, "800K", true, "cbbVideoQuality", "自定义"},
      {"cbbVideoBitrate", "20000K", &TMediaInfo::VideoBitrate, "20000K", true, "cbbVideoQuality", "高(输出文件大)"},
      {"cbbFrameRate", "25", &TMediaInfo::FrameRate, "25", false, nullptr, nullptr},
      {"cbbZoom", "拉伸", &TMediaInfo::Zoom, "stretch", false, nullptr, nullptr},
      {"cbbVideoAspect", "4:3", &TMediaInfo::Aspect, "4:3", false, "cbbAspect", "4:3"},
      {"cbbSampleRate", "48000", &TMediaInfo::SampleRate, "48000", false, nullptr, nullptr},
      {"cbbAudioBitrate", "64K", &TMediaInfo::AudioBitrate, "64K", true, "cbbAudioQuality", "低(输出文件小)"},
      {"cbbChannels", "单声道", &TMediaInfo::Channels, "1", false, nullptr, nullptr},
  };
  // The rows run in order on one item and their edits add up. They cover the quality rule as well:
  // 800K matches no named quality and shows custom, 20000K is the highest bitrate and shows high,
  // and 64K is the lowest audio bitrate and shows low.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Box);
    const int refreshes = EstimateRefreshes;
    Choose(Box(c.Box), QString::fromUtf8(c.Entry));
    EXPECT_EQ(Item().*c.Field, c.Stored);
    // Frame rate, zoom, aspect, sample rate and channels must leave the estimate alone; the other
    // rows ask for it once.
    EXPECT_EQ(EstimateRefreshes, refreshes + (c.Estimates ? 1 : 0));
    if (c.QuickBox != nullptr) {
      EXPECT_EQ(Shown(c.QuickBox), QString::fromUtf8(c.QuickShows));
    }
  }
  // Volume is a number in the item, not a string, so it cannot be a row of the table.
  Choose(Box("cbbVolume"), QStringLiteral("200%"));
  EXPECT_EQ(Item().Volume, 200);

  // Selected again, the item shows its own choices, not the profile's defaults or another item's volume.
  TMediaInfo other = ProbedItem(TTestClip::Mp4H264Aac).Item;
  // Selecting and filling another item overwrites every box, so the values checked after the
  // return must have been kept in the first item.
  Select(&other);
  Pick("mp4_h264");
  EXPECT_EQ(Shown("cbbVolume"), QStringLiteral("100%"));
  Select(&Item());
  EXPECT_EQ(Shown("cbbExtension"), QStringLiteral("mov"));
  EXPECT_EQ(Shown("cbbVolume"), QStringLiteral("200%"));
  EXPECT_EQ(Shown("cbbVideoSize"), QStringLiteral("854x480 (480p)"));
}

TEST_F(ParamPanelsTest, ChoosingACodecTakesThatChoicesValues) {
  Select(&Item());
  Pick("mp4_h264");
  const TProfile& profile = *Item().Profile;
  const TVideoCodc& mpeg4 = *profile.VideoChoices[1];
  const TAudioCodc& mp3 = *profile.AudioChoices[1];
  ASSERT_EQ(mpeg4.Name, "MPEG-4");
  ASSERT_EQ(mp3.Name, "MP3");
  int refreshes = EstimateRefreshes;

  Choose(Box("cbbVideoCodec"), QStringLiteral("MPEG-4"));
  // Compares addresses: the item has to point at the profile's own choice object, not at an equal
  // copy.
  EXPECT_EQ(Item().VideoChoice, &mpeg4);
  EXPECT_EQ(Item().VideoCodec, mpeg4.Codec);
  // The size and bitrate are the new codec's defaults; nothing is carried over from the H.264
  // choice.
  EXPECT_EQ(Item().FrameSize, mpeg4.FrameSize.Current);
  EXPECT_EQ(Item().VideoBitrate, mpeg4.Bitrate.Current);
  EXPECT_EQ(Entries(Box("cbbVideoSize")), Texts(mpeg4.FrameSize.Items));
  EXPECT_EQ(Entries(Box("cbbVideoBitrate")), Texts(mpeg4.Bitrate.Items));
  EXPECT_EQ(Shown("cbbVideoBitrate"), Text(mpeg4.Bitrate.Current));
  EXPECT_EQ(Entries(Box("cbbFrameSize")), Texts(mpeg4.FrameSize.Items)) << "the quick panel follows";
  EXPECT_EQ(Shown("cbbFrameSize"), DisplayOf(mpeg4.FrameSize.Items, mpeg4.FrameSize.Values, mpeg4.FrameSize.Current));
  // Several fields change at once, yet the estimate is asked for only once.
  EXPECT_EQ(EstimateRefreshes, ++refreshes);

  Choose(Box("cbbAudioCodec"), QStringLiteral("MP3"));
  EXPECT_EQ(Item().AudioChoice, &mp3);
  EXPECT_EQ(Item().AudioCodec, mp3.Codec);
  EXPECT_EQ(Item().AudioBitrate, mp3.Bitrate.Current);
  EXPECT_EQ(Entries(Box("cbbSampleRate")), Texts(mp3.SampleRate.Items));
  EXPECT_EQ(Entries(Box("cbbChannels")), Texts(mp3.Channels.Items));
  EXPECT_EQ(Shown("cbbAudioQuality"), kNormal);
  EXPECT_EQ(EstimateRefreshes, ++refreshes);

  Select(nullptr);
  Select(&Item());
  EXPECT_EQ(Shown("cbbVideoCodec"), QStringLiteral("MPEG-4"));
  EXPECT_EQ(Shown("cbbAudioCodec"), QStringLiteral("MP3"));
}

TEST_F(ParamPanelsTest, AConvertingItemIsShownButCannotBeEdited) {
  Select(&Item());
  Pick("mp4_h264");
  // Setting the flag tells nobody, so the item is deselected and selected again to make the panels
  // read it.
  Item().Converting = true;
  Select(nullptr);
  Select(&Item());
  EXPECT_EQ(Shown("cbbVideoCodec"), QStringLiteral("H.264"));
  for (const char* name : {"cbbFrameSize", "cbbVideoQuality", "cbbExtension", "cbbVideoCodec", "cbbAudioCodec"})
    EXPECT_FALSE(Box(name).isEnabled()) << name;
  Pick("avi_xvid");  // not applied to a converting item
  // The panels show the item and not the adapter's current profile, so the refused pick must leave
  // the old codec in place.
  EXPECT_EQ(Shown("cbbVideoCodec"), QStringLiteral("H.264"));
  EXPECT_FALSE(Box("cbbFrameSize").isEnabled());
  EXPECT_FALSE(Box("cbbVideoCodec").isEnabled());

  // A run starting or the selection being cleared disables the panels of an editable item too.
  Item().Converting = false;
  // The item is already the current one; selecting it again still has to refresh the panels, as
  // the cleared flag sends no signal.
  Select(&Item());
  ASSERT_TRUE(Box("cbbVideoCodec").isEnabled());
  // With both arguments false the boxes are disabled but keep their contents.
  Quick->ResetParams(false, false);
  Full->ClearParams(false, false);
  EXPECT_FALSE(Box("cbbFrameSize").isEnabled());
  EXPECT_FALSE(Box("cbbVideoCodec").isEnabled());
  EXPECT_EQ(Shown("cbbVideoCodec"), QStringLiteral("H.264")) << "kept without clearing";
}

// Picking in the picker: the list's slot applies the profile before the panels show it.
TEST_F(ParamPanelsTest, AProfilePickedInThePickerReachesThePanels) {
  Select(&Item());
  TFloatConvertForm picker(*Adapter);
  // The picker has to be open before the row rectangles are asked for, since the pointer positions
  // below are taken from its layout.
  picker.PopupAt(QPoint(10, 10));
  auto& categories = Child<QListWidget>(picker, "lstCatalog");
  auto& profiles = Child<QListWidget>(picker, "lstProfile");
  // The category is found by the data of its row, which starts with the id, so neither its
  // position nor its shown name matters.
  int audioRow = -1;
  for (int row = 0; row < categories.count(); ++row)
    if (categories.item(row)->data(TFloatConvertForm::kLineRole).toString().startsWith("audio,")) audioRow = row;
  ASSERT_GE(audioRow, 0);
  // Moving onto a category is enough to list its profiles. The first row's position is read only
  // afterwards, because the list has new rows by then.
  QTest::mouseMove(categories.viewport(), categories.visualItemRect(categories.item(audioRow)).center());
  const QPoint first = profiles.visualItemRect(profiles.item(0)).center();
  QTest::mouseMove(profiles.viewport(), first);
  QTest::mouseClick(profiles.viewport(), Qt::LeftButton, {}, first);
  // The first row stands for the category's first profile, so the picker has to keep the
  // catalogue's order.
  const TProfile* mp3 = (*Adapter->ProfilesOf("audio"))[0].get();
  ASSERT_EQ(Adapter->CurrentProfile(), mp3);
  EXPECT_EQ(Item().Profile, mp3);
  EXPECT_EQ(Shown("cbbExtension"), Text(mp3->DefaultExt));
  EXPECT_EQ(Shown("cbbAudioCodec"), Text(mp3->DefaultAudio));
  EXPECT_TRUE(Box("cbbAudioQuality").isEnabled());
  EXPECT_TRUE(Child<QPlainTextEdit>(Host, "mmoProfileText").toPlainText().startsWith(Text(mp3->FullName)));
}

// Looks only at visible boxes, so one that was closed but not yet destroyed is not taken for a new
// warning. Null means none is open, which the first check of the test expects.
QMessageBox* OpenMessageBox(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->objectName() == name)
      return box;
  return nullptr;
}

TEST_F(ParamPanelsTest, StartTimeMustLieBeforeTheEnd) {
  Host.show();
  Select(&Item());
  Pick("mp4_h264");
  ASSERT_EQ(Item().LengthText, "00:00:02");
  auto& start = Child<QTimeEdit>(Host, "dtpStartTime");
  // Setting the time from code sends the same change signal as typing does, so the item is updated
  // when this returns.
  start.setTime(QTime(0, 0, 1));
  EXPECT_EQ(Item().StartTimeText, "00:00:01");
  EXPECT_EQ(OpenMessageBox("msgStartTime"), nullptr);

  // The clip ends at two seconds: the first value hits the end exactly, the second lies beyond it,
  // and both must be refused.
  for (const QTime& late : {QTime(0, 0, 2), QTime(0, 0, 5)}) {
    start.setTime(late);
    // The box falls back to zero while the item keeps its last good start of one second. Being at
    // zero, the box sees the next late value as a real change.
    EXPECT_EQ(start.time(), QTime(0, 0));
    EXPECT_EQ(Item().StartTimeText, "00:00:01") << "a start at or after the end is not stored";
    QMessageBox* warning = OpenMessageBox("msgStartTime");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), QStringLiteral("开始时间不能大于或等于结束时间"));
    // Closed and its events handled before the next round, so the box found there is a new one.
    warning->close();
    QTest::qWait(0);
  }

  // Another item shows its own start; one of unknown length ends at 00:00:00.
  TMediaInfo unknown;
  // This item is never probed, so it has a name but no length.
  unknown.FileName = "unknown.avi";
  Select(&unknown);
  Pick("mp4_h264");
  EXPECT_EQ(start.time(), QTime(0, 0));
  EXPECT_EQ(Child<QTimeEdit>(Host, "dtpEndTime").time(), QTime(0, 0));
  Select(&Item());
  // The box stood at zero for the other item, so the one second can come only from what this item
  // stored.
  EXPECT_EQ(start.time(), QTime(0, 0, 1));
}

}  // namespace
}  // namespace zephrion::test
