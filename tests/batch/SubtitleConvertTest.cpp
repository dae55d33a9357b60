// Subtitles through the batch service: the tracks probing lists, keeping a track in the container's own
// subtitle codec (or refusing it), burning text into the scaled picture, and an added subtitle file in
// UTF-8 and GB18030.
#include <gtest/gtest.h>

#include <fstream>

#include "batch/ItemJob.h"
#include "batch/ItemSubtitles.h"
#include "batch/SubtitleFile.h"
#include "media/LibraryHolders.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/TestMedia.h"
#include "tests/support/TrackClips.h"

namespace zephrion::test {
namespace {

// "你好 Hello" from 0.2 s to 1.5 s, in UTF-8 and in GB18030.
constexpr char kSrtUtf8[] = "1\n00:00:00,200 --> 00:00:01,500\n\xE4\xBD\xA0\xE5\xA5\xBD Hello\n\n";
constexpr char kSrtGb18030[] = "1\n00:00:00,200 --> 00:00:01,500\n\xC4\xE3\xBA\xC3 Hello\n\n";
constexpr char kHelloUtf8[] = "\xE4\xBD\xA0\xE5\xA5\xBD Hello";

struct TOutputSubtitle {
  std::string Codec;
  std::string Language;
  std::string Payload;  // every packet's bytes, joined
};

// The subtitle streams of an output, in order; Kinds gets the kinds of all its streams.
std::vector<TOutputSubtitle> OutputSubtitles(const std::string& fileName, std::vector<AVMediaType>* kinds = nullptr) {
  std::vector<TOutputSubtitle> found;
  AVFormatContext* opened = nullptr;
  if (av::avformat_open_input(&opened, fileName.c_str(), nullptr, nullptr) < 0) return found;
  const TFormatInputPtr context(opened);
  if (av::avformat_find_stream_info(opened, nullptr) < 0) return found;
  std::vector<int> streamOf(opened->nb_streams, -1);
  for (unsigned i = 0; i < opened->nb_streams; ++i) {
    const AVStream* stream = opened->streams[i];
    if (kinds != nullptr) kinds->push_back(stream->codecpar->codec_type);
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
    streamOf[i] = static_cast<int>(found.size());
    const AVDictionaryEntry* language = av::av_dict_get(stream->metadata, "language", nullptr, 0);
    found.push_back({av::avcodec_get_name(stream->codecpar->codec_id), language ? language->value : ""});
  }
  const TPacketPtr packet(av::av_packet_alloc());
  while (av::av_read_frame(opened, packet.get()) >= 0) {
    if (streamOf[packet->stream_index] >= 0)
      found[streamOf[packet->stream_index]].Payload.append(reinterpret_cast<const char*>(packet->data), packet->size);
    av::av_packet_unref(packet.get());
  }
  return found;
}

// Pixels of the row band [From, To) (fractions of the height) that differ clearly between two pictures.
int ChangedPixels(const Bitmap& a, const Bitmap& b, double from, double to) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int changed = 0;
  for (int y = static_cast<int>(from * a.Height()); y < static_cast<int>(to * a.Height()); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      int difference = 0;
      for (int c = 0; c < 3; ++c) difference += std::abs(a.ScanLine(y)[x * 3 + c] - b.ScanLine(y)[x * 3 + c]);
      if (difference > 60) ++changed;
    }
  return changed;
}

std::unique_ptr<TProfile> ProfileWithExt(const std::string& ext) {
  auto profile = SmallAviProfile();
  profile->UniqueId = "small_" + ext;
  profile->DefaultExt = ext;
  // WebM takes its own codecs only.
  if (ext == "webm") {
    profile->VideoChoices.front()->Codec = "libvpx";
    profile->AudioChoices.front()->Codec = "libvorbis";
  }
  return profile;
}

std::string WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

class SubtitleConvert : public ::testing::Test {
 protected:
  TBatchService Service;
  TEventLog Events{Service};
  TScratchFolder Folder;
  std::vector<std::unique_ptr<TProfile>> Profiles;
  std::vector<std::unique_ptr<TBatchItem>> Items;

