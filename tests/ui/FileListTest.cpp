// The file list in the real main window: adding files (order, unreadable and refused files), selecting
// with Ctrl and Shift, the action states that follow the selection and the profile, removing and moving.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "tests/support/TestMedia.h"
#include "tests/ui/PanelsSupport.h"
#include "tests/ui/WindowSupport.h"
#include "ui/EffectForm.h"
#include "ui/VideoItemFrame.h"

namespace zephrion::test {
namespace {

class FileListTest : public ::testing::Test {
 protected:
  TWindowFixture Fixture;
  TVideoListFrame& List = Fixture.List();
  TMainForm& Window = Fixture.Window();
  TVideoItemFrame* Row(int index) { return List.Items().at(index); }
};

TEST_F(FileListTest, TakesTheLastFileFirstSkipsUnreadableOnesAndListsTheRefusedOnesInOneBox) {
  const QString a = Clip("list_a.avi"), b = Clip("list_b.avi"), c = Clip("list_c.avi");
  Fixture.Scratch().Write("broken.avi", "");
  const QString broken = QString::fromStdString(Fixture.Scratch().Name("broken.avi"));
  const QString audio = QString::fromStdString(TestMediaPath(TTestClip::AudioMp3));
  const QString picture = QString::fromStdString(TestMediaPath(TTestClip::StillPng));

  Fixture.Add({a, broken, b, audio, picture, c});

  EXPECT_EQ(Fixture.RowNames(), (QStringList{"list_c.avi", "list_b.avi", "list_a.avi"}));
  // Names: 16 letters and the file's position in the call.
  EXPECT_TRUE(Row(0)->objectName().endsWith("5"));
  EXPECT_TRUE(Row(2)->objectName().endsWith("0"));
  ASSERT_EQ(OpenBoxes().size(), 1);
  const QString text = BoxTexts().first();
  EXPECT_TRUE(text.contains(audio + "不是本产品所支持的输入视频格式,无法添加到列表.")) << text.toStdString();
  EXPECT_TRUE(text.contains(picture)) << text.toStdString();
  EXPECT_FALSE(text.contains(broken));
  EXPECT_EQ(OpenBoxes().first()->icon(), QMessageBox::Information);
  // Rows show what the probe found.
  EXPECT_EQ(Row(0)->findChild<QLabel*>("lblExt")->text(), "avi");
  EXPECT_EQ(Row(0)->findChild<QLabel*>("lblLength")->text(), "00:00:01");
  EXPECT_EQ(Row(0)->height(), TVideoItemFrame::kRowHeight);
  EXPECT_TRUE(Window.Action("actClearAll")->isEnabled());
}

TEST_F(FileListTest, EveryDecodableFileIsTakenWhenAskedForAndAudioShowsAPicture) {
  Window.Action("actAnyInput")->setChecked(true);
  Fixture.Add({QString::fromStdString(TestMediaPath(TTestClip::AudioMp3))});
  ASSERT_EQ(List.Items().size(), 1);
  EXPECT_TRUE(OpenBoxes().isEmpty());
  auto* thumbnail = Row(0)->findChild<QWidget*>("imgThumb");
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_FALSE(thumbnail->grab().toImage().isNull());
}

TEST_F(FileListTest, SelectionFollowsCtrlShiftAndPlainClicks) {
  Fixture.Add({Clip("sel_a.avi"), Clip("sel_b.avi"), Clip("sel_c.avi"), Clip("sel_d.avi")});
  ASSERT_EQ(List.Items().size(), 4);
  TPfDataAdapter& adapter = Window.Adapter();

  // Shift with an empty selection acts as a plain click.
  Fixture.Click(Row(1), Qt::ShiftModifier);
  EXPECT_EQ(List.SelectedItems(), (QList<TVideoItemFrame*>{Row(1)}));
  EXPECT_EQ(adapter.CurrentItem(), &Row(1)->Info());

  // Shift selects from the latest selected item to the clicked one.
  Fixture.Click(Row(3), Qt::ShiftModifier);
  EXPECT_EQ(List.SelectedItems().size(), 3);
  EXPECT_TRUE(Row(2)->SelectedLook());
  EXPECT_FALSE(Row(0)->SelectedLook());
  EXPECT_EQ(adapter.CurrentItem(), &Row(3)->Info());

  // Ctrl toggles one item; unselecting it leaves no current item.
  Fixture.Click(Row(0), Qt::ControlModifier);
  EXPECT_EQ(List.SelectedItems().size(), 4);
  Fixture.Click(Row(0), Qt::ControlModifier);
  EXPECT_FALSE(Row(0)->SelectedLook());
  EXPECT_EQ(adapter.CurrentItem(), nullptr);

  // A plain click leaves that item alone in the selection.
  Fixture.Click(Row(2));
  EXPECT_EQ(List.SelectedItems(), (QList<TVideoItemFrame*>{Row(2)}));

  Window.Action("actSelectAll")->trigger();
  EXPECT_EQ(List.SelectedItems().size(), 4);
  EXPECT_EQ(adapter.CurrentItem(), &Row(0)->Info());  // the first item ends current
  Window.Action("actUnSelect")->trigger();
  EXPECT_TRUE(List.SelectedItems().isEmpty());
  EXPECT_EQ(adapter.CurrentItem(), nullptr);
}

TEST_F(FileListTest, ConvertIsEnabledOnlyForAnItemWithItsProfile) {
  Fixture.Add({Clip("act_a.avi"), Clip("act_b.avi")});
  QAction* convert = Window.Action("actConvert");
  QAction* remove = Window.Action("actRmvItem");
  EXPECT_FALSE(remove->isEnabled());

  Fixture.Click(Row(0));
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_FALSE(convert->isEnabled());
  Window.Adapter().SetCurrentProfile(ProfileById(Window.Adapter(), "mp4_h264"));
  EXPECT_TRUE(convert->isEnabled());
  EXPECT_EQ(Row(0)->findChild<QLabel*>("lblProfile")->text(), "MP4 视频 (H.264/AAC)");
  EXPECT_FALSE(Row(0)->findChild<QLabel*>("lblOutSize")->text().isEmpty());
  EXPECT_EQ(Row(1)->Info().Profile, nullptr);  // only the selection takes it

  Fixture.Click(Row(1));
  EXPECT_FALSE(convert->isEnabled());
  Fixture.Click(Row(0));
  EXPECT_TRUE(convert->isEnabled());

  // The effects editor opens for the current item; the effect-mode action stays hidden.
  EXPECT_TRUE(Window.Action("actClip")->isEnabled());
  EXPECT_FALSE(Window.Action("actEffect")->isVisible());
}

// A click on a row's effects button opens one editor; once it is closed nothing opens again.
TEST_F(FileListTest, TheEffectsButtonOpensTheEditorOnce) {
  Fixture.Add({Clip("fx_a.avi")});
  Fixture.Click(Row(0));
  auto* button = Row(0)->findChild<QToolButton*>("btnEffects");
  ASSERT_NE(button, nullptr);
  int opened = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* editor = qobject_cast<TEffectForm*>(QApplication::activeModalWidget())) {
      ++opened;
      editor->reject();
    }
  });
  closer.start(20);
  QTest::mouseClick(button, Qt::LeftButton);  // modal until the editor is closed
  // A second editor would open from the same click, right after the first closed.
  QTest::qWait(300);
  closer.stop();
  EXPECT_EQ(opened, 1);
}

