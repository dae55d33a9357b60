/*
 * Connects the panel's fields and log boxes with the data adapter in both directions. The
 * constructor builds the widgets, makes the output folder and hands the adapter callbacks that
 * write into the profile field and the logs; the destructor takes them back. Edits of the output
 * folder go the other way, through one check that either stores the folder in the adapter or
 * restores the field. The two logs are pages of one stack, and user lines go to both so that the
 * detailed one keeps their order.
 */
#include "ui/CtrlPanelFrame.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

#include "ui/CatalogueText.h"
#include "ui/FolderPicker.h"
#include "ui/MessageBoxes.h"

namespace zephrion {
namespace {

constexpr int kLogLines = 20000;  // the log box keeps the latest lines only

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

}  // namespace

TCtrlPanelFrame::TCtrlPanelFrame(TPfDataAdapter& adapter, QWidget* parent) : QWidget(parent), Adapter(adapter) {
  setObjectName("CtrlPanelFrame");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);

  auto* profileCaption = new QLabel(tr("选择转换方案:"), this);
  profileCaption->setObjectName("lblProfileCaption");
  ProfileEdit = new QLineEdit(this);
  ProfileEdit->setObjectName("edtProfile");
  ProfileEdit->setReadOnly(true);
  ProfileEdit->setCursor(Qt::PointingHandCursor);
  // A line edit has no click signal, so eventFilter watches for the press.
  ProfileEdit->installEventFilter(this);
  ProfileButton = new QToolButton(this);
  ProfileButton->setObjectName("btnProfile");
  ProfileButton->setToolTip(tr("选择转换方案"));
  ProfileButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
  ProfileButton->setAutoRaise(true);

  auto* outputCaption = new QLabel(tr("输出文件目录:"), this);
  outputCaption->setObjectName("lblOutputCaption");
  OutputField = new QLineEdit(this);
  OutputField->setObjectName("edtOutputDir");
  OutputField->setMaxLength(255);
  QAction* browse = OutputField->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
  browse->setObjectName("actBrowseOutputDir");
  browse->setToolTip(tr("选择输出文件目录"));
  OpenButton = new QPushButton(tr("打开"), this);
  OpenButton->setObjectName("btnOpenDir");
  OpenButton->setToolTip(tr("打开输出文件目录"));

  LogBox = new QPlainTextEdit(this);
  LogBox->setObjectName("mmoLog");
  LogBox->setReadOnly(true);
  // Once the limit is reached, each new line pushes out the oldest one.
  LogBox->setMaximumBlockCount(kLogLines);
  LogBox->setPlainText(tr("系统操作日志"));
  // The detailed log: the user's lines with the libraries' and the engine's between them.
  DetailsBox = new QPlainTextEdit(this);
  DetailsBox->setObjectName("mmoLogDetails");
  DetailsBox->setReadOnly(true);
  DetailsBox->setMaximumBlockCount(kLogLines);
  LogPages = new QStackedWidget(this);
  LogPages->addWidget(LogBox);
  LogPages->addWidget(DetailsBox);
  DetailsButton = new QToolButton(this);
  DetailsButton->setObjectName("btnLogFile");
  DetailsButton->setCheckable(true);
  DetailsButton->setAutoRaise(true);
  DetailsButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
  DetailsButton->setToolTip(tr("点击查看日志详情"));

