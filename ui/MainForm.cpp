/*
 * Builds the main window and routes what its frames ask for. Actions live in a table keyed by
 * name, from which menus, tool bar and shortcuts take them. Whenever the list, the selection or
 * the run changes, CommandInputs collects the facts, CommandStates decides, and UpdateCommands
 * applies the result to the actions. A run ends through the list's RunEnded signal, which also
 * completes an end requested by EndBySignal. Construction and destruction both depend on order,
 * since the frames hold references to the adapter and the batch session.
 */
#include "ui/MainForm.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "media/AppFolders.h"
#include "media/FFLoad.h"
#include "model/PFTools.h"
#include "ui/AllParamsFrame.h"
#include "ui/CommandState.h"
#include "ui/CtrlPanelFrame.h"
#include "ui/EffectForm.h"
#include "ui/FolderPicker.h"
#include "ui/ItemDetailForm.h"
#include "ui/ListJournalKeeper.h"
#include "ui/MessageBoxes.h"
#include "ui/OpenDialogFilter.h"
#include "ui/OwnProfileCommands.h"
#include "ui/PlayControlFrame.h"
#include "ui/ProfilePickerForm.h"
#include "ui/QuickParamsFrame.h"
#include "ui/ToolBarFrame.h"
#include "ui/Translations.h"
#include "ui/VideoListFrame.h"

namespace zephrion {
namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// Scrolls its panel up and down only: it is never narrower than the panel's narrowest layout with the
// scroll bar beside it, so its place in the window takes that width.
class TVerticalScroll : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  // The width is the panel's minimum plus scroll bar and frame: a panel of 300 with a bar of 16
  // and no frame asks for 316. The height stays the scroll area's own small one, so a low window
  // makes the panel scroll instead of forcing the window taller.
  QSize minimumSizeHint() const override {
    const QSize scrolling = QScrollArea::minimumSizeHint();
    if (widget() == nullptr) return scrolling;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return {widget()->minimumSizeHint().width() + bar + 2 * frameWidth(), scrolling.height()};
  }
};

}  // namespace

QString TMainForm::Caption() { return tr("Zephrion高清视频转换器 1.2.1"); }

TMainForm::TMainForm(const std::string& appDir, TFFLogger& logger, QWidget* parent)
    : QMainWindow(parent),
      DataAdapter(std::make_unique<TPfDataAdapter>(appDir)),
      Batch(std::make_unique<TBatchSession>(&logger)) {
  setObjectName("MainForm");
  setWindowTitle(Caption());
  setWindowIcon(QIcon(QDir(Utf8(ExecutableDir())).filePath("Resource/zephrion.svg")));
  // Each step uses the one before: menus and tool bar look up actions by name, the tool bar also
  // takes two of the menus, and ConnectFrames needs the frames to exist.
  CreateActions();
  CreateMenus();
  AssembleWorkspace();
  ConnectFrames();
  // The callbacks capture this window, so the destructor clears the same two numbers, 0 and 3.
  DataAdapter->RegisterItemObserver(0, [this](TMediaInfo*) { UpdateCommands(); });
  DataAdapter->RegisterProfileObserver(3, [this](TProfile*) { UpdateCommands(); });
  UpdateCommands();

  resize(kPreferredSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The window manager's frame is not known yet: a title bar and borders of the style's size stand for it.
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth) * 2;
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // With a frame width of 2 and a title bar of 24, border is 4 and the margins are 4 left, 28
    // top, 4 right and 4 bottom.
    FitToScreen(screen->availableGeometry(), QMargins(border, title + border, border, border));
  }
  // The adapter loaded its data before any frame existed, so its problems are logged only now,
  // when the control panel can show them.
  if (!DataAdapter->LoadError().empty()) DataAdapter->Log(DataAdapter->LoadError());
  for (const TOwnProfileWarning& warning : DataAdapter->OwnProfileWarnings()) {
    const std::string line = TPfDataAdapter::WarningLine(warning);
    DataAdapter->Log(line);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

// The preferred size, cut in each direction to what the screen leaves inside the frame. An
// available area of 1024 x 600 with margins 4, 28, 4, 4 leaves 1016 x 568, so a larger preferred
// height becomes 568.
QSize TMainForm::FirstSize(const QSize& available, const QMargins& decorations) {
  const QSize room(available.width() - decorations.left() - decorations.right(),
                   available.height() - decorations.top() - decorations.bottom());
  return kPreferredSize.boundedTo(room);
}

void TMainForm::FitToScreen(const QRect& available, const QMargins& decorations) {
  // The layout's minimum wins over the screen, so the window can still be larger than the
  // available area. The max(0, ...) below then puts its frame at the area's top left corner,
  // keeping the title bar in reach: 600 available and 640 needed would otherwise give an offset of
  // -20.
  resize(FirstSize(available.size(), decorations).expandedTo(minimumSizeHint()));
  // A window's position is its frame's.
  const QSize outer = size().grownBy(decorations);
  move(available.left() + std::max(0, (available.width() - outer.width()) / 2),
       available.top() + std::max(0, (available.height() - outer.height()) / 2));
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Show events come again, for example after the window was hidden; the check runs for the first
  // one only, so a place the user chose later is left alone.
  if (Placed) return;
  Placed = true;
  // Once the window manager has framed the window, its real frame decides whether the window fits.
  QTimer::singleShot(100, this, [this] {
    const QScreen* shown = screen();
    if (shown == nullptr) return;
    const QRect room = shown->availableGeometry();
    // A window that fits with its real frame keeps its size and place.
    if (room.contains(frameGeometry())) return;
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    // The real margins are the distances between the two rectangles: an inner left of 104 and top
    // of 128 against an outer 100 and 100 give 4 and 28.
    FitToScreen(room, QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                               outer.bottom() - inner.bottom()));
  });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // After the splitter has laid out its new width.
  if (watched == Content && event->type() == QEvent::Resize)
    QMetaObject::invokeMethod(this, &TMainForm::ShareWidth, Qt::QueuedConnection);
  // The resize is only observed here; the splitter still gets the event.
  return QMainWindow::eventFilter(watched, event);
}

