// What the window tests share: a main window on the shipped catalogue writing into a scratch folder, the
// program's message boxes, and files generated for the list. Waits are tests/support's WaitUntil (bounded,
// never a fixed sleep), which serves the event loop in the window suites.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "ui/MainForm.h"
#include "ui/MainThreadWake.h"
#include "ui/VideoListFrame.h"

namespace zephrion::test {

// The message boxes the program has open, oldest first; CloseBoxes closes them all.
QList<QMessageBox*> OpenBoxes();
QStringList BoxTexts();
void CloseBoxes();

class TWindowFixture {
 public:
  TWindowFixture();
  ~TWindowFixture();
  TWindowFixture(const TWindowFixture&) = delete;
  TWindowFixture& operator=(const TWindowFixture&) = delete;

  TMainForm& Window() { return *Form; }
  TVideoListFrame& List() { return Form->List(); }
  const TScratchFolder& Scratch() const { return Folder; }
  // Adds the files and waits until every one was probed.
  void Add(const QStringList& paths);
  // A clicked row, with the keyboard modifiers held.
  void Click(TVideoItemFrame* row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  QStringList RowNames() const;

 private:
  TMainThreadWake Wake;  // events handed to the main thread run in the event loop, as in the program
  TScratchFolder Folder;
  std::unique_ptr<TMainForm> Form;
};

// Picks the profile at Row of the category in the picker opened from the control panel, as a user does with
// the mouse.
void PickProfile(TMainForm& window, const std::string& category, int row);

// A generated clip of its own name (320x240, 25 fps, MPEG-4 + MP3 AVI unless told otherwise).
QString Clip(const std::string& fileName, double seconds = 1.0);

}  // namespace zephrion::test