  grid->addWidget(profileCaption, 0, 0);
  grid->addWidget(ProfileEdit, 0, 1);
  grid->addWidget(ProfileButton, 0, 2);
  grid->addWidget(outputCaption, 1, 0);
  grid->addWidget(OutputField, 1, 1);
  grid->addWidget(OpenButton, 1, 2);
  grid->addWidget(LogPages, 2, 0, 1, 2);
  grid->addWidget(DetailsButton, 2, 2, Qt::AlignTop);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);

  // A missing output folder is made, with its parents: a new account may have no documents folder yet.
  const QString output = Utf8(Adapter.OutputDir());
  if (!QFileInfo(output).isDir()) QDir().mkpath(output);
  OutputField->setText(output);

  connect(ProfileButton, &QToolButton::clicked, this, [this] { emit ProfilePickerRequested(); });
  // editingFinished comes on Enter and also when the field loses the focus, so this often runs
  // with an unchanged text.
  connect(OutputField, &QLineEdit::editingFinished, this, [this] { CommitOutputFolder(OutputField->text()); });
  connect(browse, &QAction::triggered, this, &TCtrlPanelFrame::BrowseOutputFolder);
  connect(OpenButton, &QPushButton::clicked, this, &TCtrlPanelFrame::OpenOutputFolder);
  connect(DetailsButton, &QToolButton::toggled, this, &TCtrlPanelFrame::ShowDetails);

  // The callbacks hold this panel's pointer, so the destructor must replace them before the
  // widgets go.
  Adapter.RegisterProfileObserver(0, [this](TProfile* profile) {
    ProfileEdit->setText(profile == nullptr ? QString() : CatalogueText(profile->FullName));
  });
  // Three cases: no item empties the field, an item without a profile shows the request to choose
  // one, and otherwise the profile's name is shown.
  Adapter.RegisterItemObserver(2, [this](TMediaInfo* item) {
    if (item == nullptr)
      ProfileEdit->clear();
    else if (item->Profile == nullptr)
      ProfileEdit->setText(tr("请为媒体文件选择转换方案"));
    else
      ProfileEdit->setText(CatalogueText(item->Profile->FullName));
  });
  Adapter.SetLogSink([this](const std::string& text) { Log(Utf8(text)); },
                     [this](const std::string& text) { LogReplace(Utf8(text)); });
  Adapter.SetDetailSink([this](const std::string& text) { LogDetail(Utf8(text)); });
}

// Empty functions take the place of the callbacks, so the adapter no longer calls into a destroyed
// panel. The adapter is held by reference and must still exist at this point.
TCtrlPanelFrame::~TCtrlPanelFrame() {
  Adapter.RegisterProfileObserver(0, {});
  Adapter.RegisterItemObserver(2, {});
  Adapter.SetLogSink({}, {});
  Adapter.SetDetailSink({});
}

void TCtrlPanelFrame::Log(const QString& text) {
  LogBox->appendPlainText(text);
  DetailsBox->appendPlainText(text);
}

void TCtrlPanelFrame::LogDetail(const QString& text) { DetailsBox->appendPlainText(text); }

// Works from the button and from code alike. When called from code, setChecked emits toggled and
// this method runs once more inside itself; that inner call finds the button already set, so no
// further signal follows.
void TCtrlPanelFrame::ShowDetails(bool show) {
  DetailsButton->setChecked(show);
  LogPages->setCurrentWidget(show ? DetailsBox : LogBox);
  DetailsButton->setToolTip(show ? tr("点击返回系统操作日志") : tr("点击查看日志详情"));
}

bool TCtrlPanelFrame::DetailsShown() const { return LogPages->currentWidget() == DetailsBox; }

// Replaces the user's log only; the detailed log keeps the lines it has.
void TCtrlPanelFrame::LogReplace(const QString& text) { LogBox->setPlainText(text); }

const QWidget* TCtrlPanelFrame::ProfileField() const { return ProfileEdit; }

bool TCtrlPanelFrame::CommitOutputFolder(const QString& text) {
  const QString current = Utf8(Adapter.OutputDir());
  // An unchanged text is accepted without looking at the disk, so leaving the field does not store
  // the folder again or bring up the message.
  if (text == current) return true;
  if (IsFolder(text)) {
    Adapter.SetOutputDir(text.toStdString());
    OutputField->setText(text);
    return true;
  }
  // The field is put back before the message opens. The message box takes the focus, which can
  // fire editingFinished again; by then the text equals the current folder and the second call
  // returns at once.
  OutputField->setText(current);
  ShowMessage(this, QMessageBox::Warning, tr("路径不存在或发生错误!"));
  return false;
}

void TCtrlPanelFrame::BrowseOutputFolder() {
  // Without a chosen folder, both the field and the adapter keep what they had.
  if (const auto folder = BrowseForFolder(this, tr("选择输出文件目录"), OutputField->text())) {
    OutputField->setText(*folder);
    CommitOutputFolder(*folder);
  }
}

void TCtrlPanelFrame::OpenOutputFolder() {
  const QString folder = OutputField->text();
  // The folder is checked again at the click, since it may have been removed after it was stored.
  if (!IsFolder(folder)) {
    ShowMessage(this, QMessageBox::Warning, tr("路径不存在或发生错误!"));
    return;
  }
  OpenWithDesktop(this, QUrl::fromLocalFile(folder));
}

bool TCtrlPanelFrame::eventFilter(QObject* watched, QEvent* event) {
  // The press is only observed: the base class result is returned, so the line edit still gets the
  // event.
  if (watched == ProfileEdit && event->type() == QEvent::MouseButtonPress) emit ProfilePickerRequested();
  return QWidget::eventFilter(watched, event);
}

}  // namespace zephrion
