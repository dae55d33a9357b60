// The file list: one row per source file, the user's selection, applying a picked profile to the target
// items, and the view of the window's batch session: files added are probed by the session and become
// rows, a run hands the selected items to the session, and each row shows what the session reports of
// its item.
#pragma once

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include "batch/BatchSession.h"
#include "model/PfDataAdapter.h"
#include "ui/VideoItemFrame.h"

class QHeaderView;
class QLabel;
class QScrollArea;
class QStandardItemModel;
class QVBoxLayout;

namespace zephrion {

class TVideoListFrame : public QWidget {
  Q_OBJECT
 public:
  // Registers itself as the adapter's profile observer (slot 1) and takes the session's events (the
  // session's log lines go to the adapter's log). The media libraries are loaded from the adapter's
  // library folder when they are not.
  TVideoListFrame(TPfDataAdapter& adapter, TBatchSession& session, QWidget* parent = nullptr);
  ~TVideoListFrame() override;

  // Probes the files (the last one first) and appends the accepted ones; refused files are listed in
  // one information box per call.
  void AddFiles(const QStringList& paths);
  // Files and folders as a drop or the command line hands them: folders are searched like "add folder".
  void AddPaths(const QStringList& paths);
  bool Adding() const { return Session.Probing(); }
  // Every decodable file is admitted (off: only the video files the converter reads best).
  void SetAnyInput(bool anyInput) { AnyInput = anyInput; }
  bool AnyInputAccepted() const { return AnyInput; }
  // Long files of the next conversion are split into segments converted at once (the default).
  void SetSplitLongFiles(bool split) { SplitLongFiles = split; }

  bool SelectItem(TVideoItemFrame* item, Qt::KeyboardModifiers modifiers);
  void RemoveItem(TVideoItemFrame* item);
  void RemoveSelected();
  void ClearItems();
  void SelectAllItems();
  void UnselectAllItems();
  void MoveItemUp(TVideoItemFrame* item);
  void MoveItemDown(TVideoItemFrame* item);
  // Scrolls the list until the item is in view.
  void ScrollToItem(TVideoItemFrame* item);

  // The picker was opened from an item's profile picture: profiles and estimates go to the current
  // item only (else to the selected items).
  void SetItemMode(bool itemMode) { ItemMode = itemMode; }
  void ApplyProfile(TProfile* profile);
  void RefreshEstimates();
  void MarkEffects(bool hasEffects);

  // True when a run was started.
  bool StartConversion();
  void PauseConversion(bool pause);
  void StopConversion();
  bool Converting() const { return Session.Running(); }

  // Brings back the items of a list journal: their files are probed like added ones, then take the
  // saved profile, values, effects and state (and the selection). Files that are gone since (or no
  // longer read) are named in one information box.
  void RestoreItems(std::vector<TJournalItem> saved);

  // The width at which every column shows its content whole: the rows' longest name and profile name on
  // one line, and room for the scroll bar.
  int WantedWidth() const;

  const QList<TVideoItemFrame*>& Items() const { return Rows; }
  const QList<TVideoItemFrame*>& SelectedItems() const { return Selection; }
  TVideoItemFrame* ItemOf(const TMediaInfo* info) const;

 signals:
  void FilesAdded();
  void ItemsChanged();
  // A row's profile, values, effects, place or conversion state changed (for the list's journal).
  void ItemsEdited();
  // The selection, an item's state or the run changed: the window's commands are worked out again.
  void CommandsStale();
  // The quick and full parameter panels go to their disabled state.
  void SelectionCleared();
  void RunStarted();
  // Percent of the whole run, never going back (BatchPercent: weighted by the items' lengths).
  void RunProgress(int percent);
  void RunEnded(int finished, int stopped, int failed);
  void ProfilePickerRequested(const QPoint& position);
  void DetailRequested(const QString& infoText);
  void EffectsRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The row under a point of the list, nullptr when none.
  TVideoItemFrame* RowAt(const QPoint& position) const;
  // Adds the subtitle file to the row's item (telling the user when it cannot be read).
  void AddSubtitleToRow(TVideoItemFrame* row, const QString& path);
  void Delivered(TProbeResult& result, int position, bool lastOfCall);
  void Restored(TProbeResult& result, const TJournalItem& saved, bool lastOfCall);
  // The end of one call that added files: the columns fit the new rows, the refused files are told.
  void AddingEnded();
  TVideoItemFrame* AppendItem(std::unique_ptr<TBatchItem> probed, int position);
  void Relayout();
  // The row at Index lies (partly) in the visible part of the list.
  bool InView(int index) const;
  // Makes the row's parts and shows it.
  void Reveal(TVideoItemFrame* item);
  void BuildRowsInView();
  void ScheduleBuildRows();
  void ApplyColumnWidths();
  // The file-name and profile columns follow the width of the list's viewport and the rows' content.
  void FitColumns();
  int WantedNameWidth() const;
  int WantedProfileWidth() const;
  // A text's width in the list's font. Each text is measured once: measuring the names of a thousand rows
  // again each time the columns are fitted would stop the window for a noticeable moment.
  int TextWidth(const QString& text) const;
  void ClearSelection();
  void Select(TVideoItemFrame* item);
  void Unselect(TVideoItemFrame* item);
  void DestroyItem(TVideoItemFrame* item);
  QList<TVideoItemFrame*> TargetItems() const;

  TVideoItemFrame* RowOf(const TBatchItem* item) const;
  void ItemEvent(const TItemEvent& event);
  void BatchEnded(const TBatchSummary& summary);
  // An item of the run that could not be converted: its row shows why; the box at the run's end lists it.
  void NoteFailure(TVideoItemFrame* row, const std::string& reason);
  // One box for the run's failures, once.
  void ShowRunFailures();
  // A library line for the log; a line about a file names it.
  void LibraryLine(const TLogLine& line);
  // The user's log line of an item that has ended: converted (into which file), stopped, or failed (why).
  void LogItemResult(const TItemEvent& event);
  // Hands probed files to their rows a slice at a time, so the event loop turns between slices.
  void DeliverProbed();

  TPfDataAdapter& Adapter;
  TBatchSession& Session;
  bool AnyInput = false;
  bool SplitLongFiles = true;
  bool ItemMode = false;
  bool BuildPending = false;
  QStringList RefusedFiles;
  QStringList GoneFiles;    // restored items whose files could not be read again
  QStringList RunFailures;  // "file: reason" of the items of this run that could not be converted
  TRowPictures Pictures;

  mutable QHash<QString, int> TextWidths;  // by TextWidth, emptied when the list's font changes
  QList<TVideoItemFrame*> Rows;            // list order, top to bottom
  QList<TVideoItemFrame*> Selection;       // in the order the items were selected
  QSet<QString> SelectedNames;             // keys of Selection

  QHeaderView* Header;
  QStandardItemModel* HeaderModel;
  QScrollArea* Scroll;
  QWidget* Content;
  QVBoxLayout* ContentLayout;
  QLabel* GuideTop;
  QLabel* GuideBottom;
};

}  // namespace zephrion
