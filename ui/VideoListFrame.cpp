#include "ui/VideoListFrame.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <thread>

#include "media/MainThread.h"
#include "model/JobBuilder.h"
#include "model/PFTools.h"
#include "ui/BitmapImage.h"
#include "ui/MessageBoxes.h"
#include "ui/OpenDialogFilter.h"

namespace zephrion {
namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

QColor ColorOf(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QFont WatermarkFont(const TWarterMarkEft& mark) {
  const bool ownFont = !mark.FontName.empty() && mark.FontSize != 0;
  QFont font(Utf8(ownFont ? mark.FontName : kDefaultWatermarkFontName));
  font.setPointSize(ownFont ? mark.FontSize : kDefaultWatermarkFontSize);
  const TFontStyles style = ownFont ? mark.FontStyle : kDefaultWatermarkFontStyle;
  font.setBold(style & fsBold);
  font.setItalic(style & fsItalic);
  font.setUnderline(style & fsUnderline);
  font.setStrikeOut(style & fsStrikeOut);
  return font;
}

// How many tasks run at once: one per hardware thread, the rest wait for a free one.
int TasksAtOnce(int tasks) {
  const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::min(tasks, hardware);
}

}  // namespace

TVideoListFrame::TVideoListFrame(TPfDataAdapter& adapter, TFFLogger& logger, QWidget* parent)
    : QWidget(parent), Adapter(adapter), Logger(logger), Probe(this) {
  setObjectName("VideoListFrame");
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  HeaderModel = new QStandardItemModel(0, lcCount, this);
  const QStringList captions{tr(" 预览"), tr("文件名称"), tr("格式"), tr("总计时长"),
                             tr("转换方案"), tr("输出大小"), tr("状态")};
  HeaderModel->setHorizontalHeaderLabels(captions);
  Header = new QHeaderView(Qt::Horizontal, this);
  Header->setObjectName("hdrColumns");
  Header->setModel(HeaderModel);
  Header->setSectionsClickable(false);
  Header->setSectionsMovable(false);
  Header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int column = 0; column < lcCount; ++column) Header->resizeSection(column, kDefaultColumnWidths[column]);
  Header->setStretchLastSection(true);
  Header->setFixedHeight(Header->fontMetrics().height() + 10);
  layout->addWidget(Header);

  Scroll = new QScrollArea(this);
  Scroll->setObjectName("sbxItems");
  Scroll->setWidgetResizable(true);
  Scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Scroll->setFrameShape(QFrame::NoFrame);
  Content = new QWidget(Scroll);
  Content->setObjectName("ListContent");
  ContentLayout = new QVBoxLayout(Content);
  ContentLayout->setContentsMargins(0, 0, 0, 0);
  ContentLayout->setSpacing(1);
  const QDir resources(QDir(Utf8(Adapter.AppDir())).filePath("Resource"));
  GuideTop = new QLabel(Content);
  GuideTop->setObjectName("imgGuideAdd");
  GuideTop->setPixmap(QIcon(resources.filePath("guide-add.svg")).pixmap(QSize(360, 120)));
  GuideTop->setAlignment(Qt::AlignCenter);
  GuideBottom = new QLabel(Content);
  GuideBottom->setObjectName("imgGuideConvert");
  GuideBottom->setPixmap(QIcon(resources.filePath("guide-convert.svg")).pixmap(QSize(360, 120)));
  GuideBottom->setAlignment(Qt::AlignCenter);
  ContentLayout->addWidget(GuideTop);
  ContentLayout->addWidget(GuideBottom);
  ContentLayout->addStretch(1);
  Scroll->setWidget(Content);
  layout->addWidget(Scroll, 1);
  connect(Header, &QHeaderView::sectionResized, this, [this] { ApplyColumnWidths(); });

  Adapter.RegisterProfileObserver(1, [this](TProfile* profile) { ApplyProfile(profile); });
  Logger.SetOnLog([this](const void*, uint32_t threadId, TLogLevel level, const std::string& message) {
    FFLoggerLog(threadId, level, message);
  });