// Gives the file list the width it wants and the right panel the rest, held between the panel's
// minimum and its size hint. With 1000 to share and a panel between 280 and 360, a list wanting
// 700 leaves 300; one wanting 800 gets only 720, and one wanting 500 gets 640.
void TMainForm::ShareWidth() {
  QList<int> sizes = Content->sizes();
  // While the full parameter panel is shown, the splitter's division is left as it is.
  if (sizes.size() < 2 || FullParamsHost->isVisible()) return;
  const int both = sizes[0] + sizes[1];
  // Before the first layout the sizes can be zero, and there is nothing to share.
  if (both <= 0) return;
  // This minimum is also the floor of the upper bound below, because std::clamp requires that its
  // upper bound is not less than its lower one.
  const int rightMinimum = RightPanel->minimumSizeHint().width();
  const int right =
      std::clamp(both - VideoList->WantedWidth(), rightMinimum, std::max(rightMinimum, RightPanel->sizeHint().width()));
  if (right == sizes[1]) return;
  sizes[0] = both - right;
  sizes[1] = right;
  Content->setSizes(sizes);
}

// Takes things down by hand because the base class would delete child widgets only after the
// members, the adapter among them, are gone. The journal keeper goes first: it refers to the list
// and the adapter, and its destructor may still write a pending change from them.
TMainForm::~TMainForm() {
  JournalKeeper.reset();
  // From here on the adapter can no longer call back into a window that is being taken apart.
  DataAdapter->RegisterItemObserver(0, {});
  DataAdapter->RegisterProfileObserver(3, {});
  // The frames unregister from the adapter as they go, so they go before it (the file list first: its
  // last log lines still reach the control panel's log).
  delete ProfilePicker;
  ProfilePicker = nullptr;
  // takeCentralWidget passes ownership to the caller, so this delete destroys the whole tree of
  // frames now.
  delete takeCentralWidget();
  // UpdateCommands and closeEvent test this pointer, so a late call does not reach a deleted list.
  VideoList = nullptr;
  ControlPanel = nullptr;
}

// The name serves both as object name and as key of the table, so it must be unique: a second
// action with the same name would replace the first in lookups. Without a hint, Qt derives the
// tool tip from the text.
QAction* TMainForm::MakeAction(const char* name, const QString& text, const QString& hint) {
  auto* action = new QAction(text, this);  // owned by the window
  action->setObjectName(name);
  if (!hint.isEmpty()) action->setToolTip(hint);
  Actions.insert(name, action);
  return action;
}

// Gives nullptr for an unknown name. The callers here use the result directly, so a name must be
// spelled exactly as in CreateActions.
QAction* TMainForm::Action(const QString& name) const { return Actions.value(name, nullptr); }

