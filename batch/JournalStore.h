// Where list journals live and who owns them: every running program writes its own journal file
// (list-PID-XXXXXXXX.xml in the state folder) and holds a lock on the lock file beside it for as long as it
// runs. A journal whose lock is free was left by a program that is gone; one whose lock is held belongs to a
// program still running and is never offered. Writing happens on a thread of the store, so the window's
// thread never waits for the disk.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pugi {
class xml_document;
}

namespace zephrion {

// An exclusive lock on a journal's lock file (flock): released when the holder is destroyed or the process
// ends, however it ends.
class TJournalLock {
 public:
  TJournalLock() = default;
  ~TJournalLock();
  TJournalLock(TJournalLock&& other) noexcept;
  TJournalLock& operator=(TJournalLock&& other) noexcept;
  TJournalLock(const TJournalLock&) = delete;
  TJournalLock& operator=(const TJournalLock&) = delete;

  // Takes the lock of that file without waiting (Create: the file may be made). False when another
  // program holds it or the file cannot be opened.
  bool Take(const std::string& lockFile, bool create);
  bool Held() const { return Descriptor >= 0; }
  const std::string& FileName() const { return LockFile; }
  // Removes the lock file and lets go of it.
  void Remove();

 private:
  int Descriptor = -1;
  std::string LockFile;
};

// A journal left by a program that is gone, locked for the caller so that a second program starting at the
// same time does not offer it too.
struct TOrphanJournal {
  std::string FileName;  // may not exist: the program ended before it wrote one
  TJournalLock Lock;
};

// The orphaned journals of Folder, oldest first.
std::vector<TOrphanJournal> ClaimOrphanJournals(const std::string& folder);
// Removes an orphaned journal with its lock file.
void RemoveOrphanJournal(TOrphanJournal& journal);

// This program's own journal, written on the store's thread.
class TJournalWriter {
 public:
  // Called on the writer's thread when a journal could not be written (the reason), or when writing works
  // again after a failure (empty text).
  using TWriteReport = std::function<void(const std::string& problem)>;

  // Makes Folder when needed, removes the temporaries that writes cut off left there (see WholeFileWriter.h)
  // and locks a journal name of this program's own there; Ok() is false (with
  // Error()) when that fails, and then nothing is ever written.
  TJournalWriter(const std::string& folder, TWriteReport report);
  // Writes what is still pending and keeps the journal: a program that ends without closing its list
  // normally leaves it for the next start.
  ~TJournalWriter();
  TJournalWriter(const TJournalWriter&) = delete;
  TJournalWriter& operator=(const TJournalWriter&) = delete;

  bool Ok() const { return Lock.Held(); }
  const std::string& Error() const { return StartError; }
  const std::string& FileName() const { return JournalFile; }

  // The latest state of the list; a journal handed in before it and not written yet is dropped.
  void Submit(std::unique_ptr<pugi::xml_document> journal);
  // Returns once everything handed in is written.
  void Flush();
  // The list was closed normally: nothing more is written, the journal and its lock file are removed.
  void Discard();

 private:
  void Run();

  std::string JournalFile;
  std::string StartError;
  TJournalLock Lock;
  TWriteReport Report;
  std::mutex Guard;
  std::condition_variable Changed;
  std::unique_ptr<pugi::xml_document> Pending;
  bool Writing = false;
  bool Ending = false;
  bool Discarded = false;
  bool Failing = false;
  std::thread Writer;
};

}  // namespace zephrion
