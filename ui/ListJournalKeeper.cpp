/*
 * Turns change signals of the list and of watched panels into journal writes: MarkStale starts a
 * single-shot timer, its timeout runs WriteNow, and that hands a snapshot of the rows to Writer.
 * At start, OfferLeftLists gathers left journals in Claimed and their items in Offered, where they
 * wait for the user's answer; TakeLeftLists then empties both. Once Discarded is set, no further
 * snapshot is submitted.
 */
#include "ui/ListJournalKeeper.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>
#include <system_error>

#include "ui/MessageBoxes.h"
#include "ui/VideoListFrame.h"

namespace zephrion {
namespace {

constexpr int kDebounceMs = 400;  // a burst of changes (files arriving, a slider dragged) is written once

}  // namespace

TListJournalKeeper::TListJournalKeeper(TVideoListFrame& list, TPfDataAdapter& adapter, const std::string& folder,
                                       QObject* parent)
    : QObject(parent), List(list), Adapter(adapter), Folder(folder), Writer(folder, [this](const std::string& problem) {
        // On the writer's thread: the log is the window's.
        QMetaObject::invokeMethod(
            this,
            [this, problem] {
              // An empty problem text means that writing works again.
              Adapter.Log(problem.empty() ? tr("列表记录又可以写入了").toStdString()
                                          : tr("***列表记录无法写入: ").toStdString() + problem);
            },
            Qt::QueuedConnection);
      }) {
  if (!Writer.Ok()) Adapter.Log(tr("***列表记录无法写入: ").toStdString() + Writer.Error());
  Debounce.setSingleShot(true);
  Debounce.setInterval(kDebounceMs);
  connect(&Debounce, &QTimer::timeout, this, &TListJournalKeeper::WriteNow);
  connect(&List, &TVideoListFrame::ItemsChanged, this, &TListJournalKeeper::MarkStale);
  connect(&List, &TVideoListFrame::ItemsEdited, this, &TListJournalKeeper::MarkStale);
  connect(&List, &TVideoListFrame::CommandsStale, this, &TListJournalKeeper::MarkStale);
}

TListJournalKeeper::~TListJournalKeeper() {
  // A running timer is the mark of a change not submitted yet; without one there is nothing to
  // add.
  if (!Discarded && Debounce.isActive()) WriteNow();
}

void TListJournalKeeper::WatchEdits(QWidget* panel) {
  // These signals come from the user's actions, not from code filling the controls, so showing
  // another item's values does not count as an edit. Only controls that exist at this call are
  // connected.
  for (QComboBox* box : panel->findChildren<QComboBox*>())
    connect(box, &QComboBox::activated, this, &TListJournalKeeper::MarkStale);
  for (QAbstractSpinBox* box : panel->findChildren<QAbstractSpinBox*>())
    connect(box, &QAbstractSpinBox::editingFinished, this, &TListJournalKeeper::MarkStale);
  for (QLineEdit* field : panel->findChildren<QLineEdit*>())
    connect(field, &QLineEdit::textEdited, this, &TListJournalKeeper::MarkStale);
}

void TListJournalKeeper::MarkStale() {
  // A running timer is not restarted: changes at 0, 100 and 390 ms give one write at 400 ms, and a
  // steady stream of changes cannot put it off forever.
  if (Discarded || !Writer.Ok() || Debounce.isActive()) return;
  Debounce.start();
}

void TListJournalKeeper::WriteNow() {
  Debounce.stop();
  if (Discarded || !Writer.Ok()) return;
  std::vector<TJournalRow> rows;
  rows.reserve(List.Items().size());
  // The rows point into the live list items, so the journal is made from them at once, on this
  // thread.
  for (const TVideoItemFrame* row : List.Items()) rows.push_back({&row->Info(), &row->RunState(), row->SelectedLook()});
  Writer.Submit(MakeListJournal(rows));
}

void TListJournalKeeper::Flush() {
  WriteNow();
  Writer.Flush();
}

void TListJournalKeeper::Discard() {
  Discarded = true;
  Debounce.stop();
  Writer.Discard();
}

QMessageBox* TListJournalKeeper::OfferLeftLists(QWidget* parent) {
  // Claimed stays filled until the question is answered, so a second call cannot open a second
  // question.
  if (!Claimed.empty()) return nullptr;  // offered already
  for (TOrphanJournal& orphan : ClaimOrphanJournals(Folder)) {
    std::error_code error;
    if (!std::filesystem::exists(orphan.FileName, error)) {
      RemoveOrphanJournal(orphan);  // its program ended before it wrote anything
      continue;
    }
    TJournalRead read = ReadListJournal(orphan.FileName, Adapter.General());
    if (!read.Ok) {
      const std::string line = tr("***列表记录已损坏, 已忽略: ").toStdString() + orphan.FileName + ": " + read.Error;
      Adapter.Log(line);
      std::fprintf(stderr, "%s\n", line.c_str());
      RemoveOrphanJournal(orphan);
      continue;
    }
    if (read.Journal.Items.empty()) {
      RemoveOrphanJournal(orphan);
      continue;
    }
    for (TJournalItem& item : read.Journal.Items) Offered.push_back(std::move(item));
    Claimed.push_back(std::move(orphan));
  }
  if (Offered.empty()) return nullptr;
  int converted = 0;
  for (const TJournalItem& item : Offered)
    if (item.Run.State == TJournalState::Converted) ++converted;
  const QString text = tr("上次程序没有正常关闭.\n列表中的文件: %1 个 (已转换 %2 个)\n要恢复这个列表吗?")
                           .arg(Offered.size())
                           .arg(converted);
  // The answer arrives through the callbacks, after this method has returned; until then the
  // members hold the items and journals.
  return AskYesNo(
      parent, text, [this] { TakeLeftLists(true); }, [this] { TakeLeftLists(false); }, RestoreTitle());
}

void TListJournalKeeper::TakeLeftLists(bool restore) {
  // A conversion cut off by the end left a part of its output: it starts again from the beginning.
  for (TJournalItem& item : Offered) {
    if (restore && !item.MissingProfile.empty())
      Adapter.Log(tr("***转换方案已不存在, 文件恢复后没有方案: ").toStdString() + item.MissingProfile + " (" +
                  item.Settings.FilePath + ")");
    // Finished and waiting items keep their recorded run. A cut-off one loses its output file only
    // if IsPartialOutputOf recognises it, but its run is reset in either case.
    if (item.Run.State != TJournalState::Converting) continue;
    if (IsPartialOutputOf(item)) {
      std::error_code error;
      if (std::filesystem::remove(item.Run.OutputFile, error))
        Adapter.Log(tr("已删除未转换完的输出: ").toStdString() + item.Run.OutputFile);
    }
    item.Run = {};
  }
  // Both members are emptied before the list takes the items, so signals it sends meanwhile find
  // no offer pending.
  std::vector<TJournalItem> items = std::move(Offered);
  Offered.clear();
  for (TOrphanJournal& orphan : Claimed) RemoveOrphanJournal(orphan);
  Claimed.clear();
  if (restore) List.RestoreItems(std::move(items));
}

}  // namespace zephrion