void TMainForm::CreateActions() {
  QStyle* look = style();
  QAction* addFile = MakeAction("actAddFile", tr("添加文件..."), tr("添加文件(s)"));
  // The icon text is a shorter wording for places with little room; menus show the full text.
  addFile->setIconText(tr("添加"));
  addFile->setIcon(look->standardIcon(QStyle::SP_FileDialogNewFolder));
  addFile->setShortcut(QKeySequence::Open);
  QAction* addDic = MakeAction("actAddDic", tr("添加文件目录..."));
  addDic->setIcon(look->standardIcon(QStyle::SP_DirOpenIcon));
  addDic->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  QAction* remove = MakeAction("actRmvItem", tr("移除所选项"), tr("移除所选项"));
  remove->setIconText(tr("移除"));
  remove->setIcon(look->standardIcon(QStyle::SP_TrashIcon));
  remove->setShortcut(QKeySequence::Delete);
  QAction* clear = MakeAction("actClearAll", tr("清空列表"));
  clear->setIcon(look->standardIcon(QStyle::SP_DialogResetButton));
  clear->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
  QAction* property = MakeAction("actItemProperty", tr("属性"));
  property->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
  QAction* selectAll = MakeAction("actSelectAll", tr("选择所有项目"));
  selectAll->setShortcut(QKeySequence::SelectAll);
  QAction* unselect = MakeAction("actUnSelect", tr("取消全部选择"));
  unselect->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
  QAction* convert = MakeAction("actConvert", tr("开始转换所选项目"), tr("开始转换所选项"));
  convert->setIconText(tr("转换"));
  convert->setIcon(look->standardIcon(QStyle::SP_MediaPlay));
  convert->setShortcut(QKeySequence(Qt::Key_F5));
  QAction* pause = MakeAction("actCvtPause", tr("暂停转换"), tr("暂停转换"));
  pause->setIconText(tr("暂停"));
  pause->setIcon(look->standardIcon(QStyle::SP_MediaPause));
  pause->setShortcut(QKeySequence(Qt::Key_Pause));
  QAction* stop = MakeAction("actCvtStop", tr("停止转换"), tr("停止转换"));
  stop->setIconText(tr("停止"));
  stop->setIcon(look->standardIcon(QStyle::SP_MediaStop));
  stop->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
  QAction* clip = MakeAction("actClip", tr("媒体剪辑"), tr("编辑影片效果"));
  clip->setIconText(tr("剪辑"));
  clip->setIcon(look->standardIcon(QStyle::SP_FileDialogDetailedView));
  QAction* effect = MakeAction("actEffect", tr("编辑特效"), tr("影片效果"));
  effect->setVisible(false);
  QAction* chain = MakeAction("actChain", tr("合并媒体"), tr("链接所选文件[暂未开放]"));
  // UpdateCommands does not touch this action or actAddClone, so both stay disabled and hidden.
  chain->setEnabled(false);
  chain->setVisible(false);
  QAction* addClone = MakeAction("actAddClone", tr("增加转换方案"), tr("追加转换方案[暂未开放]"));
  addClone->setEnabled(false);
  addClone->setVisible(false);
  QAction* picker = MakeAction("actPopupCvtWnd", tr("选择转换方案..."), tr("选择转换方案"));
  picker->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  QAction* exit = MakeAction("actExit", tr("退出"));
  exit->setShortcut(QKeySequence::Quit);
  QAction* help = MakeAction("actHelpOnline", tr("在线帮助"));
  help->setShortcut(QKeySequence::HelpContents);
  help->setIcon(look->standardIcon(QStyle::SP_DialogHelpButton));
  MakeAction("actContactUs", tr("客户反馈"));
  MakeAction("actAboutUs", tr("关于我们"));
  MakeAction("actSettings", tr("系统设置..."));
  MakeAction("actOpenDic", tr("查看输出目录"));
  MakeAction("actOverView", tr("预览"));
  QAction* anyInput = MakeAction("actAnyInput", tr("接受所有可解码的文件"));
  anyInput->setCheckable(true);
  anyInput->setChecked(false);
  // A long file is cut into segments that convert at once on the free processors, then joined.
  QAction* split = MakeAction("actSplitLongFiles", tr("长文件分段并行转换"));
  split->setCheckable(true);
  // Set before the toggled signal is connected below, and before the list exists, so the list is
  // not told of this starting state: its own default must agree with it. The same holds for
  // actAnyInput.
  split->setChecked(true);

  connect(addFile, &QAction::triggered, this, &TMainForm::AddFilesFromDialog);
  connect(addDic, &QAction::triggered, this, &TMainForm::AddFolderFromDialog);
  // The lambdas read VideoList when the command is triggered. It is created later, in
  // AssembleWorkspace, so it could not be given to connect as a receiver here.
  connect(remove, &QAction::triggered, this, [this] { VideoList->RemoveSelected(); });
  connect(clear, &QAction::triggered, this, [this] { VideoList->ClearItems(); });
  // The list's own detail request brings its text along, while this path has to fetch it. Without
  // a current item DetailText keeps its former value.
  connect(property, &QAction::triggered, this, [this] {
    // From the menu or the keyboard: the current item's report.
    if (const TMediaInfo* item = DataAdapter->CurrentItem()) DetailText = ItemDetailText(*item);
    ShowItemDetail();
  });
  connect(selectAll, &QAction::triggered, this, [this] { VideoList->SelectAllItems(); });
  connect(unselect, &QAction::triggered, this, [this] { VideoList->UnselectAllItems(); });
  connect(convert, &QAction::triggered, this, &TMainForm::ConvertSelected);
  connect(pause, &QAction::triggered, this, &TMainForm::TogglePause);
  connect(stop, &QAction::triggered, this, &TMainForm::AskStop);
  connect(picker, &QAction::triggered, this, [this] { OpenProfilePicker(false); });
  connect(exit, &QAction::triggered, this, &QWidget::close);
  connect(help, &QAction::triggered, this, [this] { OpenHelp({}); });
  connect(Action("actContactUs"), &QAction::triggered, this, [this] { OpenHelp("feedback"); });
  connect(Action("actAboutUs"), &QAction::triggered, this, &TMainForm::ShowAbout);
  connect(anyInput, &QAction::toggled, this, [this](bool on) { VideoList->SetAnyInput(on); });
  connect(split, &QAction::toggled, this, [this](bool on) { VideoList->SetSplitLongFiles(on); });
  // Both commands open the same editor; they differ only in the page it starts on.
  connect(clip, &QAction::triggered, this, [this] { OpenEffects(0); });
  connect(effect, &QAction::triggered, this, [this] { OpenEffects(1); });
}

