// Probing added files on several workers: whatever order the workers finish in, every file comes back on
// the main thread in the order it was handed in, calls one after the other, the last of each marked.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "tests/ui/WindowSupport.h"
#include "ui/FileProbe.h"

namespace zephrion::test {
namespace {

struct TDelivered {
  int Call;
  int Position;
  bool Last;
  std::string FileName;
};

TEST(FileProbeTest, SeveralWorkersDeliverEveryFileInTheOrderItWasHandedIn) {
  // Long and short files mixed, and a missing one, so that the workers finish out of order.
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i)
    names.push_back(i == 5 ? "/nonexistent/probe_gone.avi"
                           : Clip("probe_order_" + std::to_string(i) + ".avi", i % 3 == 0 ? 6.0 : 1.0).toStdString());
  const std::vector<std::string> first = names;
  const std::vector<std::string> second{Clip("probe_order_b.avi").toStdString()};
  std::vector<TDelivered> delivered;
  TFileProbe probe(nullptr, 4);
  int call = 0;
  for (const auto* paths : {&first, &second}) {
    probe.Probe(*paths, {}, [&delivered, call](TProbeResult& result, int position, bool last) {
      delivered.push_back({call, position, last, result.Item ? result.Item->Info.FileName : std::string()});
    });
    ++call;
  }
  ASSERT_TRUE(WaitUntil([&] { return !probe.Busy(); }));
  ASSERT_EQ(delivered.size(), first.size() + second.size());
  for (size_t i = 0; i < delivered.size(); ++i) {
    const bool inFirst = i < first.size();
    const int position = static_cast<int>(inFirst ? i : i - first.size());
    const std::string& path = inFirst ? first[position] : second[position];
    EXPECT_EQ(delivered[i].Call, inFirst ? 0 : 1) << i;
    EXPECT_EQ(delivered[i].Position, position) << i;
    EXPECT_EQ(delivered[i].Last, i + 1 == first.size() || i + 1 == delivered.size()) << i;
    if (position != 5 || !inFirst)
      EXPECT_EQ(delivered[i].FileName, std::filesystem::path(path).filename().string()) << i;
  }
}

}  // namespace
}  // namespace zephrion::test