TEST_F(FileListTest, RemovingAndMovingKeepTheOrderAndNeverLeaveAGoneCurrentItem) {
  Fixture.Add({Clip("mv_a.avi"), Clip("mv_b.avi"), Clip("mv_c.avi")});
  ASSERT_EQ(Fixture.RowNames(), (QStringList{"mv_c.avi", "mv_b.avi", "mv_a.avi"}));
  List.MoveItemUp(Row(0));  // the first cannot move up
  List.MoveItemDown(Row(0));
  EXPECT_EQ(Fixture.RowNames(), (QStringList{"mv_b.avi", "mv_c.avi", "mv_a.avi"}));
  List.MoveItemDown(Row(2));  // the last cannot move down
  EXPECT_EQ(Fixture.RowNames(), (QStringList{"mv_b.avi", "mv_c.avi", "mv_a.avi"}));

  Fixture.Click(Row(0));
  Fixture.Click(Row(2), Qt::ControlModifier);
  Window.Action("actRmvItem")->trigger();
  EXPECT_EQ(Fixture.RowNames(), (QStringList{"mv_c.avi"}));
  EXPECT_EQ(Window.Adapter().CurrentItem(), nullptr);

  Fixture.Click(Row(0));
  Window.Action("actClearAll")->trigger();
  EXPECT_TRUE(List.Items().isEmpty());
  EXPECT_EQ(Window.Adapter().CurrentItem(), nullptr);
  EXPECT_FALSE(Window.Action("actClearAll")->isEnabled());
}