// The menu bar's menus share the QAction objects of the table, so enabling, checking or renaming
// an action shows everywhere at once.
void TMainForm::CreateMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(tr("   文件(&F)   "));
  file->setObjectName("mnuFile");
  file->addAction(Action("actAddFile"));
  file->addAction(Action("actAddDic"));
  file->addSeparator();
  file->addAction(Action("actItemProperty"));
  file->addSeparator();
  file->addAction(Action("actExit"));

  QMenu* edit = bar->addMenu(tr("   编辑(&E)   "));
  edit->setObjectName("mnuEdit");
  edit->addAction(Action("actRmvItem"));
  edit->addAction(Action("actClearAll"));
  edit->addSeparator();
  edit->addAction(Action("actSelectAll"));
  edit->addAction(Action("actUnSelect"));
  edit->addSeparator();
  edit->addAction(Action("actChain"));
  edit->addAction(Action("actClip"));
  edit->addAction(Action("actEffect"));
  edit->addAction(Action("actAddClone"));
  edit->addSeparator();
  edit->addAction(Action("actAnyInput"));

  QMenu* convert = bar->addMenu(tr("   转换(&C)   "));
  convert->setObjectName("mnuConvert");
  convert->addAction(Action("actPopupCvtWnd"));
  convert->addSeparator();
  convert->addAction(Action("actConvert"));
  convert->addAction(Action("actCvtPause"));
  convert->addAction(Action("actCvtStop"));
  convert->addSeparator();
  convert->addAction(Action("actSplitLongFiles"));
  convert->addSeparator();
  QMenu* after = convert->addMenu(tr("转换后动作"));
  after->setObjectName("mnuAfterConvert");
  for (const QString& text : {tr("无"), tr("打开输出目录"), tr("退出"), tr("关机")}) after->addAction(text);
  // A submenu is hidden through its menuAction, the entry that stands for it in the parent menu.
  after->menuAction()->setVisible(false);

  QMenu* tools = bar->addMenu(tr("   工具(&T)   "));
  tools->setObjectName("mnuTools");
  QMenu* skins = tools->addMenu(tr("界面皮肤"));
  skins->addAction("Fashion");
  skins->addAction("Classic");
  tools->addAction(Action("actSettings"));
  tools->addSeparator();
  tools->addAction(Action("actOpenDic"));
  tools->menuAction()->setVisible(false);

  QMenu* help = bar->addMenu(tr("   帮助(&H)   "));
  help->setObjectName("mnuHelp");
  help->addAction(Action("actHelpOnline"));
  help->addSeparator();
  help->addAction(Action("actContactUs"));
  help->addAction(Action("actAboutUs"));

  // The two pop-up menus are handed to the tool bar, so they must be built before
  // AssembleWorkspace runs.
  AddMenu = new QMenu(this);
  AddMenu->setObjectName("pmnAdd");
  AddMenu->addAction(Action("actAddFile"));
  AddMenu->addAction(Action("actAddDic"));
  RemoveMenu = new QMenu(this);
  RemoveMenu->setObjectName("pmnRemove");
  // A separate entry, because its caption is shorter than the shared action's text. It forwards
  // its trigger to that action and copies the enabled state on each change; both start enabled, so
  // they agree from the beginning.
  QAction* removeEntry = RemoveMenu->addAction(tr("移除"));
  connect(removeEntry, &QAction::triggered, Action("actRmvItem"), &QAction::trigger);
  connect(Action("actRmvItem"), &QAction::changed, removeEntry,
          [removeEntry, remove = Action("actRmvItem")] { removeEntry->setEnabled(remove->isEnabled()); });
  RemoveMenu->addAction(Action("actClearAll"));
}

