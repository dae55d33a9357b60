/*
 * Runs a real main window for the window tests. The fixture builds and shows it, feeds it files
 * and clicks its rows, while the free functions generate clips, pick a profile with the mouse and
 * handle message boxes. Work that ends later is awaited with WaitUntil, and processEvents then
 * delivers what is still queued. Boxes are looked up among the application's top-level widgets, so
 * no fixture is needed to reach them.
 */
#include "tests/ui/WindowSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QTest>
#include <filesystem>

#include "media/FFLog.h"
#include "tests/support/TestMedia.h"
#include "tests/ui/PanelsSupport.h"
#include "ui/CtrlPanelFrame.h"
#include "ui/ProfilePickerForm.h"

namespace zephrion::test {

QList<QMessageBox*> OpenBoxes() {
  QList<QMessageBox*> boxes;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) boxes << box;
  return boxes;
}

QStringList BoxTexts() {
  QStringList texts;
  for (QMessageBox* box : OpenBoxes()) texts << box->text();
  return texts;
}

void CloseBoxes() {
  for (QMessageBox* box : OpenBoxes()) box->close();
  QApplication::processEvents();
}

TWindowFixture::TWindowFixture()
    : Form(std::make_unique<TMainForm>(std::string(ZEPHRION_SOURCE_DIR) + "/", GetLogger())) {
  // EXPECT, because a failed ASSERT returns from its function and a constructor does not allow
  // that.
  EXPECT_TRUE(Form->CtrlPanel().CommitOutputFolder(QString::fromStdString(Folder.Path())));
  Form->show();
}

TWindowFixture::~TWindowFixture() {
  CloseBoxes();
  // A run still going is stopped before the window goes.
  if (Form->List().Converting()) {
    Form->List().StopConversion();
    WaitUntil([this] { return !Form->List().Converting(); });
  }
  // Destroyed here and not with the other members, so that the events it leaves behind run while
  // Folder and Wake still exist.
  Form.reset();
  QApplication::processEvents();
}

void TWindowFixture::Add(const QStringList& paths) {
  Form->AddStartFiles(paths);
  // A timeout ends only this helper; the calling test goes on with the rows it has.
  ASSERT_TRUE(WaitUntil([this] { return !Form->List().Adding(); }));
  QApplication::processEvents();
}

void TWindowFixture::Click(TVideoItemFrame* row, Qt::KeyboardModifiers modifiers) {
  // On the length label: a press there reaches the row like one on any plain part of it. The row is
  // scrolled into view first, as a user would.
  Form->List().ScrollToItem(row);
  QWidget* label = row->findChild<QWidget*>("lblLength");
  QTest::mouseClick(label, Qt::LeftButton, modifiers, label->rect().center());
}

QStringList TWindowFixture::RowNames() const {
  QStringList names;
  for (TVideoItemFrame* row : Form->List().Items()) names << QString::fromStdString(row->Info().FileName);
  return names;
}

QString Clip(const std::string& fileName, double seconds) {
  TClipSpec spec;
  spec.FileName = "ui/" + fileName;
  spec.VideoCodec = "mpeg4";
  spec.AudioCodec = "libmp3lame";
  spec.Seconds = seconds;
  return QString::fromStdString(GenerateClip(spec));
}

void PickProfile(TMainForm& window, const std::string& category, int row) {
  window.Action("actPopupCvtWnd")->trigger();
  TFloatConvertForm* picker = window.Picker();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(WaitUntil([picker] { return picker->isVisible(); }));
  auto& categories = Child<QListWidget>(*picker, "lstCatalog");
  auto& profiles = Child<QListWidget>(*picker, "lstProfile");
  // The comma keeps a longer name from matching: "hd" finds a line starting "hd," but not one
  // starting "hdx,". The pointer only rests on the category; the click comes later, on the
  // profile.
  for (int i = 0; i < categories.count(); ++i)
    if (categories.item(i)->data(TFloatConvertForm::kLineRole).toString().startsWith(Text(category) + ","))
      QTest::mouseMove(categories.viewport(), categories.visualItemRect(categories.item(i)).center());
  // Rows count from 0, so row 0 needs at least one profile.
  ASSERT_GT(profiles.count(), row);
  const QPoint centre = profiles.visualItemRect(profiles.item(row)).center();
  QTest::mouseMove(profiles.viewport(), centre);
  QTest::mouseClick(profiles.viewport(), Qt::LeftButton, {}, centre);
}

}  // namespace zephrion::test