  FFEncoder.SetOnProgress([this](TCustomEncoder*, TProgressInfo* info) { FFEncoderProgress(*info); });
  FFEncoder.SetOnTerminate([this](TCustomEncoder*, const TTerminateInfo& info) {
    RunInMainThread([this, &info] { FFEncoderTerminate(info); });
  });
  FFEncoder.SetOnVideoOutputHook([this](TCustomEncoder*, THookInfo* hook) { FFEncoderVideoOutputHook(*hook); });
  if (!FFEncoder.LibrariesLoaded() && !FFEncoder.LoadLibraries(Adapter.AppDir() + Adapter.LibFolder()))
    Adapter.Log(FFEncoder.LastErrMsg());
}

TVideoListFrame::~TVideoListFrame() {
  Logger.SetOnLog({});
  Adapter.RegisterProfileObserver(1, {});
  // The rows' records may be the adapter's current item.
  if (ItemOf(Adapter.CurrentItem()) != nullptr) Adapter.SetCurrentItem(nullptr);
}

void TVideoListFrame::AddFiles(const QStringList& paths) {
  std::vector<std::string> files;
  // The last file is taken first; each accepted one is appended at the end.
  for (auto it = paths.crbegin(); it != paths.crend(); ++it) files.push_back(it->toStdString());
  if (files.empty()) return;
  const int count = static_cast<int>(files.size());
  Probe.Probe(std::move(files), AnyInput, [this, count](std::shared_ptr<TProbedFile> file, bool last) {
    // Positions count in the order the files were handed in.
    file->Position = count - 1 - file->Position;
    Delivered(file, last);
  });
}

void TVideoListFrame::AddPaths(const QStringList& paths) {
  QStringList files;
  for (const QString& path : paths) {
    if (QFileInfo(path).isDir()) {
      for (const std::string& found : TPFTools::FindFiles(path.toStdString(), OpenDialogFilterText().toStdString()))
        files << Utf8(found);
    } else {
      files << path;
    }
  }
  AddFiles(files);
}

void TVideoListFrame::Delivered(const std::shared_ptr<TProbedFile>& file, bool lastOfCall) {
  for (const std::string& line : file->LogLines) Adapter.Log(line);
  if (!file->Opened) {
    Adapter.Log("***" + file->Decoder->LastErrorMessage());
  } else if (file->Accepted) {
    AppendItem(file);
  } else {
    RefusedFiles << Utf8(file->Decoder->GetFileName()) + tr("不是本产品所支持的输入视频格式,无法添加到列表.");
  }
  if (!lastOfCall) return;
  Relayout();
  GuideTop->hide();
  GuideBottom->hide();
  if (!RefusedFiles.isEmpty()) {
    ShowMessage(this, QMessageBox::Information, RefusedFiles.join('\n'));
    RefusedFiles.clear();
  }
  emit ItemsChanged();
  emit FilesAdded();
}

TVideoItemFrame* TVideoListFrame::AppendItem(const std::shared_ptr<TProbedFile>& file) {
  std::string name;
  do {
    name = TPFTools::RandomLetters(16) + std::to_string(file->Position);
  } while (Content->findChild<TVideoItemFrame*>(Utf8(name), Qt::FindDirectChildrenOnly) != nullptr);
  auto* item = new TVideoItemFrame(name, Utf8(Adapter.AppDir()), Content);  // owned by the list's content
  item->Probe(std::move(file->Decoder), file->InfoText, file->StreamInfo, file->Thumbnail, file->ThumbnailDisplaySize,
              file->AudioOnly);
  Rows.append(item);
  ContentLayout->insertWidget(Rows.size() - 1, item);
  HadItems = true;
  connect(item, &TVideoItemFrame::Pressed, this, [this](TVideoItemFrame* pressed, Qt::KeyboardModifiers modifiers) {
    SelectItem(pressed, modifiers);
  });
  connect(item, &TVideoItemFrame::RemoveRequested, this, &TVideoListFrame::RemoveItem);
  connect(item, &TVideoItemFrame::MoveUpRequested, this, &TVideoListFrame::MoveItemUp);
  connect(item, &TVideoItemFrame::MoveDownRequested, this, &TVideoListFrame::MoveItemDown);
  connect(item, &TVideoItemFrame::ProfilePickerRequested, this,
          [this](TVideoItemFrame*, const QPoint& position) { emit ProfilePickerRequested(position); });
  connect(item, &TVideoItemFrame::DetailRequested, this,
          [this](TVideoItemFrame* clicked) { emit DetailRequested(Utf8(clicked->Info().InfoText)); });
  connect(item, &TVideoItemFrame::EffectsRequested, this, [this] { emit EffectsRequested(); });
  ApplyColumnWidths();
  item->show();
  return item;
}

