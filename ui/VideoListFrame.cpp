/*
 * Shows the files to convert as a scrolling list and passes work and news between the batch
 * session and the adapter. Paths go to the session to be probed; the results come back in short
 * slices on the main thread and become rows, which are made in full only when they come into view.
 * Rows holds the display order, Selection the chosen rows in the order they were chosen, and
 * SelectedNames mirrors Selection for quick lookup, so a row that leaves must leave all three.
 * During a run the session's item events drive the rows' states, and failures collect until the
 * run is over.
 */
#include "ui/VideoListFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMetaObject>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "media/AppFolders.h"
#include "model/PFTools.h"
#include "ui/BatchTexts.h"
#include "ui/ItemDetailForm.h"
#include "ui/MessageBoxes.h"
#include "ui/OpenDialogFilter.h"
#include "ui/SubtitleFiles.h"

namespace zephrion {
namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

constexpr auto kDeliverySlice = std::chrono::milliseconds(15);  // main-thread time given to new rows at once

}  // namespace

// The order matters: the pictures are loaded before a row can exist, because rows keep a reference
// to them, and the session gets its events before the libraries load, so that lines reported
// during loading reach the log.
TVideoListFrame::TVideoListFrame(TPfDataAdapter& adapter, TBatchSession& session, QWidget* parent)
    : QWidget(parent), Adapter(adapter), Session(session) {
  setObjectName("VideoListFrame");
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  HeaderModel = new QStandardItemModel(0, lcCount, this);
  const QStringList captions{tr(" 预览"),    tr("文件名称"), tr("格式"), tr("总计时长"),
                             tr("转换方案"), tr("输出大小"), tr("状态")};
  HeaderModel->setHorizontalHeaderLabels(captions);
  Header = new QHeaderView(Qt::Horizontal, this);
  Header->setObjectName("hdrColumns");
  Header->setModel(HeaderModel);
  Header->setSectionsClickable(false);
  Header->setSectionsMovable(false);
  Header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int column = 0; column < lcCount; ++column) Header->resizeSection(column, kDefaultColumnWidths[column]);
  // The last section takes the width the others leave, which is why FitColumns sets only the name
  // and profile columns.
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
  // InView counts this gap: with rows of 52 pixels, the step from one row to the next is 53.
  ContentLayout->setSpacing(1);
  // The program's pictures are next to the programs, whatever folder the catalogue comes from.
  const QDir resources(QDir(Utf8(ExecutableDir())).filePath("Resource"));
  Pictures.Profile = QIcon(resources.filePath("mp4.svg"));
  Pictures.Music = QIcon(resources.filePath("music.svg")).pixmap(QSize(96, 72)).toImage();
  Pictures.Effects = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
  Pictures.EffectsSet = style()->standardIcon(QStyle::SP_FileDialogContentsView);
  Pictures.Delete = style()->standardIcon(QStyle::SP_DialogDiscardButton);
  Pictures.Up = style()->standardIcon(QStyle::SP_ArrowUp);
  Pictures.Down = style()->standardIcon(QStyle::SP_ArrowDown);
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
  // Takes the spare height, so that a few rows stay packed at the top. Rows are inserted before
  // the guides and this stretch, which keeps a row's layout index equal to its index in Rows.
  ContentLayout->addStretch(1);
  Scroll->setWidget(Content);
  layout->addWidget(Scroll, 1);
  // FitColumns does not touch the rows itself: resizing a section fires this, which hands the new
  // widths on.
  connect(Header, &QHeaderView::sectionResized, this, [this] { ApplyColumnWidths(); });
  connect(Scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { BuildRowsInView(); });
  // The viewport is watched rather than the list, because it also narrows when the vertical scroll
  // bar appears while the list keeps its size.
  Scroll->viewport()->installEventFilter(this);

  Adapter.RegisterProfileObserver(1, [this](TProfile* profile) { ApplyProfile(profile); });

  TSessionEvents events;
  events.OnItem = [this](const TItemEvent& event) { ItemEvent(event); };
  events.OnBatchEnded = [this](const TBatchSummary& summary) { BatchEnded(summary); };
  events.OnLog = [this](const TBatchText& line) { Adapter.Log(WindowText(line).toStdString()); };
  events.OnLibraryLine = [this](const TLogLine& line) { LibraryLine(line); };
  events.OnBatchProgress = [this](int percent) { emit RunProgress(percent); };
  // From a probe worker: queued to this list, so dropped with it.
  events.OnProbeReady = [this] {
    QMetaObject::invokeMethod(this, &TVideoListFrame::DeliverProbed, Qt::QueuedConnection);
  };
  Session.SetEvents(std::move(events));
  if (!Session.LoadLibraries(Adapter.AppDir() + Adapter.LibFolder())) Adapter.Log(Session.LastErrMsg());
}