// Builds the widget tree: the tool bar above a horizontal splitter, which holds the list over the
// control panel on the left, the quick parameters over the preview on the right, and the full
// parameter panel, hidden at first, as a third part. ShareWidth relies on this order, reading the
// left part as size 0 and the right as size 1.
void TMainForm::AssembleWorkspace() {
  auto* central = new QWidget(this);
  central->setObjectName("ContentPanel");
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ToolBar = new TToolBarFrame(
      {Action("actAddFile"), Action("actRmvItem"), Action("actClip"), Action("actChain"), Action("actEffect"),
       Action("actAddClone"), Action("actConvert"), Action("actCvtPause"), Action("actCvtStop"), AddMenu, RemoveMenu},
      central);
  layout->addWidget(ToolBar);

  auto* content = Content = new QSplitter(Qt::Horizontal, central);
  content->setObjectName("splContent");
  auto* left = new QSplitter(Qt::Vertical, content);
  left->setObjectName("LeftPanel");
  VideoList = new TVideoListFrame(*DataAdapter, *Batch, left);
  ControlPanel = new TCtrlPanelFrame(*DataAdapter, left);
  left->addWidget(VideoList);
  left->addWidget(ControlPanel);
  // Extra height is divided three to one between the list and the control panel.
  left->setStretchFactor(0, 3);
  left->setStretchFactor(1, 1);

  auto* right = RightPanel = new QSplitter(Qt::Vertical, content);
  right->setObjectName("RightPanel");
  ParamsHost = new QWidget(right);
  ParamsHost->setObjectName("ParamsHost");
  ParamsHost->setLayout(new QVBoxLayout);
  ParamsHost->layout()->setContentsMargins(0, 0, 0, 0);
  PlayControlHost = new QWidget(right);
  PlayControlHost->setObjectName("PlayControlHost");
  PlayControlHost->setLayout(new QVBoxLayout);
  PlayControlHost->layout()->setContentsMargins(0, 0, 0, 0);
  right->addWidget(ParamsHost);
  right->addWidget(PlayControlHost);
  Preview = new TPlayControlFrm(*DataAdapter, PlayControlHost);  // owned by its host
  PlayControlHost->layout()->addWidget(Preview);

  FullParamsHost = new QWidget(content);
  FullParamsHost->setObjectName("FullParamsHost");
  FullParamsHost->setLayout(new QVBoxLayout);
  FullParamsHost->layout()->setContentsMargins(0, 0, 0, 0);
  FullParamsHost->hide();
  // The quick panel scrolls where the window leaves it too little height (a small screen); its width is
  // always given.
  auto* quickScroll = new TVerticalScroll(ParamsHost);
  quickScroll->setObjectName("QuickParamsScroll");
  quickScroll->setFrameShape(QFrame::NoFrame);
  quickScroll->setWidgetResizable(true);
  Quick = new TQuickParamsFrm(*DataAdapter, quickScroll);
  quickScroll->setWidget(Quick);
  ParamsHost->layout()->addWidget(quickScroll);
  Full = new TAllParamsFrm(*DataAdapter, FullParamsHost);
  FullParamsHost->layout()->addWidget(Full);
  // Linking needs both panels, so it waits until the quick and the full one exist.
  LinkParamPanels(*Quick, *Full);

  content->addWidget(left);
  content->addWidget(right);
  content->addWidget(FullParamsHost);
  // When the window grows, the extra width goes to the left part first; ShareWidth then corrects
  // the division by what the list wants.
  content->setStretchFactor(0, 1);
  content->setStretchFactor(1, 0);
  layout->addWidget(content, 1);
  setCentralWidget(central);
  // Resizes of the splitter reach eventFilter through this, and from there ShareWidth.
  content->installEventFilter(this);

  // Enter converts while the list has the focus (Enter in a text field stays the field's).
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
    // The shortcut works only while the list or a widget inside it has the focus. It triggers the
    // action instead of calling ConvertSelected, so a disabled convert command ignores the key.
    auto* shortcut = new QShortcut(keys, VideoList, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, Action("actConvert"), &QAction::trigger);
  }
}