void TVideoListFrame::Relayout() {
  for (int i = 0; i < Rows.size(); ++i) {
    ContentLayout->removeWidget(Rows[i]);
    ContentLayout->insertWidget(i, Rows[i]);
  }
}

void TVideoListFrame::ApplyColumnWidths() {
  TColumnWidths widths;
  for (int column = 0; column < lcCount; ++column) widths[column] = Header->sectionSize(column);
  for (TVideoItemFrame* item : Rows) item->SetColumnWidths(widths);
}

void TVideoListFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Header->resizeSection(lcFileName, FileNameColumnWidth(width()));
}

TVideoItemFrame* TVideoListFrame::ItemOf(const TMediaInfo* info) const {
  if (info == nullptr) return nullptr;
  for (TVideoItemFrame* item : Rows)
    if (&item->Info() == info) return item;
  return nullptr;
}

// Selection

void TVideoListFrame::Select(TVideoItemFrame* item) {
  if (!SelectedNames.contains(item->objectName())) {
    Selection.append(item);
    SelectedNames.insert(item->objectName());
  }
  item->SetSelectedLook(true);
}

void TVideoListFrame::Unselect(TVideoItemFrame* item) {
  Selection.removeOne(item);
  SelectedNames.remove(item->objectName());
  item->SetSelectedLook(false);
}

void TVideoListFrame::ClearSelection() {
  for (TVideoItemFrame* item : Selection) item->SetSelectedLook(false);
  Selection.clear();
  SelectedNames.clear();
  emit SelectionCleared();
}

bool TVideoListFrame::SelectItem(TVideoItemFrame* item, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::ControlModifier) {
    if (!SelectedNames.contains(item->objectName())) {
      Select(item);
      Adapter.SetCurrentItem(&item->Info());
      return true;
    }
    Unselect(item);
    Adapter.SetCurrentItem(nullptr);
    return false;
  }
  if ((modifiers & Qt::ShiftModifier) && !Selection.isEmpty()) {
    const int anchor = Rows.indexOf(Selection.last());
    const int clicked = Rows.indexOf(item);
    ClearSelection();
    const int step = clicked >= anchor ? 1 : -1;
    for (int i = anchor;; i += step) {
      Select(Rows[i]);
      if (i == clicked) break;
    }
    Adapter.SetCurrentItem(&item->Info());
    return true;
  }
  if (Selection.size() == 1 && Selection.first() == item) return true;
  ClearSelection();
  Select(item);
  Adapter.SetCurrentItem(&item->Info());
  return true;
}

void TVideoListFrame::SelectAllItems() {
  for (auto it = Rows.crbegin(); it != Rows.crend(); ++it) {
    if (SelectedNames.contains((*it)->objectName())) continue;
    Select(*it);
    Adapter.SetCurrentItem(&(*it)->Info());
  }
}

void TVideoListFrame::UnselectAllItems() {
  for (TVideoItemFrame* item : Rows) item->SetSelectedLook(false);
  const bool hadSelection = !Selection.isEmpty();
  Selection.clear();
  SelectedNames.clear();
  if (hadSelection) Adapter.SetCurrentItem(nullptr);
}