// The callbacks are taken back first, so that neither the session nor the adapter calls into a
// list that is going away. The rows are child widgets and are deleted only after this body, so
// ItemOf can still walk them here.
TVideoListFrame::~TVideoListFrame() {
  Session.SetEvents({});
  Adapter.RegisterProfileObserver(1, {});
  // The rows' records may be the adapter's current item.
  if (ItemOf(Adapter.CurrentItem()) != nullptr) Adapter.SetCurrentItem(nullptr);
}

// Turns the paths round and queues them for probing; rows appear later, through Delivered. For a,
// b, c the session gets c, b, a. The first result has probed = 0 and gets position 3 - 1 - 0 = 2,
// the place of c in the paths, though its row comes first.
void TVideoListFrame::AddFiles(const QStringList& paths) {
  std::vector<std::string> files;
  // The last file is taken first; each accepted one is appended at the end.
  for (auto it = paths.crbegin(); it != paths.crend(); ++it) files.push_back(it->toStdString());
  if (files.empty()) return;
  const int count = static_cast<int>(files.size());
  TProbeOptions options;
  options.AnyDecodable = AnyInput;
  Session.Probe(std::move(files), options, [this, count](TProbeResult& result, int probed, bool last) {
    // Names count positions in the order the files were handed in.
    Delivered(result, count - 1 - probed, last);
  });
}

// Runs on the main thread and hands over results for about one slice, calling the callbacks given
// to Probe. A true result means some are left; the zero timer lets input and painting happen
// before the next slice.
void TVideoListFrame::DeliverProbed() {
  // More is ready: the rest comes after the loop has turned.
  if (Session.DeliverProbed(kDeliverySlice)) QTimer::singleShot(0, this, &TVideoListFrame::DeliverProbed);
}

// A folder is replaced by the files in it that match the open dialog's filter; a path that is not
// a folder goes on unfiltered, and the probe decides about it. The order is kept here, and
// AddFiles reverses it.
void TVideoListFrame::AddPaths(const QStringList& paths) {
  QStringList files;
  for (const QString& path : paths) {
    if (QFileInfo(path).isDir()) {
      for (const std::string& found :
           TPFTools::FindFiles(path.toStdString(), OpenDialogFilterText(AnyInput).toStdString()))
        files << Utf8(found);
    } else {
      files << path;
    }
  }
  AddFiles(files);
}

// Takes one probe result. An accepted item is moved out of the result into its new row; refused
// files are only gathered here, so that one message names them all once the last result of the
// call is in.
void TVideoListFrame::Delivered(TProbeResult& result, int position, bool lastOfCall) {
  for (const TBatchText& line : result.LogLines) Adapter.Log(WindowText(line).toStdString());
  switch (result.Status) {
    case TProbeStatus::Accepted:
      AppendItem(std::move(result.Item), position);
      break;
    case TProbeStatus::Refused:
      RefusedFiles << WindowText(result.Problem);
      break;
    case TProbeStatus::Unreadable:
      // Not added; the log says why.
      Adapter.Log("***" + WindowText(result.Problem).toStdString());
      break;
  }
  if (lastOfCall) AddingEnded();
}

// Work done once per call rather than once per file: fitting the columns measures every row, and
// the refusals share one message.
void TVideoListFrame::AddingEnded() {
  FitColumns();
  GuideTop->hide();
  GuideBottom->hide();
  if (!RefusedFiles.isEmpty()) {
    ShowMessage(this, QMessageBox::Information, RefusedFiles.join('\n'));
    RefusedFiles.clear();
  }
  emit ItemsChanged();
  emit FilesAdded();
}

