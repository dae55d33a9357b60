// The list journal: what it keeps of an item comes back whole, a damaged journal is refused with a reason,
// only an output the converter named may be deleted, and journals belong to the program that holds their
// lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <pugixml.hpp>

#include "batch/ItemSettings.h"
#include "batch/ItemSubtitles.h"
#include "batch/JournalStore.h"
#include "batch/ListJournal.h"
#include "media/WholeFileWriter.h"
#include "model/PfDataAdapter.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// Follows a conversion list to disk and back, and checks who may touch the journal files.
// MakeListJournal builds a document from rows of settings and run states, ListJournalText turns it
// into text, ReadListJournal parses it and looks up profiles in a catalogue, and
// RestoreItemSettings puts one entry onto a freshly probed item. TJournalWriter and
// ClaimOrphanJournals manage the files of running and ended programs. The catalogue here is built
// once, on first use, and shared by the tests, so a profile found in it can be compared by
// address.
TPfDataAdapter& Catalogue() {
  static TPfDataAdapter adapter(std::string(ZEPHRION_SOURCE_DIR) + "/");
  return adapter;
}

// Sorted because a directory iterator gives entries in no fixed order. It lists every entry, so an
// empty result means that nothing at all is left in the folder; a folder that does not exist makes
// the iterator throw.
std::vector<std::string> JournalFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ListJournal, AnItemComesBackWithItsProfileChoicesValuesEffectsAndState) {
  // Taken from the same catalogue that is handed to ReadListJournal below, since the restored item
  // must point at this very profile object and not at an equal copy.
  TProfile* profile = FindProfile(Catalogue().General(), "mp4_h264");
  ASSERT_NE(profile, nullptr);
  ASSERT_GE(profile->AudioChoices.size(), 1u);
  auto item = ProbeAccepted(TestMediaPath(TTestClip::AviMpeg4Mp3));
  ApplyProfileToItem(*item, profile);
  TMediaInfo& info = item->Info;
  // From here on the values are set over those the profile gave. The journal therefore has to
  // carry the item's own values; naming the profile alone would not bring them back.
  info.FrameSize = "320x240";
  info.VideoBitrate = "1000K";
  info.Volume = 150;
  info.RateControl = TRateControl::Quality;
  info.VideoQuality = 23;
  // All and Track are both set, so the test fails if the reader treats them as alternatives and
  // drops the track number when all tracks are wanted.
  info.AudioTrack = {.All = true, .Track = 1};
  info.SampleRate = "44100";
  info.Clip = std::make_unique<TDurationEft>(TDurationEft{true, 250000, 12, 500000, 37});
  // A third has no finite binary or decimal form, so the text must carry enough digits for a long
  // double to come back bit for bit. Writing it with the digits of a double would fail the exact
  // comparison below.
  info.Crop = std::make_unique<TCropEft>(TCropEft{true, 10.25L, 0, 12.5L, 1.0L / 3});
  info.Watermark = std::make_unique<TWarterMarkEft>();
  info.Watermark->Enabled = true;
  // Markup characters need escaping, and an XML parser normalises a bare carriage return, and in
  // attributes also tabs and line breaks. The text comes back unchanged only if these are written
  // as character references or otherwise kept from that.
  info.Watermark->Text = "水印 <&\"'>\n\ttext\r";
  info.Watermark->Left = 5.5L;
  info.Watermark->Top = 90;
  info.Watermark->FontName = "DejaVu Sans";
  info.Watermark->FontSize = 24;
  info.Watermark->FontColor = 0x0000FF;
  info.Watermark->FontStyle = fsBold | fsItalic;
  const TItemRunState run{TJournalState::Converted, "/out/clip.avi_(new)_QkTa.mp4", {}};
  auto plain = ProbeAccepted(TestMediaPath(TTestClip::AviMpeg4Mp3));  // no profile, nothing set
  const TItemRunState failed{TJournalState::Failed, {}, "磁盘已满"};

  TScratchFolder folder;
  const std::string file = folder.Name("journal.xml");
  // A row holds the addresses of the settings and the run state, so both must be alive during this
  // call. The last value is the row's selection, which differs between the two items to show that
  // it is kept for each.
  const auto journal = MakeListJournal({{&info, &run, true}, {&plain->Info, &failed, false}});
  // WriteWholeFile returns 0 on success, and the reader then works from the file on disk instead
  // of the document in memory.
  ASSERT_EQ(WriteWholeFile(file, ListJournalText(*journal)), 0);
  const TJournalRead read = ReadListJournal(file, Catalogue().General());
  ASSERT_TRUE(read.Ok) << read.Error;
  ASSERT_EQ(read.Journal.Items.size(), 2u);

  const TJournalItem& first = read.Journal.Items[0];
  EXPECT_EQ(first.Settings.FilePath, info.FilePath);
  EXPECT_EQ(first.Run.State, TJournalState::Converted);
  EXPECT_EQ(first.Run.OutputFile, run.OutputFile);
  EXPECT_TRUE(first.Selected);
  EXPECT_TRUE(first.MissingProfile.empty());
  const TJournalItem& second = read.Journal.Items[1];
  EXPECT_EQ(second.Run.State, TJournalState::Failed);
  EXPECT_EQ(second.Run.FailureText, "磁盘已满");
  EXPECT_EQ(second.Settings.Profile, nullptr);

  // Restored on a freshly probed item, every setting is the one saved.
  auto restored = ProbeAccepted(TestMediaPath(TTestClip::AviMpeg4Mp3));
  // The target is a second probe of the same clip, without a profile, so a setting the journal
  // failed to carry keeps the probe's value and shows up as a difference.
  RestoreItemSettings(*restored, first);
  const TMediaInfo& back = restored->Info;
  EXPECT_EQ(back.Profile, profile);
  EXPECT_EQ(back.VideoChoice, info.VideoChoice);
  EXPECT_EQ(back.AudioChoice, info.AudioChoice);
  EXPECT_EQ(back.Metadata, info.Metadata);
  // Only the first row names std::tuple: it fixes the element type, and the other braced rows
  // convert to it. The name in each row tells which setting differed.
  for (const auto& [name, saved, got] : {std::tuple{"ext", info.OutputExt, back.OutputExt},
                                         {"vcodec", info.VideoCodec, back.VideoCodec},
                                         {"size", info.FrameSize, back.FrameSize},
                                         {"vb", info.VideoBitrate, back.VideoBitrate},
                                         {"aspect", info.Aspect, back.Aspect},
                                         {"rate", info.FrameRate, back.FrameRate},
                                         {"zoom", info.Zoom, back.Zoom},
                                         {"acodec", info.AudioCodec, back.AudioCodec},
                                         {"ab", info.AudioBitrate, back.AudioBitrate},
                                         {"ar", info.SampleRate, back.SampleRate},
                                         {"ac", info.Channels, back.Channels}})
    EXPECT_EQ(got, saved) << name;
  EXPECT_EQ(back.Volume, 150);
  EXPECT_EQ(back.RateControl, TRateControl::Quality);
  EXPECT_EQ(back.VideoQuality, 23);
  EXPECT_EQ(back.AudioTrack, (TAudioTrackChoice{.All = true, .Track = 1}));
  ASSERT_TRUE(back.Clip && back.Crop && back.Watermark);
  EXPECT_TRUE(back.Clip->Enabled);
  EXPECT_EQ(back.Clip->StartTime, 250000);
  EXPECT_EQ(back.Clip->Duration, 500000);
  EXPECT_EQ(back.Clip->SelStart, 12);
  EXPECT_EQ(back.Clip->SelEnd, 37);
  EXPECT_EQ(back.Crop->Left, 10.25L);
  EXPECT_EQ(back.Crop->Bottom, 1.0L / 3);  // no precision lost
  EXPECT_EQ(back.Watermark->Text, info.Watermark->Text);
  EXPECT_EQ(back.Watermark->FontName, "DejaVu Sans");
  EXPECT_EQ(back.Watermark->FontSize, 24);
  EXPECT_EQ(back.Watermark->FontColor, 0x0000FF);
  EXPECT_EQ(back.Watermark->FontStyle, fsBold | fsItalic);
  EXPECT_EQ(back.Watermark->Left, 5.5L);
  // The probe's own facts stay the new probe's.
  EXPECT_EQ(back.InfoText, restored->Info.InfoText);
  EXPECT_FALSE(back.InfoText.empty());
  // The estimate follows the clip (half a second), as after any change.
  EXPECT_EQ(UpdateEstimate(*restored), UpdateEstimate(*item));
}