// A long list makes only the rows on screen; a row made later shows everything it was told meanwhile,
// and rows that move up into view when others go are made too.
TEST_F(FileListTest, RowsOutOfViewAreMadeWhenTheyComeIntoViewAndShowWhatTheyWereToldMeanwhile) {
  constexpr int kRows = 30;  // 30 rows of 52 pixels are more than the window shows at once
  Fixture.Add(QStringList(kRows, Clip("long_list.avi")));
  ASSERT_EQ(List.Items().size(), kRows);
  EXPECT_TRUE(Row(0)->PartsBuilt());
  EXPECT_TRUE(Row(0)->isVisible());
  TVideoItemFrame* last = Row(kRows - 1);
  ASSERT_FALSE(last->PartsBuilt());
  EXPECT_EQ(last->findChild<QLabel*>("lblState"), nullptr);

  // Told while out of view: its profile (the list's selection takes it) and a conversion state.
  ASSERT_TRUE(List.SelectItem(last, Qt::NoModifier));
  Window.Adapter().SetCurrentProfile(ProfileById(Window.Adapter(), "mp4_h264"));
  last->ShowState(TRowState::Converting, 37, 12, 5);
  EXPECT_EQ(last->StateText(), "转换中...");
  EXPECT_TRUE(last->ProgressVisible());

  List.ScrollToItem(last);
  ASSERT_TRUE(last->PartsBuilt());
  EXPECT_TRUE(last->isVisible());
  EXPECT_EQ(last->findChild<QLabel*>("lblExt")->text(), "avi");
  EXPECT_EQ(last->findChild<QLabel*>("lblLength")->text(), "00:00:01");
  EXPECT_EQ(last->findChild<QLabel*>("lblProfile")->text(), "MP4 视频 (H.264/AAC)");
  EXPECT_FALSE(last->findChild<QLabel*>("lblOutSize")->text().isEmpty());
  EXPECT_EQ(last->findChild<QLabel*>("lblState")->text(), "转换中...");
  const auto* progress = last->findChild<QProgressBar*>("pbProgress");
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisibleTo(last));
  EXPECT_EQ(progress->value(), 37);
  EXPECT_FALSE(last->findChild<QWidget*>("imgProfile")->isEnabled());  // no profile change while it converts
  last->ShowState(TRowState::Stopped);
  EXPECT_FALSE(progress->isVisibleTo(last));

  // Back at the top, the rows below the first screen move up as the first ones go.
  List.ScrollToItem(Row(0));
  TVideoItemFrame* below = nullptr;
  for (TVideoItemFrame* row : List.Items())
    if (!row->PartsBuilt()) below = below == nullptr ? row : below;
  ASSERT_NE(below, nullptr);
  Fixture.Click(Row(0));
  for (int i = 1; List.Items().at(i) != below; ++i) Fixture.Click(List.Items().at(i), Qt::ControlModifier);
  Window.Action("actRmvItem")->trigger();
  ASSERT_EQ(List.Items().front(), below);
  ASSERT_TRUE(WaitUntil([below] { return below->PartsBuilt() && below->isVisible(); }));
}