void TVideoListFrame::RestoreItems(std::vector<TJournalItem> saved) {
  if (saved.empty()) return;
  // The probe's callback runs after this function has returned, so the saved items live in shared
  // storage that the callback holds.
  auto items = std::make_shared<std::vector<TJournalItem>>(std::move(saved));
  std::vector<std::string> files;
  for (const TJournalItem& item : *items) files.push_back(item.Settings.FilePath);
  // The files were taken once already: whatever rule admitted them then, they come back.
  TProbeOptions options;
  options.AnyDecodable = true;
  // Unlike AddFiles, the files go in their saved order. The position therefore indexes the saved
  // items directly, and the rows come back from top to bottom.
  Session.Probe(std::move(files), options, [this, items](TProbeResult& result, int position, bool last) {
    Restored(result, (*items)[position], last);
  });
}

// The row is appended first and then takes its saved values, since Restore works on an item that
// has been probed. A file that is not accepted is gathered for one message at the end.
void TVideoListFrame::Restored(TProbeResult& result, const TJournalItem& saved, bool lastOfCall) {
  if (result.Status == TProbeStatus::Accepted) {
    TVideoItemFrame* row = AppendItem(std::move(result.Item), Rows.size());
    if (const std::optional<TBatchText> note = row->Restore(saved)) Adapter.Log(WindowText(*note).toStdString());
    if (saved.Selected) Select(row);
    // AppendItem has already sent this signal, but before the saved values were in the row;
    // listeners need it again to see the restored state.
    emit ItemsEdited();
  } else {
    GoneFiles << Utf8(saved.Settings.FilePath);
  }
  if (!lastOfCall) return;
  if (!GoneFiles.isEmpty()) {
    ShowMessage(this, QMessageBox::Information,
                tr("以下文件已不存在或无法读取, 未能恢复到列表:") + "\n" + GoneFiles.join('\n'));
    GoneFiles.clear();
  }
  // Select leaves the adapter's current item alone, so it is set once here, to the saved selected
  // row that was restored last.
  if (!Selection.isEmpty()) Adapter.SetCurrentItem(&Selection.last()->Info());
  AddingEnded();
}

// Makes a row for a probed item at the end of the list and returns it. The content widget owns the
// row; Rows and Selection only point to it.
TVideoItemFrame* TVideoListFrame::AppendItem(std::unique_ptr<TBatchItem> probed, int position) {
  std::string name;
  // The name must be unique because SelectedNames knows rows by it. A removed row that still waits
  // for its deferred deletion is a child of the content too, so its name counts as taken.
  do {
    name = MakeItemName(position);
  } while (Content->findChild<TVideoItemFrame*>(Utf8(name), Qt::FindDirectChildrenOnly) != nullptr);
  auto* item = new TVideoItemFrame(name, Pictures, Content);  // owned by the list's content
  QSizePolicy keepsPlace = item->sizePolicy();
  // A hidden row keeps its 52 pixels. Without this the rows below would close up, and both the
  // scroll range and the arithmetic in InView would be wrong.
  keepsPlace.setRetainSizeWhenHidden(true);
  item->setSizePolicy(keepsPlace);
  item->hide();  // until it comes into view: the layout does not show it by itself then
  item->Probe(std::move(probed));
  Rows.append(item);
  // The new row is already in Rows, so size - 1 is its own index and puts it after the other rows
  // but before the guides.
  ContentLayout->insertWidget(Rows.size() - 1, item);
  connect(item, &TVideoItemFrame::Pressed, this,
          [this](TVideoItemFrame* pressed, Qt::KeyboardModifiers modifiers) { SelectItem(pressed, modifiers); });
  connect(item, &TVideoItemFrame::RemoveRequested, this, &TVideoListFrame::RemoveItem);
  connect(item, &TVideoItemFrame::MoveUpRequested, this, &TVideoListFrame::MoveItemUp);
  connect(item, &TVideoItemFrame::MoveDownRequested, this, &TVideoListFrame::MoveItemDown);
  connect(item, &TVideoItemFrame::ProfilePickerRequested, this,
          [this](TVideoItemFrame*, const QPoint& where) { emit ProfilePickerRequested(where); });
  connect(item, &TVideoItemFrame::DetailRequested, this,
          [this](TVideoItemFrame* clicked) { emit DetailRequested(ItemDetailText(clicked->Info())); });
  connect(item, &TVideoItemFrame::EffectsRequested, this, [this] { emit EffectsRequested(); });
  connect(item, &TVideoItemFrame::SubtitleFileRequested, this, [this](TVideoItemFrame* row) {
    const QString path = ChooseSubtitleFile(this);
    if (!path.isEmpty()) AddSubtitleToRow(row, path);
  });
  TColumnWidths widths;
  for (int column = 0; column < lcCount; ++column) widths[column] = Header->sectionSize(column);
  item->SetColumnWidths(widths);
  // Measured now, a row at a time, rather than all at once when the columns are fitted at the end.
  TextWidth(Utf8(item->Info().FileName));
  // Only a row that lands in view is made in full and shown; the others keep their place in the list
  // hidden and are made as they are scrolled to.
  if (InView(Rows.size() - 1)) Reveal(item);
  emit ItemsEdited();
  return item;
}

