// The window's list journal: keeps a journal of the file list in the state folder while the program runs
// (written a moment after each change, on the journal store's thread), offers at start the lists that
// programs which ended without closing normally left behind ("恢复列表"), and removes the journal when the
// window is closed normally.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "batch/JournalStore.h"
#include "batch/ListJournal.h"
#include "model/PfDataAdapter.h"

class QMessageBox;
class QWidget;

namespace zephrion {

class TVideoListFrame;

class TListJournalKeeper : public QObject {
  Q_OBJECT
 public:
  // Folder: the state folder. The list and the adapter must outlive the keeper.
  TListJournalKeeper(TVideoListFrame& list, TPfDataAdapter& adapter, const std::string& folder,
                     QObject* parent = nullptr);
  // Writes a change not written yet; the journal stays for the next start unless Discard was called.
  ~TListJournalKeeper() override;

  // Every user edit of the controls below Panel (choices, values, texts) changes the journal.
  void WatchEdits(QWidget* panel);
  // Looks for lists left by programs that are gone: a damaged journal is reported in the log and
  // removed; when some hold items, the question "恢复列表" is opened over Parent (the box, else nullptr).
  QMessageBox* OfferLeftLists(QWidget* parent);

  // The list changed: the journal is written a moment later, once for a burst of changes.
  void MarkStale();
  // Writes the journal now and waits until it is on the disk.
  void Flush();
  // The window was closed normally: its journal is removed and nothing more is written.
  void Discard();
  const std::string& FileName() const { return Writer.FileName(); }

  // The question's caption.
  static QString RestoreTitle() { return tr("恢复列表"); }

 private:
  void WriteNow();
  // The answer to the question: the left lists' items are restored (Yes) or not; either way the left
  // journals are removed, and the outputs of conversions that were cut off by the end are deleted.
  void TakeLeftLists(bool restore);

  TVideoListFrame& List;
  TPfDataAdapter& Adapter;
  std::string Folder;
  TJournalWriter Writer;
  QTimer Debounce;
  bool Discarded = false;
  std::vector<TOrphanJournal> Claimed;  // the left journals offered, locked until answered
  std::vector<TJournalItem> Offered;
};

}  // namespace zephrion
