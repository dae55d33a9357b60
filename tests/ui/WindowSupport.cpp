#include "tests/ui/WindowSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <filesystem>

#include "media/FFLog.h"
#include "tests/support/TestMedia.h"
#include "ui/CtrlPanelFrame.h"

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
  Form.reset();
  QApplication::processEvents();
}

void TWindowFixture::Add(const QStringList& paths) {
  Form->AddStartFiles(paths);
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

}  // namespace zephrion::test