// Tells by arithmetic alone whether any part of a row shows, so it works before the layout has
// placed the row. With a step of 53, row 10 starts at 530: in a viewport 500 high it is out of
// view at scroll 0 and in view at scroll 40, where the lower edge is 540. Row 0 is gone at scroll
// 52.
bool TVideoListFrame::InView(int index) const {
  // Rows come first in the list's content, one below the other.
  const int top = index * (TVideoItemFrame::kRowHeight + ContentLayout->spacing());
  const int shown = Scroll->verticalScrollBar()->value();
  return top < shown + Scroll->viewport()->height() && top + TVideoItemFrame::kRowHeight > shown;
}

void TVideoListFrame::Reveal(TVideoItemFrame* item) {
  item->BuildParts();
  item->show();
}

// A row that was made stays made and shown when it scrolls away, so the check skips it and only
// new arrivals cost anything.
void TVideoListFrame::BuildRowsInView() {
  for (int i = 0; i < Rows.size(); ++i)
    if (!Rows[i]->PartsBuilt() && InView(i)) Reveal(Rows[i]);
}

void TVideoListFrame::ScheduleBuildRows() {
  // Once the removals of this turn are over: a row that is gone by then is never made.
  if (BuildPending) return;
  // Removing many rows in one turn asks for this many times; the flag lets one timer serve them
  // all.
  BuildPending = true;
  QTimer::singleShot(0, this, [this] {
    BuildPending = false;
    BuildRowsInView();
  });
}

// Brings the whole row into view. The target is the row's middle with half its height as margin:
// for 52 pixels, the middle at 26 with a margin of 26 covers both edges.
void TVideoListFrame::ScrollToItem(TVideoItemFrame* item) {
  if (!Rows.contains(item)) return;
  // The rows' places and the scroll range follow the latest additions first.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // Only up or down: the rows' left edge stays at the list's, under the header.
  Scroll->ensureVisible(0, item->y() + item->height() / 2, 0, item->height() / 2);
  Scroll->horizontalScrollBar()->setValue(0);
  // If the list did not have to scroll, the scroll bar sends no valueChanged, so the rows are made
  // here as well.
  BuildRowsInView();
}

bool TVideoListFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Scroll->viewport() && event->type() == QEvent::Resize) {
    FitColumns();
    BuildRowsInView();
  }
  return QWidget::eventFilter(watched, event);
}

// Puts the widgets in the order of Rows. After step i the layout's first i + 1 places match Rows,
// and the guides and the stretch stay behind them. A move can bring a row into view that was never
// made, hence the build at the end.
void TVideoListFrame::Relayout() {
  for (int i = 0; i < Rows.size(); ++i) {
    ContentLayout->removeWidget(Rows[i]);
    ContentLayout->insertWidget(i, Rows[i]);
  }
  BuildRowsInView();
}

void TVideoListFrame::ApplyColumnWidths() {
  TColumnWidths widths;
  for (int column = 0; column < lcCount; ++column) widths[column] = Header->sectionSize(column);
  for (TVideoItemFrame* item : Rows) item->SetColumnWidths(widths);
}

void TVideoListFrame::FitColumns() {
  // The rows are as wide as the list's viewport: without the vertical scroll bar while it is shown.
  const TFlexibleColumns widths =
      FlexibleColumnWidths(Scroll->viewport()->width(), WantedNameWidth(), WantedProfileWidth());
  Header->resizeSection(lcFileName, widths.FileName);
  Header->resizeSection(lcProfile, widths.Profile);
}

