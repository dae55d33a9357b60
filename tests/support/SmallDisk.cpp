/*
 * Mounts a tmpfs and keeps the outcome as text: an empty Refusal means mounted, which also decides
 * whether the destructor unmounts.
 */
#include "tests/support/SmallDisk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace zephrion::test {

TSmallDisk::TSmallDisk(const std::string& folder, const std::string& size) : Folder(folder) {
  if (::geteuid() != 0) {
    Refusal = "mounting a small disk needs the superuser";
    return;
  }
  std::error_code error;
  std::filesystem::create_directories(Folder, error);
  if (::mount("tmpfs", Folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
    Refusal = std::string("cannot mount a small disk here: ") + std::strerror(errno);
}

TSmallDisk::~TSmallDisk() {
  // MNT_DETACH takes the mount off the folder even while files on it are still open.
  if (Mounted()) ::umount2(Folder.c_str(), MNT_DETACH);
}

}  // namespace zephrion::test
