// The main window: owns the shared data adapter, assembles the workspace (toolbar, file list, control
// panel, the parameter panels' and the play control's places), holds the menus and the actions through
// which every command runs, keeps the actions' enabled states in step with the current item, profile and
// run, and refuses to close while a conversion runs.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <memory>

#include "batch/BatchSession.h"
#include "media/FFLog.h"
#include "model/PfDataAdapter.h"
#include "ui/CommandState.h"

class QAction;
class QMenu;
class QSplitter;

class QMessageBox;

namespace zephrion {

class TAllParamsFrm;
class TCtrlPanelFrame;
class TFloatConvertForm;
class TItemDetailForm;
class TPlayControlFrm;
class TQuickParamsFrm;
class TToolBarFrame;
class TVideoListFrame;

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  // AppDir: the folder with Profile/, Skin/, Resource/ (trailing "/"). Logger: the program's logger,
  // whose lines the batch session relays to the log.
  TMainForm(const std::string& appDir, TFFLogger& logger, QWidget* parent = nullptr);
  ~TMainForm() override;

  TPfDataAdapter& Adapter() { return *DataAdapter; }
  TVideoListFrame& List() { return *VideoList; }
  TBatchSession& Session() { return *Batch; }
  TCtrlPanelFrame& CtrlPanel() { return *ControlPanel; }
  TPlayControlFrm& PlayControl() { return *Preview; }
  // The action of that object name ("actConvert" ...); nullptr when there is none.
  QAction* Action(const QString& name) const;
  // The profile picker once it was opened.
  TFloatConvertForm* Picker() const { return ProfilePicker; }
  TQuickParamsFrm& QuickParams() { return *Quick; }
  // The detail window once it was opened.
  TItemDetailForm* DetailForm() const { return Detail; }
  bool ItemMode() const { return PickerForItem; }
  // The caption while no conversion runs.
  static QString Caption();
  // The first size: the preferred one, within the screen's Available area less the window's Decorations
  // (title bar and borders).
  static QSize FirstSize(const QSize& available, const QMargins& decorations);
  // Sizes and places the window, its frame (the window's Decorations) included, inside Available.
  void FitToScreen(const QRect& available, const QMargins& decorations);
  static constexpr QSize kPreferredSize{1100, 720};

  // The picker opens for the current item at Position, or for the selection above the control panel.
  void OpenProfilePicker(bool itemMode, const QPoint& position = {});
  void ShowItemDetail();
  // Adds files given at start or dropped: folders are searched like "add folder".
  void AddStartFiles(const QStringList& paths);
  // A signal asks the program to end: a running conversion is stopped without asking (its outputs are
  // finalised), then ReadyToEnd says the program may end with 128 + Signal.
  void EndBySignal(int signal);

 signals:
  void ReadyToEnd(int exitCode);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* MakeAction(const char* name, const QString& text, const QString& hint = {});
  void CreateActions();
  void CreateMenus();
  void AssembleWorkspace();
  // Shares the width between the file list and the right panel: the list gets what its columns need
  // (WantedWidth) as long as the right panel keeps its minimum; the right panel is never wider than it
  // asks for.
  void ShareWidth();
  void ConnectFrames();
  void AddFilesFromDialog();
  void AddFolderFromDialog();
  void ConvertSelected();
  void TogglePause();
  void AskStop();
  // Stops the run without asking.
  void StopRun();
  void RunEnded(int finished, int stopped, int failed);
  // Every action and button takes its state from CommandStates (CommandState.h) of these inputs.
  TCommandInputs CommandInputs() const;
  void UpdateCommands();
  void OpenHelp(const QString& anchor);
  void ShowAbout();
  // The effects editor for the current item (0: clip page first, 1: crop page), with the preview's player
  // stopped while it is open.
  void OpenEffects(int startPage);

  std::unique_ptr<TPfDataAdapter> DataAdapter;
  // The batch session the file list shows; it outlives the frames.
  std::unique_ptr<TBatchSession> Batch;
  QHash<QString, QAction*> Actions;
  bool Placed = false;  // the first show has checked the window fits the screen
  QMenu* AddMenu = nullptr;
  QMenu* RemoveMenu = nullptr;
  TToolBarFrame* ToolBar = nullptr;
  TVideoListFrame* VideoList = nullptr;
  TCtrlPanelFrame* ControlPanel = nullptr;
  QSplitter* Content = nullptr;
  QSplitter* RightPanel = nullptr;
  QWidget* ParamsHost = nullptr;
  QWidget* PlayControlHost = nullptr;
  TPlayControlFrm* Preview = nullptr;
  QWidget* FullParamsHost = nullptr;
  TQuickParamsFrm* Quick = nullptr;
  TAllParamsFrm* Full = nullptr;
  TFloatConvertForm* ProfilePicker = nullptr;
  TItemDetailForm* Detail = nullptr;

  bool PickerForItem = false;
  QPoint PickerPosition;
  QString DetailText;
  QPointer<QMessageBox> StopQuestion;  // open while the user is asked whether to stop the run
  int EndExitCode = 0;                 // set by EndBySignal while the run it stopped comes to its end
};

}  // namespace zephrion