// The list width at which names show whole. The profile column counts with at most its default
// width, so one long profile name does not demand a wide window.
int TVideoListFrame::WantedWidth() const {
  int columns =
      kStateColumnMinimum + WantedNameWidth() + std::min(WantedProfileWidth(), kDefaultColumnWidths[lcProfile]);
  for (int column = 0; column < lcCount; ++column)
    if (column != lcFileName && column != lcProfile && column != lcState) columns += kDefaultColumnWidths[column];
  // The frame around the rows, and the scroll bar whether it is shown yet or not.
  const QScrollBar* bar = Scroll->verticalScrollBar();
  // A visible bar is already part of width() minus the viewport's width. With a bar of 17 pixels,
  // that difference holds the 17 when it shows and they are added here when it does not, so the
  // result stays the same.
  const int barWidth = bar->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  return columns + width() - Scroll->viewport()->width() + barWidth;
}

int TVideoListFrame::WantedNameWidth() const {
  // A typical name shows whole even before the first row comes.
  int widest = TextWidth(QStringLiteral("cityCC0_long.mpg"));
  for (const TVideoItemFrame* item : Rows) widest = std::max(widest, TextWidth(Utf8(item->Info().FileName)));
  return widest + 8 + 4;  // the label's margins and a little room
}

int TVideoListFrame::WantedProfileWidth() const {
  int widest = TextWidth(TVideoItemFrame::NoProfileText());
  // The column's margins, the picture and the spacing as a row lays them out (the skin's style decides
  // the picture button's size), else a typical size.
  int extras = 8 + 40 + 6;
  for (const TVideoItemFrame* item : Rows) {
    widest = std::max(widest, TextWidth(item->ProfileText()));
    // A row whose parts are not made reports -1, which never wins against the starting value of
    // 54.
    extras = std::max(extras, item->ProfileColumnExtras());
  }
  return widest + extras + 4;  // a little room
}

// Measures a text once and keeps the result, because the column widths are worked out anew from
// all rows on each fit.
int TVideoListFrame::TextWidth(const QString& text) const {
  auto known = TextWidths.constFind(text);
  if (known == TextWidths.constEnd()) known = TextWidths.insert(text, fontMetrics().horizontalAdvance(text));
  return *known;
}

void TVideoListFrame::changeEvent(QEvent* event) {
  // The kept widths hold only for the font they were measured with, so a new font or style drops
  // them all.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) TextWidths.clear();
  QWidget::changeEvent(event);
}

// Finds the row by the record's address, not its content, so two rows of the same file stay
// distinct. Null, or a record that is not in this list, gives null.
TVideoItemFrame* TVideoListFrame::ItemOf(const TMediaInfo* info) const {
  if (info == nullptr) return nullptr;
  for (TVideoItemFrame* item : Rows)
    if (&item->Info() == info) return item;
  return nullptr;
}

// Selection

void TVideoListFrame::Select(TVideoItemFrame* item) {
  // Selecting a row twice must not list it twice: removal takes out one entry, and a leftover
  // would point to a deleted row. The adapter's current item is left to the caller.
  if (!SelectedNames.contains(item->objectName())) {
    Selection.append(item);
    SelectedNames.insert(item->objectName());
  }
  item->SetSelectedLook(true);
  emit CommandsStale();
}

void TVideoListFrame::Unselect(TVideoItemFrame* item) {
  Selection.removeOne(item);
  SelectedNames.remove(item->objectName());
  item->SetSelectedLook(false);
  emit CommandsStale();
}

void TVideoListFrame::ClearSelection() {
  for (TVideoItemFrame* item : Selection) item->SetSelectedLook(false);
  Selection.clear();
  SelectedNames.clear();
  emit SelectionCleared();
  emit CommandsStale();
}