// Removing and moving

void TVideoListFrame::DestroyItem(TVideoItemFrame* item) {
  const bool wasCurrent = Adapter.CurrentItem() == &item->Info();
  Selection.removeOne(item);
  SelectedNames.remove(item->objectName());
  Rows.removeOne(item);
  ContentLayout->removeWidget(item);
  // The adapter never keeps a record that is gone: the latest selected item becomes current instead.
  if (Selection.isEmpty())
    Adapter.SetCurrentItem(nullptr);
  else if (wasCurrent)
    Adapter.SetCurrentItem(&Selection.last()->Info());
  item->deleteLater();
  item->hide();
}

void TVideoListFrame::RemoveItem(TVideoItemFrame* item) {
  if (item == nullptr || item->Info().Converting) return;
  DestroyItem(item);
  emit ItemsChanged();
}

void TVideoListFrame::RemoveSelected() {
  const QList<TVideoItemFrame*> selected = Selection;
  for (TVideoItemFrame* item : selected)
    if (!item->Info().Converting) DestroyItem(item);
  emit ItemsChanged();
}

void TVideoListFrame::ClearItems() {
  // Items of a run stay until it ends: their tasks still write into them.
  const QList<TVideoItemFrame*> rows = Rows;
  for (TVideoItemFrame* item : rows)
    if (!item->Info().Converting) DestroyItem(item);
  if (Selection.isEmpty()) Adapter.SetCurrentItem(nullptr);
  emit ItemsChanged();
}

void TVideoListFrame::MoveItemUp(TVideoItemFrame* item) {
  const int at = Rows.indexOf(item);
  if (at <= 0) return;
  Rows.swapItemsAt(at, at - 1);
  Relayout();
}

void TVideoListFrame::MoveItemDown(TVideoItemFrame* item) {
  const int at = Rows.indexOf(item);
  if (at < 0 || at + 1 >= Rows.size()) return;
  Rows.swapItemsAt(at, at + 1);
  Relayout();
}

// Profiles and estimates

QList<TVideoItemFrame*> TVideoListFrame::TargetItems() const {
  if (!ItemMode) return Selection;
  TVideoItemFrame* current = ItemOf(Adapter.CurrentItem());
  return current == nullptr ? QList<TVideoItemFrame*>{} : QList<TVideoItemFrame*>{current};
}

void TVideoListFrame::ApplyProfile(TProfile* profile) {
  for (TVideoItemFrame* item : TargetItems()) {
    if (item->Info().Converting) {
      if (ItemMode) continue;
      break;
    }
    item->ApplyProfile(profile);
  }
}

void TVideoListFrame::RefreshEstimates() {
  for (TVideoItemFrame* item : TargetItems()) item->UpdateEstimate();
}

void TVideoListFrame::MarkEffects(bool) {
  TVideoItemFrame* current = ItemOf(Adapter.CurrentItem());
  if (current == nullptr) return;
  current->MarkEffects();
  current->UpdateEstimate();
}

// The run