  // A probed item of the clip with a profile of that extension and the subtitle choice.
  TBatchItem& Item(const std::string& clip, const std::string& ext, TSubtitleMode mode, int track = 0) {
    Profiles.push_back(ProfileWithExt(ext));
    Items.push_back(ProbeAccepted(clip, true));
    ApplyProfileToItem(*Items.back(), Profiles.back().get());
    Items.back()->Info.Subtitles.Mode = mode;
    Items.back()->Info.Subtitles.Track = track;
    return *Items.back();
  }

  TBatchStart RunAll() {
    std::vector<TBatchItem*> items;
    for (const auto& item : Items) items.push_back(item.get());
    const TBatchStart start = Service.Start(items, {Folder.Path(), 4, 1});
    if (start.Status == TStartStatus::Started) EXPECT_TRUE(WaitUntil([&] { return Events.Ended(); }));
    return start;
  }
};

TEST_F(SubtitleConvert, ProbingListsEachSubtitleTrack) {
  const auto item = ProbeAccepted(TestMediaPath(TTestClip::MkvTwoSubtitles), true);
  ASSERT_TRUE(item);
  const std::vector<TSubtitleTrack>& tracks = item->Facts.SubtitleTracks;
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].StreamIndex, 2);
  EXPECT_EQ(tracks[0].Language, "eng");
  EXPECT_EQ(tracks[0].Codec, "ass");
  EXPECT_FALSE(tracks[0].Bitmap);
  EXPECT_EQ(tracks[1].StreamIndex, 3);
  EXPECT_EQ(tracks[1].Language, "chi");
  EXPECT_EQ(tracks[1].Codec, "dvd_subtitle");
  EXPECT_TRUE(tracks[1].Bitmap);
  EXPECT_EQ(item->Facts.VideoStreamIndex, 0);
  EXPECT_EQ(item->Facts.AudioStreamIndex, 1);
  EXPECT_TRUE(ProbeAccepted(TestMediaPath(TTestClip::Mp4H264Aac), true)->Facts.SubtitleTracks.empty());
}

// Keep takes the chosen track in the codec the container holds; a container that holds none, or only
// text, refuses with the advice to burn. None leaves the output without subtitles, as before.
TEST_F(SubtitleConvert, KeepCarriesTheTrackTheContainerTakesAndRefusesTheRest) {
  struct TCase {
    const char* Ext;
    TSubtitleMode Mode;
    int Track;
    const char* Codec;  // of the output's one subtitle stream; empty: none
    const char* Language;
    TBatchTextKind Refusal;  // Blank: converted
  };
  const TCase cases[] = {
      {"mkv", TSubtitleMode::Keep, 0, "ass", "eng", TBatchTextKind::Blank},
      {"mkv", TSubtitleMode::Keep, 1, "dvd_subtitle", "chi", TBatchTextKind::Blank},
      {"mp4", TSubtitleMode::Keep, 0, "mov_text", "eng", TBatchTextKind::Blank},
      {"webm", TSubtitleMode::Keep, 0, "webvtt", "eng", TBatchTextKind::Blank},
      {"mkv", TSubtitleMode::None, 0, "", "", TBatchTextKind::Blank},
      {"mp4", TSubtitleMode::Keep, 1, "", "", TBatchTextKind::SubtitleBitmapNotCarried},
      {"webm", TSubtitleMode::Keep, 1, "", "", TBatchTextKind::SubtitleBitmapNotCarried},
      {"avi", TSubtitleMode::Keep, 0, "", "", TBatchTextKind::SubtitlesNotCarried},
      {"mkv", TSubtitleMode::Keep, 2, "", "", TBatchTextKind::SubtitleTrackMissing},
  };
  const std::string clip = TestMediaPath(TTestClip::MkvTwoSubtitles);
  for (const TCase& c : cases) Item(clip, c.Ext, c.Mode, c.Track);
  const TBatchStart start = RunAll();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(std::to_string(i) + " " + c.Ext);
    const TItemStart& item = start.Items[i];
    if (c.Refusal != TBatchTextKind::Blank) {
      EXPECT_FALSE(item.Added);
      EXPECT_EQ(item.Failure.Reason, c.Refusal);
      continue;
    }
    ASSERT_TRUE(item.Added) << item.FailureText;
    std::vector<AVMediaType> kinds;
    const std::vector<TOutputSubtitle> subtitles = OutputSubtitles(item.OutputFile, &kinds);
    const bool keeps = !std::string(c.Codec).empty();
    std::vector<AVMediaType> expected{AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO};
    if (keeps) expected.push_back(AVMEDIA_TYPE_SUBTITLE);
    EXPECT_EQ(kinds, expected);
    if (!keeps) continue;
    ASSERT_EQ(subtitles.size(), 1u);
    EXPECT_EQ(subtitles[0].Codec, c.Codec);
    EXPECT_EQ(subtitles[0].Language, c.Language);
    EXPECT_FALSE(subtitles[0].Payload.empty());
  }
  const std::string refusal = BatchTextString(start.Items[5].Failure, TTextLanguage::English);
  EXPECT_NE(refusal.find("burn"), std::string::npos) << refusal;
}