// The progress line shows as much as its width holds (percent, frame rate, time left) and never a cut
// text; its tooltip holds all of it.
TEST_F(FileListTest, TheProgressLineShowsWhatFitsItsWidthAndAllOfItInItsTooltip) {
  Fixture.Add({Clip("progress_text.avi")});
  TVideoItemFrame* row = Row(0);
  row->ShowState(TRowState::Converting, 42, 125, 754);
  auto* progress = row->findChild<QProgressBar*>("pbProgress");
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->toolTip(), "42%  125 帧/秒  剩余 00:12:34");
  struct TCase {
    int Width;
    const char* Shown;
  };
  for (const TCase& c : {TCase{400, "42%  125 帧/秒  剩余 00:12:34"}, TCase{40, "42%"}}) {
    progress->setFixedWidth(c.Width);
    QApplication::processEvents();
    EXPECT_EQ(progress->text(), c.Shown) << c.Width;
    EXPECT_LE(progress->fontMetrics().horizontalAdvance(progress->text()), progress->contentsRect().width());
  }
  // In between, the time left stays and the frame rate goes.
  progress->setFixedWidth(progress->fontMetrics().horizontalAdvance("42%  剩余 00:12:34") + 30);
  QApplication::processEvents();
  EXPECT_EQ(progress->text(), "42%  剩余 00:12:34");
}

TEST_F(FileListTest, ASelectionWhoseItemsAllFailToOpenLeavesTheListIdle) {
  const QString copy = QString::fromStdString(Fixture.Scratch().Name("gone.avi"));
  ASSERT_TRUE(QFile::copy(Clip("gone_src.avi"), copy));
  Fixture.Add({copy, Clip("no_profile.avi")});
  ASSERT_EQ(List.Items().size(), 2);
  TVideoItemFrame* gone = Row(0)->Info().FileName == "gone.avi" ? Row(0) : Row(1);
  ASSERT_EQ(gone->Info().FileName, "gone.avi");
  // Only the gone one gets a profile; the other is skipped without a message.
  Fixture.Click(gone);
  Window.Adapter().SetCurrentProfile(ProfileById(Window.Adapter(), "mp4_h264"));
  Window.Action("actSelectAll")->trigger();
  ASSERT_TRUE(QFile::remove(copy));

  Window.Action("actConvert")->trigger();
  ASSERT_TRUE(WaitUntil([this] { return !List.Converting(); }));
  // One box names the file and why; the row shows the failure with the reason as its tooltip.
  ASSERT_EQ(OpenBoxes().size(), 1) << BoxTexts().join('\n').toStdString();
  EXPECT_TRUE(BoxTexts().first().startsWith("以下文件未能转换:\ngone.avi: ")) << BoxTexts().first().toStdString();
  EXPECT_EQ(gone->StateText(), "转换失败");
  EXPECT_FALSE(gone->StateTip().isEmpty());
  EXPECT_TRUE(BoxTexts().first().endsWith(gone->StateTip()));
  CloseBoxes();
  EXPECT_FALSE(Window.Action("actCvtStop")->isEnabled());
  EXPECT_TRUE(Window.Action("actClearAll")->isEnabled());
  EXPECT_TRUE(Window.close());
}