// Returns whether the row is selected afterwards. Ctrl toggles one row, Shift selects a range, and
// a plain click leaves only this row selected.
bool TVideoListFrame::SelectItem(TVideoItemFrame* item, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::ControlModifier) {
    if (!SelectedNames.contains(item->objectName())) {
      Select(item);
      Adapter.SetCurrentItem(&item->Info());
      return true;
    }
    Unselect(item);
    // Taking a row out leaves no current item, even when other rows are still selected.
    Adapter.SetCurrentItem(nullptr);
    return false;
  }
  if ((modifiers & Qt::ShiftModifier) && !Selection.isEmpty()) {
    // The anchor is the row selected last and must be read before the selection is cleared. From
    // anchor 5, a click on row 2 selects 5, 4, 3, 2 in that order, so the clicked row comes last
    // and anchors the next Shift click.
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
  // Clicking the only selected row again changes nothing and sends no signals.
  if (Selection.size() == 1 && Selection.first() == item) return true;
  ClearSelection();
  Select(item);
  Adapter.SetCurrentItem(&item->Info());
  return true;
}

void TVideoListFrame::SelectAllItems() {
  // Goes from the bottom up, so that the topmost newly selected row becomes current. With rows 0,
  // 1, 2 and only row 1 selected, Selection ends as 1, 2, 0 and row 0 is current.
  for (auto it = Rows.crbegin(); it != Rows.crend(); ++it) {
    if (SelectedNames.contains((*it)->objectName())) continue;
    Select(*it);
    Adapter.SetCurrentItem(&(*it)->Info());
  }
}

void TVideoListFrame::UnselectAllItems() {
  for (TVideoItemFrame* item : Rows) item->SetSelectedLook(false);
  // Remembered before clearing: the current item is reset only if there was a selection to drop.
  const bool hadSelection = !Selection.isEmpty();
  Selection.clear();
  SelectedNames.clear();
  if (hadSelection) Adapter.SetCurrentItem(nullptr);
  emit CommandsStale();
}

// Removing and moving

void TVideoListFrame::DestroyItem(TVideoItemFrame* item) {
  // Takes the row out of every list and moves the adapter off its record before the row dies.
  // Sends no change signal itself, so that callers removing many rows can send one at the end.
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
  // Deferred because the request can come from the row's own signal, whose handler is still
  // running inside the row. Until then the row is hidden, as it no longer has a place in the
  // layout.
  item->deleteLater();
  item->hide();
  ScheduleBuildRows();  // the rows below move up into view
}

void TVideoListFrame::RemoveItem(TVideoItemFrame* item) {
  if (item == nullptr || item->Info().Converting) return;
  DestroyItem(item);
  emit ItemsChanged();
}

void TVideoListFrame::RemoveSelected() {
  // A copy, because DestroyItem takes rows out of Selection during the loop. Rows being converted
  // are passed over and stay selected.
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
  // DestroyItem does this too, but it does not run when the list is empty or all of its rows are
  // converting.
  if (Selection.isEmpty()) Adapter.SetCurrentItem(nullptr);
  emit ItemsChanged();
}

void TVideoListFrame::MoveItemUp(TVideoItemFrame* item) {
  const int at = Rows.indexOf(item);
  // Covers both the top row (0) and a row that is not in the list (-1).
  if (at <= 0) return;
  Rows.swapItemsAt(at, at - 1);
  Relayout();
  emit ItemsEdited();
}

void TVideoListFrame::MoveItemDown(TVideoItemFrame* item) {
  const int at = Rows.indexOf(item);
  if (at < 0 || at + 1 >= Rows.size()) return;
  Rows.swapItemsAt(at, at + 1);
  Relayout();
  emit ItemsEdited();
}

// Profiles and estimates

QList<TVideoItemFrame*> TVideoListFrame::TargetItems() const {
  // ItemMode narrows changes to the adapter's current item; otherwise they go to the whole
  // selection. A current item that is not in this list gives an empty result.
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
  // The new profile's name may be wider or narrower than the old one.
  FitColumns();
  emit ItemsEdited();
  emit CommandsStale();
}

void TVideoListFrame::RefreshEstimates() {
  for (TVideoItemFrame* item : TargetItems()) item->UpdateEstimate();
  emit ItemsEdited();
}

void TVideoListFrame::MarkEffects(bool) {
  TVideoItemFrame* current = ItemOf(Adapter.CurrentItem());
  if (current == nullptr) return;
  current->MarkEffects();
  // Comes after the effects are marked, so that the estimate is worked out for the item as it now
  // is. The bool argument is not used.
  current->UpdateEstimate();
  emit ItemsEdited();
}

