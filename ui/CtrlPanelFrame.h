// The control panel below the file list: the current item's profile with the button that opens the
// profile picker, the output folder with its folder picker and "open" button, and the operation log with
// its detailed log (the libraries' lines) behind a toggle.
#pragma once

#include <QWidget>

#include "model/PfDataAdapter.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zephrion {

class TCtrlPanelFrame : public QWidget {
  Q_OBJECT
 public:
  // Creates the output folder (one level) when it is missing, registers its observers (profile slot 0,
  // item slot 2) and becomes the adapter's log.
  TCtrlPanelFrame(TPfDataAdapter& adapter, QWidget* parent = nullptr);
  ~TCtrlPanelFrame() override;

  // A line of the user's log; it goes to the detailed log as well, so that one reads in order.
  void Log(const QString& text);
  void LogReplace(const QString& text);
  // A line of the detailed log only.
  void LogDetail(const QString& text);
  // Shows the detailed log in place of the user's (the toggle beside the log), or the user's again.
  void ShowDetails(bool show);
  bool DetailsShown() const;
  // The profile field: the picker opens above it.
  const QWidget* ProfileField() const;
  // Takes the text as the output folder when it is an existing folder; otherwise shows the message and
  // puts the current folder back. True when it was taken.
  bool CommitOutputFolder(const QString& text);

 signals:
  void ProfilePickerRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BrowseOutputFolder();
  void OpenOutputFolder();

  TPfDataAdapter& Adapter;
  QLineEdit* ProfileEdit;
  QToolButton* ProfileButton;
  QLineEdit* OutputField;
  QPushButton* OpenButton;
  QPlainTextEdit* LogBox;
  QPlainTextEdit* DetailsBox;
  QStackedWidget* LogPages;
  QToolButton* DetailsButton;
};

}  // namespace zephrion
