// Choosing an audio track in the window: the quick panel lists the item's tracks and "all", the choice
// reaches the converted file, an output that holds one track says so, and the detail window lists them.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <filesystem>

#include "batch/BatchItem.h"
#include "tests/support/TrackClips.h"
#include "tests/ui/PanelsSupport.h"
#include "tests/ui/WindowSupport.h"
#include "ui/ItemDetailForm.h"
#include "ui/QuickParamsFrame.h"
#include "ui/VideoItemFrame.h"

namespace zephrion::test {
namespace {

TEST(AudioTrackPanel, ThePickedTrackIsTheOneConverted) {
  TWindowFixture fixture;
  TMainForm& window = fixture.Window();
  TVideoListFrame& list = fixture.List();
  const std::string source = GenerateClip(TwoLanguageClip("ui/two_languages.mp4", "libx264", "aac"));
  fixture.Add({QString::fromStdString(source)});
  ASSERT_EQ(list.Items().size(), 1);
  TVideoItemFrame* row = list.Items().front();
  fixture.Click(row);
  window.Adapter().SetCurrentProfile(ProfileById(window.Adapter(), "mp4_h264"));
  ASSERT_NE(row->Info().Profile, nullptr);

  // MP4 keeps no track titles.
  QComboBox& tracks = Child<QComboBox>(window.QuickParams(), "cbbAudioTrack");
  EXPECT_EQ(Entries(tracks), (QStringList{"1: eng, aac, 2 ch", "2: ger, aac, 2 ch", "全部音轨"}));
  EXPECT_EQ(tracks.currentIndex(), 0);
  ASSERT_TRUE(tracks.isEnabled());
  Choose(tracks, "2: ger, aac, 2 ch");
  EXPECT_EQ(row->Info().AudioTrack.Track, 1);
  EXPECT_TRUE(ItemDetailText(row->Info()).contains("音频轨道:\n  1: eng, aac, 2 ch\n  2: ger, aac, 2 ch\n"));

  // All tracks into an audio file: only the chosen one goes, and the panel says so.
  QLabel& note = Child<QLabel>(window.QuickParams(), "lblAudioTrackNote");
  Choose(tracks, "全部音轨");
  EXPECT_TRUE(note.isHidden());  // MP4 holds both
  window.Adapter().SetCurrentProfile(ProfileById(window.Adapter(), "mp3"));
  EXPECT_EQ(tracks.currentText(), "全部音轨");
  EXPECT_FALSE(note.isHidden());
  EXPECT_EQ(note.text(), "此输出格式只能容纳一条音轨, 将只转换第 2 条音轨");
  SaveScreenshot(window.QuickParams(), "quick-panel-audio-track");

  window.Adapter().SetCurrentProfile(ProfileById(window.Adapter(), "mp4_h264"));
  Choose(tracks, "2: ger, aac, 2 ch");
  window.Action("actSelectAll")->trigger();
  window.Action("actConvert")->trigger();
  ASSERT_TRUE(list.Converting());
  ASSERT_TRUE(WaitUntil([&] { return !list.Converting(); }, std::chrono::minutes(3)));
  EXPECT_EQ(row->StateText(), "转换完成");

  std::string output;
  for (const auto& entry : std::filesystem::directory_iterator(fixture.Scratch().Path()))
    if (entry.path().extension() == ".mp4") output = entry.path().string();
  ASSERT_FALSE(output.empty());
  const TProbeResult probed = ProbeFile(output, {.AnyDecodable = true, .Thumbnail = false});
  ASSERT_EQ(probed.Status, TProbeStatus::Accepted) << probed.Message();
  ASSERT_EQ(probed.Item->Facts.AudioTracks.size(), 1u);
  EXPECT_EQ(probed.Item->Facts.AudioTracks[0].Language, "ger");
  EXPECT_EQ(probed.Item->Facts.AudioTracks[0].Codec, "aac");
}

}  // namespace
}  // namespace zephrion::test