bool TVideoListFrame::StartConversion() {
  // The encoder takes no new task before the last run is cleared.
  if (FFEncoder.Working()) {
    ShowMessage(this, QMessageBox::Warning, tr("转换中的任务尚未结束,请稍后再试"));
    return false;
  }
  std::map<int, TRunEntry> tasks;
  for (TVideoItemFrame* item : Selection) {
    TMediaInfo& info = item->Info();
    if (info.Profile == nullptr) continue;
    TOutputOptions output;
    TInputOptions input;
    try {
      output = BuildOutputOptions(info, Adapter.OutputDir());
      input = BuildInputOptions(info, {item->Decoder()->GetFileName(), item->Decoder()->ForcedFormatName(),
                                       item->SourceDuration()});
    } catch (const std::exception& error) {
      Adapter.Log("");
      Adapter.Log("***不能进行转换, 错误: " + std::string(error.what()));
      Adapter.Log("");
      continue;
    }
    const int index = FFEncoder.AddTask(input.FileName, &input);
    if (index < 0) {
      Adapter.Log("");
      Adapter.Log("***文件打开失败: " + FFEncoder.LastErrMsg());
      Adapter.Log("");
      continue;
    }
    if (!FFEncoder.SetOutputFile(index, output.FileName, &output)) {
      FFEncoder.RemoveTask(index);
      Adapter.Log("");
      Adapter.Log("***不能进行转换, 错误: " + FFEncoder.LastErrMsg());
      Adapter.Log("");
      continue;
    }
    tasks[index].Item = item;
  }
  if (tasks.empty()) return false;

  const int atOnce = TasksAtOnce(static_cast<int>(tasks.size()));
  {
    std::lock_guard<std::mutex> lock(RunningLock);
    RunningTasks = std::move(tasks);
    int position = 0;
    for (auto& [index, entry] : RunningTasks) {
      // Tasks start in list order; the ones beyond the limit wait for a free slot.
      entry.Item->ShowState(position++ < atOnce ? TItemState::Converting : TItemState::Waiting);
      entry.Started.start();
    }
  }
  FinishedCount = StoppedCount = FailedCount = 0;
  FFEncoder.SetThreadPriority(tpNormal);
  Running = true;
  FFEncoder.StartTask(atOnce);
  emit RunStarted();
  EmitRunProgress();
  return true;
}

void TVideoListFrame::PauseConversion(bool pause) {
  if (pause)
    FFEncoder.PauseTasks();
  else
    FFEncoder.ResumeTasks();
  std::lock_guard<std::mutex> lock(RunningLock);
  for (auto& [index, entry] : RunningTasks)
    entry.Item->ShowState(pause ? TItemState::Paused : TItemState::Resumed, entry.Percent);
}

void TVideoListFrame::StopConversion() {
  QList<TVideoItemFrame*> items;
  {
    std::lock_guard<std::mutex> lock(RunningLock);
    for (auto& [index, entry] : RunningTasks) items << entry.Item;
  }
  for (TVideoItemFrame* item : items) {
    item->Info().StopRequested = true;
    item->ShowState(TItemState::Stopping);
  }
  // The end-of-run event may arrive while the stop waits for the tasks: the tasks are cleared after it.
  StopInProgress = true;
  FFEncoder.StopTasks(true);
  StopInProgress = false;
  for (TVideoItemFrame* item : items)
    if (item->Info().Converting) item->ShowState(TItemState::Stopped);
  if (ClearAfterStop) {
    ClearAfterStop = false;
    FFEncoder.ClearTasks();
  }
  Adapter.SetCurrentItem(nullptr);
}

void TVideoListFrame::FFEncoderProgress(const TProgressInfo& info) {
  if (info.TotalDuration <= 0) return;
  std::unique_lock<std::mutex> lock(RunningLock);
  const auto found = RunningTasks.find(info.TaskIndex);
  if (found == RunningTasks.end()) return;
  TRunEntry& entry = found->second;
  if (!entry.Seen) {
    entry.Seen = true;
    entry.Started.start();
  }
  if (entry.Item->Info().StopRequested) {
    entry.Item->ShowState(TItemState::Stopping);
    return;
  }
  entry.Percent = static_cast<int>(std::clamp<int64_t>(info.CurrentTime * 100 / info.TotalDuration, 0, 100));
  // Time left from the pace so far: elapsed x (done left / done).
  const double elapsed = entry.Started.elapsed() / 1000.0;
  const double done = static_cast<double>(info.CurrentTime) / info.TotalDuration;
  const double left = done > 0.005 ? elapsed * (1 - done) / done : -1;
  entry.Item->ShowState(TItemState::Converting, entry.Percent, info.Fps, left);
  lock.unlock();
  EmitRunProgress();
}