// The subtitle choice comes back with its track; an added file is read again (its encoding found anew), and
// one that has gone since is dropped with a line for the log, the rest of the list restored.
TEST(ListJournal, SubtitleChoicesAndAddedFilesComeBackAndAGoneFileIsDropped) {
  TScratchFolder folder;
  const std::string clip = TestMediaPath(TTestClip::MkvTwoSubtitles);
  // "你好" in GB18030.
  folder.Write("kept.srt", "1\n00:00:00,200 --> 00:00:01,500\n\xC4\xE3\xBA\xC3\n\n");
  folder.Write("gone.srt", "1\n00:00:00,200 --> 00:00:01,500\nHello\n\n");
  std::vector<std::unique_ptr<TBatchItem>> items;
  // All four items use one clip and differ only in their subtitle choice. Their order matters,
  // since the expected table below is matched to them by index.
  for (int i = 0; i < 4; ++i) items.push_back(ProbeAccepted(clip, true));
  items[0]->Info.Subtitles.Mode = TSubtitleMode::Burn;
  items[0]->Info.Subtitles.Track = 1;
  TBatchText problem;
  // Adding a file also selects it: the test sets no track for this item, yet expects
  // kAddedSubtitleTrack after the restore.
  ASSERT_TRUE(AddSubtitleFile(items[1]->Info, folder.Name("kept.srt"), problem));
  items[1]->Info.Subtitles.Mode = TSubtitleMode::Burn;
  ASSERT_TRUE(AddSubtitleFile(items[2]->Info, folder.Name("gone.srt"), problem));
  ASSERT_TRUE(AddSubtitleFile(items[3]->Info, folder.Name("gone.srt"), problem));
  // Mode and track are set after the file is added, because adding moves the choice to the added
  // track.
  items[3]->Info.Subtitles.Mode = TSubtitleMode::Keep;
  items[3]->Info.Subtitles.Track = 0;  // the file's own track, the added one beside it
  const TItemRunState waiting;
  std::vector<TJournalRow> rows;
  for (const auto& item : items) rows.push_back({&item->Info, &waiting, false});
  const std::string file = folder.Name("journal.xml");
  ASSERT_EQ(WriteWholeFile(file, ListJournalText(*MakeListJournal(rows))), 0);
  // The file goes after the journal is written and before it is read. Reading still succeeds with
  // all four items; the loss is reported item by item, through the note RestoreItemSettings
  // returns.
  std::filesystem::remove(folder.Name("gone.srt"));
  const TJournalRead read = ReadListJournal(file, Catalogue().General());
  ASSERT_TRUE(read.Ok) << read.Error;
  ASSERT_EQ(read.Journal.Items.size(), 4u);

  struct TExpected {
    TSubtitleMode Mode;
    int Track;
    bool Added;
    bool Dropped;
  };
  // The two items that lost gone.srt end differently. The third had chosen the added file, so it
  // falls back to no subtitles and track 0; the fourth had chosen the clip's own track 0 and keeps
  // that choice, losing only the added file.
  const TExpected expected[] = {{TSubtitleMode::Burn, 1, false, false},
                                {TSubtitleMode::Burn, kAddedSubtitleTrack, true, false},
                                {TSubtitleMode::None, 0, false, true},
                                {TSubtitleMode::Keep, 0, false, true}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    auto restored = ProbeAccepted(clip, true);
    const std::optional<TBatchText> note = RestoreItemSettings(*restored, read.Journal.Items[i]);
    const TSubtitleChoice& back = restored->Info.Subtitles;
    EXPECT_EQ(back.Mode, expected[i].Mode);
    EXPECT_EQ(back.Track, expected[i].Track);
    EXPECT_EQ(back.HasAddedFile(), expected[i].Added);
    ASSERT_EQ(note.has_value(), expected[i].Dropped);
    if (note) {
      EXPECT_EQ(note->Kind, TBatchTextKind::SubtitleFileDropped);
      EXPECT_EQ(note->Detail, folder.Name("gone.srt"));
    }
  }
  // Restored once more to look at the added file itself. The bytes C4 E3 BA C3 are not valid
  // UTF-8, as C4 must be followed by a continuation byte and E3 is none, so GB18030 can only come
  // from detection or a stored name, not from a UTF-8 default.
  auto restored = ProbeAccepted(clip, true);
  RestoreItemSettings(*restored, read.Journal.Items[1]);
  EXPECT_EQ(restored->Info.Subtitles.Added.SourcePath, folder.Name("kept.srt"));
  EXPECT_EQ(restored->Info.Subtitles.Added.Encoding, "GB18030");
  // A journal from before the subtitle choice was kept leaves an item without subtitles.
  folder.Write("old.xml", "<zephrion-list version='1'><item file='" + clip +
                              "' state='waiting' volume='100' constant-quality='0' video-quality='0' "
                              "all-audio-tracks='0' audio-track='0'/></zephrion-list>");
  const TJournalRead old = ReadListJournal(folder.Name("old.xml"), Catalogue().General());
  ASSERT_TRUE(old.Ok) << old.Error;
  // A missing subtitles attribute is accepted and means none, while an unknown value such as show
  // is refused in the damaged-journal test. A version 1 file may thus lack attributes that were
  // added later.
  EXPECT_EQ(old.Journal.Items[0].Settings.Subtitles.Mode, TSubtitleMode::None);
}