// Burnt text lands in the lower part of the picture the encoder gets, the rest untouched; with the
// bottom quarter cut off and the picture halved it is still inside the picture, and a clip that starts
// later shows the text of its own time.
TEST_F(SubtitleConvert, BurntTextLiesInTheLowerPartOfTheScaledPicture) {
  const std::string clip = TestMediaPath(TTestClip::MkvTwoSubtitles);
  Item(clip, "avi", TSubtitleMode::None);
  Item(clip, "avi", TSubtitleMode::Burn, 0);
  for (const TSubtitleMode mode : {TSubtitleMode::None, TSubtitleMode::Burn}) {
    TBatchItem& small = Item(clip, "avi", mode, 0);
    ApplyOverrides(small, {.FrameSize = "160x120", .Crop = TCropEft{true, 0, 0, 0, 25}});
  }
  // A clip from 0.3 s: its picture 3 is the source's at 0.38 s.
  for (const TSubtitleMode mode : {TSubtitleMode::None, TSubtitleMode::Burn})
    ApplyOverrides(Item(clip, "avi", mode, 0), {.Start = 300'000, .Length = 1'000'000});
  const TBatchStart start = RunAll();
  ASSERT_EQ(Events.Summary().Finished, 6);
  // Picture 9 (0.36 s) shows the first event (0.17 s to 0.5 s).
  for (const auto& [first, picture] : {std::pair{0, 9}, {2, 9}, {4, 3}}) {
    SCOPED_TRACE(first);
    const Bitmap plain = ReadPicture(start.Items[first].OutputFile, picture);
    const Bitmap burnt = ReadPicture(start.Items[first + 1].OutputFile, picture);
    ASSERT_GT(plain.Width(), 0);
    EXPECT_GT(ChangedPixels(plain, burnt, 0.6, 1.0), plain.Width() / 4);
    EXPECT_LT(ChangedPixels(plain, burnt, 0.0, 0.5), 5);
  }
}

// A picture track is blended into the pictures of its events' times only, in the lower part; with the
// bottom third (where its boxes lie) cut off and the picture halved, the box moves up into what is kept.
TEST_F(SubtitleConvert, BurntPictureSubtitlesShowAtTheirTimesInsideTheKeptPicture) {
  const std::string clip = TestMediaPath(TTestClip::MkvTwoSubtitles);
  for (const bool cropped : {false, true})
    for (const TSubtitleMode mode : {TSubtitleMode::None, TSubtitleMode::Burn}) {
      TBatchItem& item = Item(clip, "avi", mode, 1);
      if (cropped) ApplyOverrides(item, {.FrameSize = "160x120", .Crop = TCropEft{true, 0, 0, 0, 34}});
    }
  const TBatchStart start = RunAll();
  ASSERT_EQ(Events.Summary().Finished, 4);
  for (const int first : {0, 2}) {
    SCOPED_TRACE(first);
    // Picture 9 (0.36 s) lies in the first event (0.17 s to 0.5 s), pictures 2 and 16 (0.08 s, 0.64 s) in none.
    const Bitmap plain = ReadPicture(start.Items[first].OutputFile, 9);
    const Bitmap burnt = ReadPicture(start.Items[first + 1].OutputFile, 9);
    ASSERT_GT(plain.Width(), 0);
    EXPECT_GT(ChangedPixels(plain, burnt, 0.6, 1.0), plain.Width() / 4);
    EXPECT_LT(ChangedPixels(plain, burnt, 0.0, 0.5), 5);
    for (const int outside : {2, 16})
      EXPECT_LT(ChangedPixels(ReadPicture(start.Items[first].OutputFile, outside),
                              ReadPicture(start.Items[first + 1].OutputFile, outside), 0.0, 1.0),
                5)
          << outside;
  }
}

// With every audio track kept, the subtitle (of the file or added) follows the last of them, and the tracks
// keep their languages and titles.
TEST_F(SubtitleConvert, AllAudioTracksComeBeforeTheKeptSubtitle) {
  TClipSpec spec = TwoLanguageClip("tracks/two_languages_subtitles.mkv", "libx264", "aac");
  spec.SubtitleCodec = "ass";
  spec.SubtitleLanguage = "fre";
  const std::string clip = GenerateClip(spec);
  const std::string srt = WriteFile(Folder.Path() + "/added.srt", kSrtUtf8);
  struct TCase {
    const char* Ext;
    bool Added;
    const char* Codec;
    const char* Language;
  };
  const TCase cases[] = {{"mkv", false, "ass", "fre"}, {"mp4", false, "mov_text", "fre"}, {"mkv", true, "subrip", ""}};
  for (const TCase& c : cases) {
    TBatchItem& item = Item(clip, c.Ext, TSubtitleMode::Keep, 0);
    item.Info.AudioTrack = {.All = true};
    TBatchText problem;
    if (c.Added) ASSERT_TRUE(AddSubtitleFile(item.Info, srt, problem));
  }
  const TBatchStart start = RunAll();
  ASSERT_EQ(Events.Summary().Finished, static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(std::to_string(i) + " " + c.Ext);
    std::vector<AVMediaType> kinds;
    const std::vector<TOutputSubtitle> subtitles = OutputSubtitles(start.Items[i].OutputFile, &kinds);
    EXPECT_EQ(kinds, (std::vector<AVMediaType>{AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_AUDIO,
                                               AVMEDIA_TYPE_SUBTITLE}));
    ASSERT_EQ(subtitles.size(), 1u);
    EXPECT_EQ(subtitles[0].Codec, c.Codec);
    if (*c.Language != 0) EXPECT_EQ(subtitles[0].Language, c.Language);
    EXPECT_FALSE(subtitles[0].Payload.empty());
    const auto output = ProbeAccepted(start.Items[i].OutputFile, true);
    ASSERT_NE(output, nullptr);
    const TAudioTracks& tracks = output->Facts.AudioTracks;
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].Language, "eng");
    EXPECT_EQ(tracks[1].Language, "ger");
    if (std::string(c.Ext) == "mkv") {
      EXPECT_EQ(tracks[0].Title, "English");
      EXPECT_EQ(tracks[1].Title, "Deutsch");
    }
  }
}