void TMainForm::ConnectFrames() {
  connect(VideoList, &TVideoListFrame::ProfilePickerRequested, this,
          [this](const QPoint& position) { OpenProfilePicker(true, position); });
  connect(VideoList, &TVideoListFrame::DetailRequested, this, [this](const QString& text) {
    DetailText = text;
    ShowItemDetail();
  });
  connect(VideoList, &TVideoListFrame::EffectsRequested, Action("actClip"), &QAction::trigger);
  connect(ControlPanel, &TCtrlPanelFrame::ProfilePickerRequested, this, [this] { OpenProfilePicker(false); });
  // Created here, not with the picker, because the control panel and the quick panel use it too,
  // and OpenProfilePicker connects the picker to it later.
  OwnProfiles = new TOwnProfileCommands(*DataAdapter, this);
  connect(ControlPanel, &TCtrlPanelFrame::SaveOwnProfileRequested, OwnProfiles, &TOwnProfileCommands::SaveCurrentItem);
  connect(Quick, &TQuickParamsFrm::SaveOwnProfileRequested, OwnProfiles, &TOwnProfileCommands::SaveCurrentItem);
  // At 37 percent the title begins with "[37%] "; RunEnded puts the plain caption back.
  connect(VideoList, &TVideoListFrame::RunProgress, this,
          [this](int percent) { setWindowTitle(QString("[%1%] ").arg(percent) + Caption()); });
  connect(VideoList, &TVideoListFrame::RunEnded, this, &TMainForm::RunEnded);
  connect(Quick, &TQuickParamsFrm::EstimatesStale, VideoList, &TVideoListFrame::RefreshEstimates);
  connect(Full, &TAllParamsFrm::EstimatesStale, VideoList, &TVideoListFrame::RefreshEstimates);
  connect(VideoList, &TVideoListFrame::SelectionCleared, this, [this] { Quick->ResetParams(false, false); });
  connect(VideoList, &TVideoListFrame::RunStarted, this, [this] {
    Quick->ResetParams(false, false);
    Full->ClearParams(false, false);
  });
  // A change of the items can alter both which commands apply and the width the list asks for,
  // hence two receivers.
  connect(VideoList, &TVideoListFrame::ItemsChanged, this, &TMainForm::UpdateCommands);
  connect(VideoList, &TVideoListFrame::ItemsChanged, this, &TMainForm::ShareWidth);
  connect(VideoList, &TVideoListFrame::CommandsStale, this, &TMainForm::UpdateCommands);
}

void TMainForm::AddStartFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  VideoList->AddPaths(paths);
}

// Must be called after the frames are filled, because WatchEdits connects only the controls it
// finds at that moment. A second call does nothing, whatever folder it names.
void TMainForm::KeepJournal(const std::string& folder) {
  if (JournalKeeper) return;
  JournalKeeper = std::make_unique<TListJournalKeeper>(*VideoList, *DataAdapter, folder);
  JournalKeeper->WatchEdits(ParamsHost);
  JournalKeeper->WatchEdits(FullParamsHost);
  JournalKeeper->OfferLeftLists(this);
  // The start's own files (and anything added meanwhile) are in the journal from the first write.
  if (!VideoList->Items().isEmpty()) JournalKeeper->MarkStale();
}

void TMainForm::AddFilesFromDialog() {
  const auto dialog = MakeAddFilesDialog(this, tr("添加文件"), QDir::homePath(), VideoList->AnyInputAccepted());
  if (dialog->exec() != QDialog::Accepted) return;
  const QStringList files = ChosenFiles(*dialog);
  if (files.isEmpty()) return;
  VideoList->AddFiles(files);
}

// Searches the folder with the filter text of the open dialog, so the switch for accepting any
// decodable file governs folders as well.
void TMainForm::AddFolderFromDialog() {
  const auto folder = BrowseForFolder(this, "Add Media Folder");
  if (!folder) return;
  QStringList files;
  for (const std::string& found :
       TPFTools::FindFiles(folder->toStdString(), OpenDialogFilterText(VideoList->AnyInputAccepted()).toStdString()))
    files << Utf8(found);
  if (files.isEmpty()) return;
  VideoList->AddFiles(files);
}