TEST(ListJournal, AProfileTheCatalogueNoLongerHasLeavesTheItemWithout) {
  TScratchFolder folder;
  folder.Write("journal.xml",
               "<zephrion-list version='1'><item file='/media/a.avi' state='waiting' profile='gone_profile' "
               "volume='100'/></zephrion-list>");
  const TJournalRead read = ReadListJournal(folder.Name("journal.xml"), Catalogue().General());
  ASSERT_TRUE(read.Ok) << read.Error;
  ASSERT_EQ(read.Journal.Items.size(), 1u);
  // A vanished profile does not fail the read. Its name is kept in MissingProfile, so the caller
  // can still say what was lost, while the profile pointer stays null and must be checked before
  // use.
  EXPECT_EQ(read.Journal.Items[0].MissingProfile, "gone_profile");
  EXPECT_EQ(read.Journal.Items[0].Settings.Profile, nullptr);
}

TEST(ListJournal, ADamagedJournalIsRefusedAsAWholeWithItsReason) {
  // The smallest item the reader accepts: an absolute file, a known state and a volume. Cases put
  // it in front of the damage to prove that sound items ahead of a bad one are not returned
  // either.
  const std::string good = "<item file='/media/a.avi' state='waiting' volume='100'/>";
  struct TCase {
    const char* Name;
    std::string Text;
    const char* Reason;  // a part of the error
  };
  // The binary case passes its length because the text starts with a zero byte, which would
  // otherwise end it at once. Its empty reason matches any error, so only the refusal and a
  // non-empty message count there. The word nan is a case of its own since the standard number
  // parsers accept it, and item numbers in messages start at 1, as "item 2: crop left" shows.
  const TCase cases[] = {
      {"empty", "", "No document element"},
      {"cut off", "<zephrion-list version='1'>" + good + "<item file='/media/b.a", "at byte"},
      {"binary", std::string("\x00\xff\xfe<", 4), ""},
      {"other document", "<profile version='1'/>", "not a list journal"},
      {"newer version", "<zephrion-list version='2'>" + good + "</zephrion-list>", "version 2"},
      {"no version", "<zephrion-list>" + good + "</zephrion-list>", "version"},
      {"relative file", "<zephrion-list version='1'><item file='a.avi' state='waiting' volume='1'/></zephrion-list>",
       "absolute"},
      {"unknown state", "<zephrion-list version='1'><item file='/a.avi' state='done' volume='1'/></zephrion-list>",
       "state"},
      {"no volume", "<zephrion-list version='1'><item file='/a.avi' state='waiting'/></zephrion-list>", "volume"},
      {"volume text", "<zephrion-list version='1'><item file='/a.avi' state='waiting' volume='loud'/></zephrion-list>",
       "volume"},
      {"crop over 100",
       "<zephrion-list version='1'>" + good +
           "<item file='/b.avi' state='waiting' volume='1'><crop enabled='1' left='150' top='0' right='0' "
           "bottom='0'/></item></zephrion-list>",
       "item 2: crop left"},
      {"crop not a number",
       "<zephrion-list version='1'><item file='/b.avi' state='waiting' volume='1'><crop enabled='1' left='nan' "
       "top='0' right='0' bottom='0'/></item></zephrion-list>",
       "left"},
      {"negative clip",
       "<zephrion-list version='1'><item file='/b.avi' state='waiting' volume='1'><clip enabled='1' start='-5' "
       "duration='1' sel-start='0' sel-end='0'/></item></zephrion-list>",
       "start"},
      {"subtitle mode",
       "<zephrion-list version='1'><item file='/b.avi' state='waiting' volume='1' subtitles='show' "
       "subtitle-track='0'/></zephrion-list>",
       "subtitles"},
      {"flag",
       "<zephrion-list version='1'><item file='/b.avi' state='waiting' volume='1'><clip enabled='yes'/></item>"
       "</zephrion-list>",
       "enabled"},
      {"colour",
       "<zephrion-list version='1'><item file='/b.avi' state='waiting' volume='1'><watermark enabled='1' left='0' "
       "top='0' font-size='1' font-color='99999999' font-style='0'/></item></zephrion-list>",
       "font-color"},
  };
  TScratchFolder folder;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    folder.Write("journal.xml", c.Text);
    const TJournalRead read = ReadListJournal(folder.Name("journal.xml"), Catalogue().General());
    EXPECT_FALSE(read.Ok);
    // No partial list is handed out: a caller that got only the sound items could take them for
    // the whole list and save that over the rest.
    EXPECT_TRUE(read.Journal.Items.empty());
    EXPECT_FALSE(read.Error.empty());
    EXPECT_NE(read.Error.find(c.Reason), std::string::npos) << read.Error;
  }
  const TJournalRead missing = ReadListJournal(folder.Name("none.xml"), Catalogue().General());
  EXPECT_FALSE(missing.Ok);
}