TEST(SubtitleText, EncodingsAreFoundAndTurnedIntoUtf8) {
  struct TCase {
    std::string Bytes;
    const char* Encoding;  // nullptr: refused
  };
  const std::string hello = kHelloUtf8;
  const TCase cases[] = {
      {hello, "UTF-8"},
      {"\xEF\xBB\xBF" + hello, "UTF-8"},
      {std::string("\xFF\xFE\x60\x4F\x7D\x59 \0H\0", 10), "UTF-16LE"},
      {std::string("\xFE\xFF\x4F\x60\x59\x7D\0 \0H", 10), "UTF-16BE"},
      {"\xC4\xE3\xBA\xC3 Hello", "GB18030"},
      {std::string("\0\x80\xFF", 3), nullptr},
  };
  const std::string expected[] = {
      hello, "\xEF\xBB\xBF" + hello, "\xE4\xBD\xA0\xE5\xA5\xBD H", "\xE4\xBD\xA0\xE5\xA5\xBD H", hello, ""};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    std::string utf8;
    std::string encoding;
    const bool decoded = DecodeSubtitleText(cases[i].Bytes, utf8, encoding);
    ASSERT_EQ(decoded, cases[i].Encoding != nullptr);
    if (!decoded) continue;
    EXPECT_EQ(encoding, cases[i].Encoding);
    EXPECT_EQ(utf8, expected[i]);
  }
}