// The run

TVideoItemFrame* TVideoListFrame::RowOf(const TBatchItem* item) const {
  for (TVideoItemFrame* row : Rows)
    if (&row->BatchItem() == item) return row;
  return nullptr;
}

// Hands the selected items to the session in the order they were selected. Returns true only if a
// run has started.
bool TVideoListFrame::StartConversion() {
  std::vector<TBatchItem*> items;
  for (TVideoItemFrame* row : Selection) items.push_back(&row->BatchItem());
  TBatchSettings settings;
  settings.OutputDir = Adapter.OutputDir();
  settings.SplitLongFiles = SplitLongFiles;
  const TBatchStart start = Session.Start(items, settings);
  // Checked before anything is changed: a run in progress keeps its gathered failures and its
  // rows' states.
  if (start.Status == TStartStatus::Busy) {
    ShowMessage(this, QMessageBox::Warning, WindowText({TBatchTextKind::Busy, {}, {}}));
    return false;
  }
  RunFailures.clear();
  // An item that was neither added nor skipped failed before it could run. If other items do
  // start, its failure waits in RunFailures and is shown with the run's own when the batch ends.
  for (const TItemStart& item : start.Items)
    if (!item.Added && !item.Skipped) NoteFailure(RowOf(item.Item), item.FailureText);
  // Without a run BatchEnded cannot be counted on to report the failures, so they are shown now.
  if (start.Status != TStartStatus::Started) {
    ShowRunFailures();
    emit CommandsStale();
    return false;
  }
  emit RunStarted();
  emit CommandsStale();
  return true;
}

void TVideoListFrame::PauseConversion(bool pause) {
  if (pause)
    Session.Pause();
  else
    Session.Resume();
  emit CommandsStale();
}

void TVideoListFrame::StopConversion() {
  Session.Stop();
  Adapter.SetCurrentItem(nullptr);
  emit CommandsStale();
}

// Turns a session event into the row's look, its state for the journal, and the log. Progress
// comes often and changes neither commands nor the journal's state, so it sends no CommandsStale
// or ItemsEdited. Events for items without a row are dropped.
void TVideoListFrame::ItemEvent(const TItemEvent& event) {
  TVideoItemFrame* row = RowOf(event.Item);
  if (row == nullptr) return;
  if (event.State != TItemState::Progress) emit CommandsStale();
  LogItemResult(event);
  switch (event.State) {
    case TItemState::Waiting:
      row->ShowState(TRowState::Waiting);
      break;
    case TItemState::Started:
      // From here its output is being written: a program that dies now leaves a part of it.
      row->SetRunState({TJournalState::Converting, event.OutputFile, {}});
      // A started item shows the converting state at once, without waiting for its first progress
      // event; a negative percent is shown as 0.
      [[fallthrough]];
    case TItemState::Progress:
      row->ShowState(TRowState::Converting, std::max(event.Percent, 0), event.Fps, event.SecondsLeft);
      break;
    case TItemState::Paused:
      row->ShowState(TRowState::Paused);
      break;
    case TItemState::Resumed:
      row->ShowState(TRowState::Resumed);
      break;
    case TItemState::Stopping:
      row->ShowState(TRowState::Stopping);
      break;
    case TItemState::Finished:
      row->SetRunState({TJournalState::Converted, event.OutputFile, {}});
      row->ShowState(TRowState::Finished);
      // Finished rows leave the selection one by one, so during a run it shrinks to the rows that
      // are not done.
      Unselect(row);
      break;
    case TItemState::Stopped:
      // The default state replaces Converting, so the journal no longer holds a conversion under
      // way for this item.
      row->SetRunState({});
      row->ShowState(TRowState::Stopped);
      break;
    case TItemState::Failed:
      NoteFailure(row, event.FailureText);
      break;
  }
  if (event.State != TItemState::Progress) emit ItemsEdited();
}

// Records a failure in three places: the run state for the journal, the row's look with the
// reason, and the list for the closing message.
void TVideoListFrame::NoteFailure(TVideoItemFrame* row, const std::string& reason) {
  if (row == nullptr) return;
  row->SetRunState({TJournalState::Failed, {}, reason});
  row->ShowFailure(Utf8(reason));
  RunFailures << Utf8(row->Info().FileName) + ": " + Utf8(reason);
}