void TVideoListFrame::EmitRunProgress() {
  int total = 0;
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(RunningLock);
    for (const auto& [index, entry] : RunningTasks) total += entry.Percent;
    count = static_cast<int>(RunningTasks.size());
  }
  total += 100 * FinishedCount;
  count += FinishedCount;
  if (count > 0) emit RunProgress(total / count);
}

void TVideoListFrame::FFEncoderTerminate(const TTerminateInfo& info) {
  if (info.TaskIndex < 0) {
    Running = false;
    {
      std::lock_guard<std::mutex> lock(RunningLock);
      // Items the run never reached (a stop before they started) are no longer part of it.
      for (auto& [index, entry] : RunningTasks)
        if (entry.Item->Info().Converting) entry.Item->ShowState(TItemState::Stopped);
      RunningTasks.clear();
    }
    ClearSelection();
    if (StopInProgress) {
      ClearAfterStop = true;
    } else {
      try {
        FFEncoder.ClearTasks();
      } catch (const std::exception& error) {
        Adapter.Log(error.what());
      }
    }
    Adapter.Log(tr("转换结束: 完成 %1 个, 终止 %2 个, 失败 %3 个")
                    .arg(FinishedCount)
                    .arg(StoppedCount)
                    .arg(FailedCount)
                    .toStdString());
    emit RunEnded(FinishedCount, StoppedCount, FailedCount);
    emit ItemsChanged();
    return;
  }
  TVideoItemFrame* item = nullptr;
  {
    std::lock_guard<std::mutex> lock(RunningLock);
    const auto found = RunningTasks.find(info.TaskIndex);
    if (found != RunningTasks.end()) {
      item = found->second.Item;
      if (info.Finished) RunningTasks.erase(found);
    }
  }
  if (item == nullptr) return;
  if (info.Finished) {
    ++FinishedCount;
    item->ShowState(TItemState::Finished);
    Unselect(item);
  } else {
    ++(info.Exception ? FailedCount : StoppedCount);
    item->ShowState(TItemState::Stopped);
    // A stopped item takes no further part in the run's progress.
    std::lock_guard<std::mutex> lock(RunningLock);
    RunningTasks.erase(info.TaskIndex);
  }
  if (info.Exception) ShowMessage(this, QMessageBox::Warning, Utf8(info.ExceptionMsg));
  EmitRunProgress();
}

void TVideoListFrame::FFEncoderVideoOutputHook(THookInfo& hook) {
  std::optional<TWarterMarkEft> mark;
  {
    std::lock_guard<std::mutex> lock(RunningLock);
    const auto found = RunningTasks.find(hook.TaskIndex);
    if (found != RunningTasks.end() && found->second.Item->Info().Watermark)
      mark = *found->second.Item->Info().Watermark;
  }
  // Without a watermark the hook leaves the task: the run costs no picture copies.
  if (!mark) {
    hook.WriteBack = false;
    hook.RemoveHook = true;
    return;
  }
  if (hook.FrameNumber <= 1 || hook.Bitmap == nullptr) return;
  QImage picture = WrapBitmap(*hook.Bitmap);
  if (picture.isNull()) return;
  // Positions are taken from the picture being written, whatever its size.
  const int x = static_cast<int>(picture.width() * mark->Left / 100);
  const int y = static_cast<int>(picture.height() * mark->Top / 100);
  QPainter painter(&picture);
  const QFont font = WatermarkFont(*mark);
  painter.setFont(font);
  painter.setPen(ColorOf(mark->FontName.empty() || mark->FontSize == 0 ? kDefaultWatermarkFontColor : mark->FontColor));
  painter.drawText(QPoint(x, y + QFontMetrics(font).ascent()), Utf8(mark->Text));
}

void TVideoListFrame::FFLoggerLog(uint32_t threadId, TLogLevel level, const std::string& message) {
  Adapter.Log(QString("#%1.%2: ").arg(threadId).arg(static_cast<int>(level)).toStdString() + message);
}

// Dropped files and folders

void TVideoListFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TVideoListFrame::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  AddPaths(paths);
}

}  // namespace zephrion