// An output folder removed after it was chosen: F5 shows why in a box, once, and the rows say they failed.
TEST_F(FileListTest, AnOutputFolderRemovedBeforeConvertShowsABox) {
  Fixture.Add({Clip("folder_gone_a.avi"), Clip("folder_gone_b.avi")});
  ASSERT_EQ(List.Items().size(), 2);
  Window.Action("actSelectAll")->trigger();
  Window.Adapter().SetCurrentProfile(ProfileById(Window.Adapter(), "mp4_h264"));
  Window.Action("actSelectAll")->trigger();
  const QString folder = QString::fromStdString(Fixture.Scratch().Name("gone_folder"));
  ASSERT_TRUE(QDir().mkpath(folder));
  Window.Adapter().SetOutputDir(folder.toStdString());
  ASSERT_TRUE(QDir(folder).removeRecursively());

  QTest::keyClick(&Window, Qt::Key_F5);
  ASSERT_TRUE(WaitUntil([this] { return !List.Converting() && !OpenBoxes().isEmpty(); }));
  ServeMainThreadFor(std::chrono::milliseconds(200));
  ASSERT_EQ(OpenBoxes().size(), 1) << BoxTexts().join("\n---\n").toStdString();
  const QString text = BoxTexts().first();
  EXPECT_TRUE(text.contains("folder_gone_a.avi: ")) << text.toStdString();
  EXPECT_TRUE(text.contains("folder_gone_b.avi: ")) << text.toStdString();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Row(i)->StateText(), "转换失败") << i;
    EXPECT_FALSE(Row(i)->StateTip().isEmpty()) << i;
  }
  CloseBoxes();
  EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(FileListTest, DroppedFilesAndFoldersAreAddedLikeChosenOnes) {
  const std::string folder = Fixture.Scratch().Name("dropped");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/inner")));
  ASSERT_TRUE(QFile::copy(Clip("drop_in_folder.avi"), QString::fromStdString(folder + "/inner/deep.avi")));
  Fixture.Scratch().Write("dropped/notes.txt", "not a media file");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Clip("drop_file.avi")), QUrl::fromLocalFile(QString::fromStdString(folder))});
  const QPoint where(20, 60);
  QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&List, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&List, &drop);
  ASSERT_TRUE(drop.isAccepted());
  ASSERT_TRUE(WaitUntil([this] { return !List.Adding(); }));
  QApplication::processEvents();
  EXPECT_EQ(Fixture.RowNames(), (QStringList{"deep.avi", "drop_file.avi"}));
  EXPECT_TRUE(OpenBoxes().isEmpty()) << BoxTexts().join('\n').toStdString();
}

// A subtitle file dropped onto a row is added to that row's item, not to the list; one that cannot be read
// is refused with its reason and changes nothing.
TEST_F(FileListTest, ASubtitleFileDroppedOntoARowBelongsToItsItem) {
  Fixture.Add({Clip("drop_sub_a.avi"), Clip("drop_sub_b.avi")});
  ASSERT_EQ(List.Items().size(), 2);
  Fixture.Scratch().Write("words.srt", "1\n00:00:00,200 --> 00:00:01,500\nHello\n\n");
  Fixture.Scratch().Write("broken.srt", std::string("\x00\x9F\xFF\x80\x00\x81", 6));
  const auto drop = [this](const std::string& name, TVideoItemFrame* row) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Fixture.Scratch().Name(name)))});
    const QPoint where = row->mapTo(&List, row->rect().center());
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&List, &enter);
    QDropEvent event(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&List, &event);
    EXPECT_TRUE(event.isAccepted());
    QApplication::processEvents();
  };
  TVideoItemFrame* second = Fixture.RowNames().indexOf("drop_sub_b.avi") == 0 ? Row(0) : Row(1);
  TVideoItemFrame* first = second == Row(0) ? Row(1) : Row(0);
  ASSERT_TRUE(second->isVisible());
  drop("words.srt", second);
  EXPECT_EQ(List.Items().size(), 2);
  EXPECT_TRUE(OpenBoxes().isEmpty()) << BoxTexts().join('\n').toStdString();
  EXPECT_EQ(second->Info().Subtitles.Added.SourcePath, Fixture.Scratch().Name("words.srt"));
  EXPECT_EQ(second->Info().Subtitles.Track, kAddedSubtitleTrack);
  EXPECT_FALSE(first->Info().Subtitles.HasAddedFile());

  drop("broken.srt", first);
  ASSERT_TRUE(WaitUntil([] { return !OpenBoxes().isEmpty(); }));
  EXPECT_TRUE(BoxTexts().first().contains("broken.srt")) << BoxTexts().first().toStdString();
  CloseBoxes();
  EXPECT_FALSE(first->Info().Subtitles.HasAddedFile());
  EXPECT_EQ(List.Items().size(), 2);
}

TEST(DesktopEntryTest, TheDesktopEntryNextToTheProgramsStartsItWithTheChosenFiles) {
  QFile entry(QApplication::applicationDirPath() + "/zephrion.desktop");
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  EXPECT_TRUE(text.contains("Exec=\"" + QApplication::applicationDirPath() + "/zephrion\" %F")) << text.toStdString();
  EXPECT_TRUE(QFile::exists(QApplication::applicationDirPath() + "/Resource/zephrion.svg"));
}

}  // namespace
}  // namespace zephrion::test