void TVideoListFrame::ShowRunFailures() {
  if (RunFailures.isEmpty()) return;
  const QString text = tr("以下文件未能转换:") + "\n" + RunFailures.join('\n');
  // Emptied before the message is shown, so that failures noted while it is open are kept for the
  // next one.
  RunFailures.clear();
  ShowMessage(this, QMessageBox::Warning, text);
}

void TVideoListFrame::BatchEnded(const TBatchSummary& summary) {
  ClearSelection();
  // Nothing is selected: no item stays current for the editor or the preview.
  Adapter.SetCurrentItem(nullptr);
  Adapter.Log(tr("转换结束: 完成 %1 个, 终止 %2 个, 失败 %3 个")
                  .arg(summary.Finished)
                  .arg(summary.Stopped)
                  .arg(summary.Failed)
                  .toStdString());
  emit RunEnded(summary.Finished, summary.Stopped, summary.Failed);
  emit ItemsChanged();
  // Comes last, so that listeners have already heard that the run is over when the message box
  // opens.
  ShowRunFailures();
}

void TVideoListFrame::LibraryLine(const TLogLine& line) {
  // The detailed log only: the user's log says per file what was done and what failed. A line about a
  // file (its probe, its task) names it.
  const QString path = QString::fromStdString(Session.FileOfLogSender(line.Sender));
  const QString file = path.isEmpty() ? QString() : QFileInfo(path).fileName() + ": ";
  // Gives lines such as "#12.3: clip.mp4: message". The file name is filled in last and the
  // message is joined on afterwards, so a percent sign in either is not taken for a placeholder.
  Adapter.LogDetail(QString("#%1.%2: %3").arg(line.ThreadId).arg(static_cast<int>(line.Level)).arg(file).toStdString() +
                    line.Message);
}

void TVideoListFrame::LogItemResult(const TItemEvent& event) {
  const QString name = Utf8(event.Item->Info.FileName);
  switch (event.State) {
    case TItemState::Finished:
      // Both texts go into one arg call: with two calls in a row, a file named "50%2.mp4" would
      // have its own "%2" replaced by the output name.
      Adapter.Log(tr("转换完成: %1 → %2").arg(name, QFileInfo(Utf8(event.OutputFile)).fileName()).toStdString());
      break;
    case TItemState::Stopped:
      Adapter.Log(tr("转换终止: %1").arg(name).toStdString());
      break;
    case TItemState::Failed:
      Adapter.Log(tr("转换失败: %1: %2").arg(name, Utf8(event.FailureText)).toStdString());
      break;
    default:
      break;
  }
}

// Dropped files and folders

void TVideoListFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TVideoListFrame::dropEvent(QDropEvent* event) {
  QStringList paths;
  // Links to things that are not local files are left out; if nothing remains, the drop is not
  // accepted.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  // A subtitle file dropped onto a row belongs to that row's item.
  if (paths.size() == 1 && IsSubtitleFile(paths.first())) {
    // A subtitle file dropped beside the rows goes on to AddPaths like any other file.
    if (TVideoItemFrame* row = RowAt(event->position().toPoint())) {
      AddSubtitleToRow(row, paths.first());
      return;
    }
  }
  AddPaths(paths);
}

// childAt gives the innermost widget, such as a label inside the row, so the search climbs the
// parents until it meets a row or the list itself.
TVideoItemFrame* TVideoListFrame::RowAt(const QPoint& position) const {
  for (QWidget* widget = childAt(position); widget != nullptr && widget != this; widget = widget->parentWidget())
    if (auto* row = qobject_cast<TVideoItemFrame*>(widget)) return row;
  return nullptr;
}

void TVideoListFrame::AddSubtitleToRow(TVideoItemFrame* row, const QString& path) {
  // The row is looked up first because it can have been removed while the file dialog was open.
  // contains compares only pointers, and the row's record is touched only if the row is still
  // listed.
  if (!Rows.contains(row) || !AddSubtitleFileToItem(this, row->Info(), path)) return;
  row->MarkEffects();
  emit ItemsChanged();
}

}  // namespace zephrion