void TMainForm::ConvertSelected() {
  // Decided again from the present state, since the action's enabled flag only reflects the last
  // UpdateCommands.
  if (!CommandStates(CommandInputs()).Convert) return;
  VideoList->StartConversion();
  UpdateCommands();
}

void TMainForm::TogglePause() {
  const TBatchRunState run = Batch->RunState();
  // Only a running or a paused batch can be toggled: Converting passes true and pauses, Paused
  // passes false and resumes.
  if (run != TBatchRunState::Converting && run != TBatchRunState::Paused) return;
  VideoList->PauseConversion(run == TBatchRunState::Converting);
  UpdateCommands();
}

// Gathers the facts for CommandStates afresh at each call, so nothing here can go stale. With
// three rows selected, one lacking a profile and one converting, Selected is 3 and
// SelectedConvertible is 1.
TCommandInputs TMainForm::CommandInputs() const {
  TCommandInputs inputs;
  inputs.Run = Batch->RunState();
  inputs.Rows = VideoList->Items().size();
  inputs.Selected = VideoList->SelectedItems().size();
  const TMediaInfo* current = DataAdapter->CurrentItem();
  for (const TVideoItemFrame* item : VideoList->SelectedItems()) {
    if (item->Info().Profile != nullptr && !item->Info().Converting) ++inputs.SelectedConvertible;
    // The current item is recognised by address. If it is not among the selected rows, or there is
    // none, both flags about it keep their defaults.
    if (&item->Info() == current) {
      inputs.CurrentSelected = true;
      inputs.CurrentConverting = current->Converting;
    }
  }
  return inputs;
}