// An added file in UTF-8 or GB18030 is kept as UTF-8 text in Matroska and burnt into an AVI.
TEST_F(SubtitleConvert, AddedFileInEitherEncodingIsKeptAndBurnt) {
  const std::string clip = TestMediaPath(TTestClip::MkvTwoSubtitles);
  const std::string files[] = {WriteFile(Folder.Path() + "/utf8.srt", kSrtUtf8),
                               WriteFile(Folder.Path() + "/gb18030.srt", kSrtGb18030)};
  Item(clip, "avi", TSubtitleMode::None);
  for (const std::string& file : files) {
    for (const char* ext : {"mkv", "avi"}) {
      TBatchItem& item = Item(clip, ext, TSubtitleMode::None);
      TBatchText problem;
      ASSERT_TRUE(AddSubtitleFile(item.Info, file, problem)) << BatchTextString(problem, TTextLanguage::English);
      EXPECT_EQ(item.Info.Subtitles.Mode, std::string(ext) == "mkv" ? TSubtitleMode::Keep : TSubtitleMode::Burn);
    }
  }
  EXPECT_EQ(Items[3]->Info.Subtitles.Added.Encoding, "GB18030");
  EXPECT_NE(Items[3]->Info.Subtitles.Added.LibraryPath, files[1]);  // a UTF-8 copy
  const TBatchStart start = RunAll();
  ASSERT_EQ(Events.Summary().Finished, 5);
  const Bitmap plain = ReadPicture(start.Items[0].OutputFile, 13);  // 0.52 s
  for (const int kept : {1, 3}) {
    SCOPED_TRACE(kept);
    const std::vector<TOutputSubtitle> subtitles = OutputSubtitles(start.Items[kept].OutputFile);
    ASSERT_EQ(subtitles.size(), 1u);
    EXPECT_EQ(subtitles[0].Codec, "subrip");
    EXPECT_NE(subtitles[0].Payload.find(kHelloUtf8), std::string::npos) << subtitles[0].Payload;
    const Bitmap burnt = ReadPicture(start.Items[kept + 1].OutputFile, 13);
    EXPECT_GT(ChangedPixels(plain, burnt, 0.6, 1.0), plain.Width() / 4);
    EXPECT_LT(ChangedPixels(plain, burnt, 0.0, 0.5), 5);
  }
}

TEST_F(SubtitleConvert, UnreadableSubtitleFilesAreRefused) {
  const std::string folder = Folder.Path();
  const std::string files[] = {
      folder + "/missing.srt",
      WriteFile(folder + "/empty.srt", ""),
      WriteFile(folder + "/garbage.srt", std::string("\x00\x9F\xFF\x80\x00\x81", 6)),
      WriteFile(folder + "/words.srt", "no subtitle here\n"),
      WriteFile(folder + "/subtitles.txt", kSrtUtf8),
  };
  TBatchItem& item = Item(TestMediaPath(TTestClip::MkvTwoSubtitles), "mkv", TSubtitleMode::None);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    TBatchText problem;
    EXPECT_FALSE(AddSubtitleFile(item.Info, file, problem));
    EXPECT_EQ(problem.Kind, TBatchTextKind::SubtitleFileUnreadable);
    EXPECT_EQ(problem.FileName, file);
    EXPECT_FALSE(problem.Detail.empty());
  }
  EXPECT_EQ(item.Info.Subtitles.Mode, TSubtitleMode::None);
  EXPECT_FALSE(item.Info.Subtitles.HasAddedFile());
}

}  // namespace
}  // namespace zephrion::test