TEST(ListJournal, OnlyAnOutputNamedByTheConverterForThatSourceCountsAsAPartialOutput) {
  TJournalItem item;
  item.Settings.FilePath = "/media/holiday clip.avi";
  item.Settings.FileName = "holiday clip.avi";
  item.Settings.OutputExt = "mp4";
  struct TCase {
    const char* Output;
    bool Partial;
  };
  // An output counts when its path is absolute, its extension is the item's OutputExt, and its
  // name is the source's name, or a beginning of it, followed by _(new)_ and exactly four letters.
  // So Qk1a fails for its digit and QkTab for its fifth letter, while holiday passes as the start
  // of "holiday clip.avi". The folder is not compared, as the /elsewhere row shows. The source
  // file itself must fail, because a match permits deletion.
  const TCase cases[] = {
      {"/out/holiday clip.avi_(new)_QkTa.mp4", true},
      {"/elsewhere/holiday clip.avi_(new)_abcd.mp4", true},
      {"/out/holiday_(new)_QkTa.mp4", true},  // the source's name shortened to fit the folder
      {"/out/holiday clip.avi_(new)_QkTa.avi", false},
      {"/out/holiday clip.avi_(new)_Qk1a.mp4", false},
      {"/out/holiday clip.avi_(new)_QkTab.mp4", false},
      {"/out/other.avi_(new)_QkTa.mp4", false},
      {"/etc/passwd", false},
      {"relative.avi_(new)_QkTa.mp4", false},
      {"/media/holiday clip.avi", false},
      {"", false},
  };
  for (const TCase& c : cases) {
    item.Run.OutputFile = c.Output;
    EXPECT_EQ(IsPartialOutputOf(item), c.Partial) << c.Output;
  }
}

