/*
 * Pairs each journal file with a lock file and hands finished documents to one writer thread. The
 * constructor locks a fresh random name before it starts the thread; Submit leaves a document in a
 * single slot, Run takes it out and writes it, and one mutex with one condition variable carries
 * the signals both ways. The destructor lets the slot drain and keeps the files, while Discard
 * empties it and deletes them. ClaimOrphanJournals looks for lock files, not journals, and takes
 * those that are free.
 */
#include "batch/JournalStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <pugixml.hpp>
#include <random>
#include <system_error>
#include <utility>

#include "batch/ListJournal.h"
#include "media/WholeFileWriter.h"

namespace zephrion {
namespace {

constexpr const char* kPrefix = "list-";
constexpr const char* kJournalExt = ".xml";
constexpr const char* kLockExt = ".lock";
constexpr int kNameAttempts = 100;

std::string JournalOfLock(const std::string& lockFile) {
  return lockFile.substr(0, lockFile.size() - std::strlen(kLockExt)) + kJournalExt;
}

std::string NewStem(const std::string& folder) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  // sizeof counts the closing zero, so 36 characters give 37 bytes and the last index is 35.
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  std::string stem = folder + "/" + kPrefix + std::to_string(::getpid()) + "-";
  for (int i = 0; i < 8; ++i) stem += kLetters[letter(random)];
  return stem;
}

}  // namespace

TJournalLock::~TJournalLock() {
  if (Descriptor >= 0) ::close(Descriptor);
}

// The source is left with -1, so its destructor closes nothing and the lock stays with the new
// holder.
TJournalLock::TJournalLock(TJournalLock&& other) noexcept
    : Descriptor(std::exchange(other.Descriptor, -1)), LockFile(std::move(other.LockFile)) {}

TJournalLock& TJournalLock::operator=(TJournalLock&& other) noexcept {
  if (this != &other) {
    if (Descriptor >= 0) ::close(Descriptor);
    Descriptor = std::exchange(other.Descriptor, -1);
    LockFile = std::move(other.LockFile);
  }
  return *this;
}

bool TJournalLock::Take(const std::string& lockFile, bool create) {
  // O_EXCL makes a name already in use fail with EEXIST. O_CLOEXEC keeps programs started from
  // this one from inheriting the descriptor, which would hold the lock after this one has ended.
  const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0);
  const int descriptor = ::open(lockFile.c_str(), flags, 0600);
  if (descriptor < 0) return false;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    return false;
  }
  // An earlier lock is let go only once the new one is held, so a failed call leaves the holder as
  // it was.
  if (Descriptor >= 0) ::close(Descriptor);
  Descriptor = descriptor;
  LockFile = lockFile;
  return true;
}

void TJournalLock::Remove() {
  if (Descriptor < 0) return;
  ::unlink(LockFile.c_str());
  ::close(Descriptor);
  Descriptor = -1;
}

std::vector<TOrphanJournal> ClaimOrphanJournals(const std::string& folder) {
  std::vector<std::pair<std::filesystem::file_time_type, TOrphanJournal>> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kPrefix, 0) != 0 || !name.ends_with(kLockExt)) continue;
    TOrphanJournal orphan;
    if (!orphan.Lock.Take(it->path().string(), false)) continue;  // its program still runs
    orphan.FileName = JournalOfLock(it->path().string());
    std::error_code timeError;
    auto written = std::filesystem::last_write_time(orphan.FileName, timeError);
    // Without a readable time, as when no journal was written, the entry sorts first.
    if (timeError) written = std::filesystem::file_time_type::min();
    found.emplace_back(written, std::move(orphan));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TOrphanJournal> orphans;
  for (auto& entry : found) orphans.push_back(std::move(entry.second));
  return orphans;
}

void RemoveOrphanJournal(TOrphanJournal& journal) {
  // The journal goes first: a lock file without a journal is only an empty claim.
  ::unlink(journal.FileName.c_str());
  journal.Lock.Remove();
}

TJournalWriter::TJournalWriter(const std::string& folder, TWriteReport report) : Report(std::move(report)) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    StartError = folder + ": " + error.message();
    return;
  }
  // A journal write killed in the middle leaves its temporary behind: nobody else would ever remove it.
  RemoveStaleTemporaries(folder);
  for (int attempt = 0; attempt < kNameAttempts && !Lock.Held(); ++attempt) {
    const std::string stem = NewStem(folder);
    errno = 0;
    if (Lock.Take(stem + kLockExt, true)) {
      JournalFile = stem + kJournalExt;
    } else if (errno != EEXIST) {
      StartError = stem + kLockExt + ": " + std::strerror(errno);
      return;
    }
  }
  if (!Lock.Held()) {
    StartError = folder + ": no free journal name";
    return;
  }
  // Started last because Run reads JournalFile without the mutex. After a failed start Writer is
  // not joinable, which Flush and both endings test.
  Writer = std::thread([this] { Run(); });
}

TJournalWriter::~TJournalWriter() {
  {
    std::lock_guard<std::mutex> hold(Guard);
    Ending = true;
  }
  Changed.notify_all();
  if (Writer.joinable()) Writer.join();
}

void TJournalWriter::Submit(std::unique_ptr<pugi::xml_document> journal) {
  if (!Ok()) return;
  {
    std::lock_guard<std::mutex> hold(Guard);
    if (Discarded) return;
    Pending = std::move(journal);
  }
  Changed.notify_all();
}

void TJournalWriter::Flush() {
  std::unique_lock<std::mutex> hold(Guard);
  // Writing covers the time when Run has emptied Pending but the file is not finished yet.
  Changed.wait(hold, [this] { return (!Pending && !Writing) || !Writer.joinable(); });
}

void TJournalWriter::Discard() {
  {
    std::lock_guard<std::mutex> hold(Guard);
    Discarded = true;
    Ending = true;
    Pending.reset();
  }
  Changed.notify_all();
  // Joined before the unlink, or a write still under way could bring the journal back.
  if (Writer.joinable()) Writer.join();
  if (!Ok()) return;
  ::unlink(JournalFile.c_str());
  Lock.Remove();
}

void TJournalWriter::Run() {
  std::unique_lock<std::mutex> hold(Guard);
  while (true) {
    Changed.wait(hold, [this] { return Pending || Ending; });
    // Pending is tested before Ending counts, so a document handed in just before the destructor
    // is still written.
    if (!Pending) return;  // ending with nothing left to write
    std::unique_ptr<pugi::xml_document> journal = std::move(Pending);
    Writing = true;
    // The mutex is free during the write, so Submit does not wait for the disk.
    hold.unlock();
    const int failure = WriteWholeFile(JournalFile, ListJournalText(*journal));
    hold.lock();
    Writing = false;
    // Only a change is reported: a success, two failures and a success make two calls.
    const bool reportIt = (failure != 0) != Failing;
    Failing = failure != 0;
    if (reportIt && Report) {
      // Report runs without the mutex, so it may call Submit without locking it twice.
      hold.unlock();
      Report(failure != 0 ? JournalFile + ": " + std::strerror(failure) : std::string());
      hold.lock();
    }
    Changed.notify_all();
  }
}

}  // namespace zephrion