// The place where the enabled state of the run and list commands is set; code that changes the run
// calls it afterwards.
void TMainForm::UpdateCommands() {
  if (VideoList == nullptr) return;
  const TCommandStates states = CommandStates(CommandInputs());
  Action("actConvert")->setEnabled(states.Convert);
  Action("actCvtPause")->setEnabled(states.Pause);
  Action("actCvtStop")->setEnabled(states.Stop);
  Action("actRmvItem")->setEnabled(states.Remove);
  Action("actClearAll")->setEnabled(states.Clear);
  Action("actSelectAll")->setEnabled(states.SelectAll);
  Action("actUnSelect")->setEnabled(states.Unselect);
  Action("actClip")->setEnabled(states.EditEffects);
  Action("actEffect")->setEnabled(states.EditEffects);
  Action("actItemProperty")->setEnabled(states.Property);
  // The pause command's picture and words say what it does next.
  QAction* pause = Action("actCvtPause");
  const bool resume = states.PauseShowsResume;
  pause->setProperty("imageIndex", resume ? 10 : 6);
  pause->setIcon(style()->standardIcon(resume ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
  pause->setText(resume ? tr("继续转换") : tr("暂停转换"));
  pause->setIconText(resume ? tr("继续") : tr("暂停"));
}

void TMainForm::AskStop() {
  // The box is remembered so that RunEnded or EndBySignal can close it if the run ends or is
  // stopped some other way first.
  StopQuestion = AskYesNo(this, tr("确定要停止所有转换中的任务吗？"), [this] { StopRun(); });
}

void TMainForm::StopRun() {
  // The run may have finished while the question was open; then there is nothing to stop.
  if (!VideoList->Converting()) return;
  VideoList->StopConversion();
  UpdateCommands();
}

// Ends the program on a signal, but lets a run stop first. The exit code is 128 plus the signal
// number, as shells report it: 130 for signal 2, 143 for signal 15. Without a run ReadyToEnd is
// emitted at once, otherwise RunEnded emits it.
void TMainForm::EndBySignal(int signal) {
  if (!VideoList->Converting()) {
    // Nothing to stop: the program ends now (with the code of the signal that stopped a run before).
    emit ReadyToEnd(EndExitCode != 0 ? EndExitCode : 128 + signal);
    return;
  }
  // The first signal stops the run and names the end; later ones while it stops change nothing.
  if (EndExitCode != 0) return;
  // Stored before the stop begins, so RunEnded finds it even if the run ends within the StopRun
  // call.
  EndExitCode = 128 + signal;
  if (StopQuestion) StopQuestion->done(QMessageBox::No);
  StopRun();
}

// Reached both when a run finishes by itself and when it was stopped; a stored exit code tells
// that the program is to end as well.
void TMainForm::RunEnded(int, int, int) {
  // Nothing is left to stop: a stop question still open goes away unanswered.
  if (StopQuestion) StopQuestion->done(QMessageBox::No);
  if (EndExitCode != 0) emit ReadyToEnd(EndExitCode);
  UpdateCommands();
  setWindowTitle(Caption());
  // Marks the window in the task bar when it is not the active one, so a finished run is noticed.
  QApplication::alert(this);
}

// Opens the one picker in either of two ways: for a list item at the given point, or above the
// control panel's profile field. The list learns the mode before the picker opens, so a choice
// made there already finds it set.
void TMainForm::OpenProfilePicker(bool itemMode, const QPoint& position) {
  PickerForItem = itemMode;
  if (itemMode) PickerPosition = position;
  VideoList->SetItemMode(itemMode);
  // Created on first use and kept, so its two connections are made only once.
  if (ProfilePicker == nullptr) {
    ProfilePicker = new TFloatConvertForm(*DataAdapter, this);  // owned by the window
    connect(ProfilePicker, &TFloatConvertForm::RenameOwnProfileRequested, OwnProfiles, &TOwnProfileCommands::Rename);
    connect(ProfilePicker, &TFloatConvertForm::DeleteOwnProfileRequested, OwnProfiles, &TOwnProfileCommands::Delete);
  }
  if (itemMode)
    ProfilePicker->PopupAt(PickerPosition);
  else
    ProfilePicker->PopupAbove(ControlPanel->ProfileField());
}

void TMainForm::ShowItemDetail() {
  if (Detail == nullptr) Detail = new TItemDetailForm(this);  // owned by the window
  // A detail window that is already active keeps its text and place.
  if (Detail->isActiveWindow()) return;
  Detail->ShowInfo(DetailText);
  // Centres it over this window: with the centre at 700, 450 and the initial size of 464 x 262,
  // whose own centre is 231, 130, it goes to 469, 320.
  Detail->move(geometry().center() - Detail->rect().center());
  Detail->show();
  // show alone changes nothing for a window that is already visible behind others; raising and
  // activating bring it forward.
  Detail->raise();
  Detail->activateWindow();
}

void TMainForm::OpenHelp(const QString& anchor) {
  // The page follows the language of the default locale, with the English page for all locales
  // that do not show the source language.
  const QString page = ShowsSourceLanguage(QLocale().name()) ? "help.html" : "help_en.html";
  QUrl url = QUrl::fromLocalFile(QDir(Utf8(ExecutableDir())).filePath("Resource/" + page));
  // The anchor is set as the URL's fragment, not added to the path, where fromLocalFile would
  // encode the # as part of the file name.
  if (!anchor.isEmpty()) url.setFragment(anchor);
  OpenWithDesktop(this, url);
}

void TMainForm::ShowAbout() {
  QStringList libraries;
  // Counts through the enum by value, so TLibrary must run from 0 to kLibraryCount - 1 without
  // gaps. Libraries that are not loaded are left out.
  for (int i = 0; i < kLibraryCount; ++i) {
    const auto library = static_cast<TLibrary>(i);
    if (IsLibLoaded(library)) libraries << Utf8(LibraryBaseName(library)) + " " + Utf8(LoadedLibraryVersion(library));
  }
  QMessageBox::about(
      this, tr("关于我们"),
      Caption() + "\n\n" + tr("已加载的媒体库:") + "\n" + (libraries.isEmpty() ? tr("(无)") : libraries.join('\n')));
}

void TMainForm::OpenEffects(int startPage) {
  TMediaInfo* item = DataAdapter->CurrentItem();
  // This test also stands in for a null check: item is used after the editor closes, so
  // EditEffects must not be granted without a current item.
  if (!CommandStates(CommandInputs()).EditEffects) return;
  // Only one playback at a time: the preview's player is stopped while the editor plays the item.
  Preview->SetPlayerActive(false);
  {
    // The inner block destroys the editor before the preview's player is switched on again.
    TEffectForm editor(*DataAdapter, this);
    editor.SetStartPage(startPage);
    editor.exec();
  }
  Preview->SetPlayerActive(true);
  // One of clip, crop or watermark is enough for the mark; with all three off after editing, the
  // mark is taken away.
  VideoList->MarkEffects(item->Clip || item->Crop || item->Watermark);
}

// The window manager's close button and the exit command both come through here. While a run is
// active the close is refused and the user is asked to stop it first; the run itself is not
// touched.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (VideoList != nullptr && VideoList->Converting()) {
    event->ignore();
    ShowMessage(this, QMessageBox::Information,
                tr("确认所有转换停止后关闭窗体!") + "\n" + tr("请停止所有转换中的任务然后重试."));
    return;
  }
  Preview->SetPlayerActive(false);
  // A list closed normally is not offered again.
  if (JournalKeeper) JournalKeeper->Discard();
  event->accept();
}

}  // namespace zephrion
