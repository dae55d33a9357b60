// A small disk of the test's own, for runs that must meet a full disk: a tmpfs of a given size mounted on
// a folder (mounting needs the superuser) and unmounted again at destruction.
#pragma once

#include <string>

namespace zephrion::test {

class TSmallDisk {
 public:
  // Folder is made when missing; Size as the tmpfs option takes it ("8k", "1m").
  TSmallDisk(const std::string& folder, const std::string& size);
  ~TSmallDisk();
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;

  bool Mounted() const { return Refusal.empty(); }
  // Why the disk could not be mounted (for GTEST_SKIP); empty when it is.
  const std::string& WhyNot() const { return Refusal; }

 private:
  std::string Folder;
  std::string Refusal;
};

}  // namespace zephrion::test