TEST(JournalStore, EachProgramWritesItsOwnJournalAndOnlyAGoneOnesIsClaimed) {
  TScratchFolder state;
  const std::string folder = state.Name("zephrion");
  auto info = std::make_unique<TMediaInfo>();
  info->FilePath = "/media/a.avi";
  const TItemRunState run;
  {
    // Two writers in one process stand for two programs. The lock must therefore count per writer:
    // one owned by the whole process, as classic fcntl record locks are, would not keep the claim
    // below from taking both journals.
    TJournalWriter first(folder, {});
    TJournalWriter second(folder, {});
    ASSERT_TRUE(first.Ok()) << first.Error();
    ASSERT_TRUE(second.Ok()) << second.Error();
    EXPECT_NE(first.FileName(), second.FileName());
    first.Submit(MakeListJournal({{info.get(), &run, false}}));
    // Flush has to wait until the submitted list is on disk, since the next line reads the file
    // straight away.
    first.Flush();
    EXPECT_TRUE(ReadListJournal(first.FileName(), Catalogue().General()).Ok);
    // Both programs are running: neither journal is anyone else's to take.
    EXPECT_TRUE(ClaimOrphanJournals(folder).empty());
    // Discard is the orderly end and removes the journal at once, while the writer still exists.
    // The first writer is only destroyed at the end of this block, which releases its lock but
    // leaves its file behind.
    second.Discard();
    EXPECT_FALSE(std::filesystem::exists(second.FileName()));
  }
  // The first one ended without closing its list: its journal is left, and claimed by one program only.
  std::vector<TOrphanJournal> claimed = ClaimOrphanJournals(folder);
  ASSERT_EQ(claimed.size(), 1u);
  // The first claim is still held in claimed, so a second one finds nothing. The vector has to
  // stay alive until the journal is read and removed.
  EXPECT_TRUE(ClaimOrphanJournals(folder).empty());
  const TJournalRead read = ReadListJournal(claimed[0].FileName, Catalogue().General());
  ASSERT_TRUE(read.Ok) << read.Error;
  ASSERT_EQ(read.Journal.Items.size(), 1u);
  EXPECT_EQ(read.Journal.Items[0].Settings.FilePath, "/media/a.avi");
  RemoveOrphanJournal(claimed[0]);
  // The whole folder must be empty, so removing a claimed journal also has to clear away whatever
  // else was created beside it.
  EXPECT_TRUE(JournalFiles(folder).empty());
}

TEST(JournalStore, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten) {
  TScratchFolder state;
  state.Write("file", "x");
  // The parent of the wanted folder is a regular file, so creating it fails for every user, root
  // included, which a test based on permissions could not ensure.
  TJournalWriter writer(state.Name("file/zephrion"), {});
  EXPECT_FALSE(writer.Ok());
  EXPECT_FALSE(writer.Error().empty());
  // After a failed start the calls must still return normally. Flush matters most: with no file to
  // write, waiting for a write to complete would hang the caller.
  writer.Submit(std::make_unique<pugi::xml_document>());
  writer.Flush();
  writer.Discard();
}

}  // namespace
}  // namespace zephrion::test
