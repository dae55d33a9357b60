/*
 * Checks how a profile's settings reach a conversion: ApplyProfile puts the default choices into a
 * list item, a test may then edit the item as a user would, and BuildInputOptions and
 * BuildOutputOptions turn it into engine options. The size estimate, the rule for accepted inputs
 * and the offered file extensions are checked beside that path. An item points into its profile
 * and does not own it, so the tests keep the profile alive while the item is in use. Build fixes
 * the random letters of the output name, which makes whole paths comparable.
 */
#include "model/JobBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

// Fills in current values and no lists of alternatives. Choices start out alike, so a test that
// must tell two apart changes one afterwards.
std::unique_ptr<TVideoCodc> VideoChoice(const std::string& name, const std::string& codec) {
  auto choice = std::make_unique<TVideoCodc>();
  choice->Name = name;
  choice->Codec = codec;
  choice->FrameSize.Current = "640x480";
  choice->Bitrate.Current = "768K";
  choice->Aspect.Current = "4:3";
  choice->FrameRate.Current = "25";
  choice->Zoom.Current = "letterbox";
  return choice;
}

std::unique_ptr<TAudioCodc> AudioChoice(const std::string& name, const std::string& codec) {
  auto choice = std::make_unique<TAudioCodc>();
  choice->Name = name;
  choice->Codec = codec;
  choice->Bitrate.Current = "128K";
  choice->SampleRate.Current = "44100";
  choice->Channels.Current = "2";
  return choice;
}

// A profile with two video and two audio choices; the second of each is the default.
std::unique_ptr<TProfile> MakeProfile(const std::string& name = "AVI") {
  auto profile = std::make_unique<TProfile>();
  profile->Name = name;
  profile->DefaultExt = "avi";
  profile->VideoChoices.push_back(VideoChoice("first", "mpeg4"));
  profile->VideoChoices.push_back(VideoChoice("second", "libxvid"));
  // The second choice differs from the first, 320x240 and 500K against 640x480 and 768K, so a
  // wrong pick shows in the item's fields.
  profile->VideoChoices[1]->FrameSize.Current = "320x240";
  profile->VideoChoices[1]->Bitrate.Current = "500K";
  profile->AudioChoices.push_back(AudioChoice("mp3", "libmp3lame"));
  profile->AudioChoices.push_back(AudioChoice("ac3", "ac3"));
  profile->AudioChoices[1]->Bitrate.Current = "384K";
  profile->DefaultVideo = "second";
  profile->DefaultAudio = "ac3";
  profile->Metadata = std::make_unique<TMetadata>();
  return profile;
}

// What probing tells an item of its source picture: the typed size and pixel shape, and the size text.
void SetSource(TMediaInfo& item, int width, int height, TSampleAspect aspect = {}) {
  item.SourcePicture = {width, height};
  item.SourceAspect = aspect;
  item.SourceSize = std::to_string(width) + "x" + std::to_string(height);
}

// Answers each request for random letters with Q's, so the file name is known in advance. A file
// of that name in /out would make the builder draw the same letters again until it gives up.
TOutputOptions Build(const TMediaInfo& item) {
  return BuildOutputOptions(item, "/out", [](int count) { return std::string(count, 'Q'); });
}

TEST(ApplyProfile, TakesTheDefaultChoicesExtensionAndMetadata) {
  auto profile = MakeProfile();
  TMediaInfo item;
  EXPECT_EQ(item.Volume, 0);
  ApplyProfile(item, profile.get());
  EXPECT_EQ(item.Profile, profile.get());
  // Compares addresses, not contents: the item refers to the profile's own choice. Later tests
  // rely on this when they rename a choice and expect the next build to see it without applying
  // the profile again.
  EXPECT_EQ(item.VideoChoice, profile->VideoChoices[1].get());
  EXPECT_EQ(item.VideoCodec, "libxvid");
  EXPECT_EQ(item.FrameSize, "320x240");
  EXPECT_EQ(item.VideoBitrate, "500K");
  EXPECT_EQ(item.Aspect, "4:3");
  EXPECT_EQ(item.FrameRate, "25");
  EXPECT_EQ(item.Zoom, "letterbox");
  EXPECT_EQ(item.AudioChoice, profile->AudioChoices[1].get());
  EXPECT_EQ(item.AudioCodec, "ac3");
  EXPECT_EQ(item.AudioBitrate, "384K");
  EXPECT_EQ(item.SampleRate, "44100");
  EXPECT_EQ(item.Channels, "2");
  // Applying an audio choice raises the volume from a new item's 0 to 100 percent.
  EXPECT_EQ(item.Volume, 100);
  EXPECT_EQ(item.OutputExt, "avi");
  EXPECT_EQ(item.Metadata, profile->Metadata.get());
}

TEST(ApplyProfile, ADefaultThatNamesNoChoiceKeepsThePreviousValues) {
  auto previous = MakeProfile();
  TMediaInfo item;
  ApplyProfile(item, previous.get());
  // Has no video choices at all and a default audio name that matches none, the two ways a lookup
  // can come up empty.
  auto audioOnly = std::make_unique<TProfile>();
  audioOnly->DefaultExt = "mp3";
  audioOnly->DefaultAudio = "missing";
  audioOnly->AudioChoices.push_back(AudioChoice("mp3", "libmp3lame"));
  ApplyProfile(item, audioOnly.get());
  EXPECT_EQ(item.VideoCodec, "libxvid") << "no video choices: the video fields stay";
  EXPECT_EQ(item.VideoChoice, previous->VideoChoices[1].get());
  EXPECT_EQ(item.AudioCodec, "ac3") << "the default audio names no choice";
  EXPECT_EQ(item.OutputExt, "mp3");
  // Extension and metadata follow the new profile even when no choice was found, so a profile
  // without metadata clears the pointer to the previous one's.
  EXPECT_EQ(item.Metadata, nullptr);

  TMediaInfo fresh;
  ApplyProfile(fresh, audioOnly.get());
  EXPECT_EQ(fresh.Volume, 0) << "no audio choice applied";
  EXPECT_EQ(fresh.VideoChoice, nullptr);
  EXPECT_EQ(fresh.VideoCodec, "");
}

TEST(EstimateOutputSize, UsesBitratesAndTheLengthToConvert) {
  auto profile = MakeProfile();
  TMediaInfo item;
  ApplyProfile(item, profile.get());  // 500K + 384K
  // Bitrates are cut to whole kilobytes per second and the time to whole seconds before
  // multiplying: 500 / 8 = 62 and 384 / 8 = 48, so 10.5 seconds give 110 * 10 * 1024 = 1126400
  // bytes. Rounding at the end would give another number.
  EXPECT_EQ(EstimateOutputSize(item, 10'500'000), (500 / 8 + 384 / 8) * 10 * 1024);
  EXPECT_EQ(EstimateOutputSize(item, -1), 0) << "unknown length";

  item.VideoBitrate = "default";
  item.AudioBitrate = "default";
  item.VideoChoice = profile->VideoChoices[0].get();  // another choice picked after "default"
  // The first video choice's 768K and the ac3 choice's 384K make 96 + 48 = 144 kilobytes a second,
  // for 8 seconds. The call also writes both bitrates back into the item, which the next two lines
  // check.
  EXPECT_EQ(EstimateOutputSize(item, 8'000'000), (768 / 8 + 384 / 8) * 8 * 1024);
  EXPECT_EQ(item.VideoBitrate, "768K") << "\"default\" is replaced in the item";
  EXPECT_EQ(item.AudioBitrate, "384K");

  item.VideoBitrate = "";
  item.AudioBitrate = "no number";
  // The two fallbacks differ: an empty video bitrate counts as 0, an audio text without a number
  // as 192K, which is 24 kilobytes a second.
  EXPECT_EQ(EstimateOutputSize(item, 8'000'000), (0 + 192 / 8) * 8 * 1024);

  item.Clip = std::make_unique<TDurationEft>();
  item.Clip->Enabled = true;
  // 3.9 seconds count as 3, and they are used in place of the 100 seconds passed in.
  item.Clip->Duration = 3'900'000;
  EXPECT_EQ(EstimateOutputSize(item, 100'000'000), 24 * 3 * 1024) << "an applied clip's length";
  item.Clip->Enabled = false;
  EXPECT_EQ(EstimateOutputSize(item, 100'000'000), 0);
}

TEST(AcceptedInput, FormatAndVideoCodecArePlainSubstringTests) {
  struct TCase {
    const char* Format;
    const char* Codec;
    bool FormatTaken;
    bool CodecTaken;
  };
  // The probed name is looked for inside the accepted text, not the other way round: "msmpeg4v3"
  // contains "mpeg4" and is still refused. An empty name is refused too, although a plain
  // substring search finds it in any text. Format and codec are judged separately, so one can pass
  // while the other fails.
  const TCase cases[] = {
      {"avi", "mpeg4", true, true},
      {"mov,mp4,m4a,3gp,3g2,mj2", "h264", true, true},
      {"mpeg", "mpeg2video", true, true},  // inside "mpegts"
      {"matroska,webm", "h264", false, true},
      {"avi", "hevc", true, false},
      {"asf", "wmv2", true, true},
      {"asf", "msmpeg4v3", true, false},
      {"flv", "flv1", false, false},
      {"", "h264", false, true},
      {"avi", "", true, false},
  };
  for (const TCase& c : cases) {
    const TInputCheck check = CheckAcceptedInput(c.Format, c.Codec);
    EXPECT_EQ(check.FormatTaken, c.FormatTaken) << c.Format << " " << c.Codec;
    EXPECT_EQ(check.VideoCodecTaken, c.CodecTaken) << c.Format << " " << c.Codec;
  }
}

// The extensions offered for adding files: those of the accepted containers, each once and in lower case;
// every decodable input adds the other containers, sound and pictures.
TEST(AcceptedInputExtensions, TheRulesContainersThenEveryDecodableKind) {
  const std::vector<std::string> accepted = AcceptedInputExtensions(false);
  const std::vector<std::string> any = AcceptedInputExtensions(true);
  struct TCase {
    const char* Extension;
    bool Accepted;
  };
  const TCase cases[] = {{"avi", true},   {"wmv", true},  {"mp4", true},   {"m4v", true},  {"mov", true},
                         {"ts", true},    {"m2ts", true}, {"mpg", true},   {"vob", true},  {"mkv", false},
                         {"webm", false}, {"ogv", false}, {"opus", false}, {"mp3", false}, {"png", false}};
  for (const TCase& c : cases) {
    // Counting, unlike a plain search, also fails when an extension is listed twice.
    EXPECT_EQ(std::count(accepted.begin(), accepted.end(), c.Extension), c.Accepted ? 1 : 0) << c.Extension;
    EXPECT_EQ(std::count(any.begin(), any.end(), c.Extension), 1) << c.Extension;
  }
  // Must come before the comparison below, which reads as many entries from the longer list as the
  // shorter one holds. Together they show that the accepted extensions come first and in the same
  // order.
  ASSERT_LT(accepted.size(), any.size());
  EXPECT_TRUE(std::equal(accepted.begin(), accepted.end(), any.begin()));
  // Goes through the whole list, since the table names just some of its extensions.
  for (const std::string& extension : any) {
    EXPECT_EQ(std::count(any.begin(), any.end(), extension), 1) << extension;
    EXPECT_TRUE(std::none_of(extension.begin(), extension.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
  }
}

TEST(BuildInputOptions, FileFormatAndAppliedClipStart) {
  TMediaInfo item;
  const TSourceFacts source{"/media/in.avi", "", 5'000'000};
  TInputOptions options = BuildInputOptions(item, source);
  EXPECT_EQ(options.FileName, "/media/in.avi");
  EXPECT_EQ(options.FileFormat, "");
  EXPECT_EQ(options.StartTime, kNoTimestamp);
  EXPECT_EQ(options.ProgramId, -1);

  item.Clip = std::make_unique<TDurationEft>();
  item.Clip->StartTime = 1'500'000;
  EXPECT_EQ(BuildInputOptions(item, source).StartTime, kNoTimestamp) << "a clip not applied";
  item.Clip->Enabled = true;
  // The clip's start is taken over unchanged, in microseconds; the 5'000'000 among the source
  // facts is not added to it.
  EXPECT_EQ(BuildInputOptions(item, source).StartTime, 1'500'000);
}

// Gives each test a fresh item with the default choices of MakeProfile applied. Profile is
// declared before Item, so it is built first and destroyed last, and the item's pointers into it
// stay valid.
class BuildOutputOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Item.FileName = "clip.avi";
    // The odd width brings out where sizes and crop amounts are rounded to even numbers.
    SetSource(Item, 641, 480);
    ApplyProfile(Item, Profile.get());
  }
  std::unique_ptr<TProfile> Profile = MakeProfile();
  TMediaInfo Item;
};

TEST_F(BuildOutputOptionsTest, MainValuesInOrder) {
  const TOutputOptions options = Build(Item);
  EXPECT_EQ(options.FileExt, ".avi");
  // The source's extension stays inside the name, so clip.avi and clip.mov give different outputs.
  // The new extension follows the four letters.
  EXPECT_EQ(options.FileName, "/out/clip.avi_(new)_QQQQ.avi");
  EXPECT_EQ(options.AudioChannels, 2);
  EXPECT_EQ(options.AudioSampleRate, 44100);
  // 256 stands for unchanged volume, so the item's 100 percent becomes 100 * 256 / 100.
  EXPECT_EQ(options.AudioVolume, 256);
  EXPECT_EQ(options.FrameSize, "320x240");
  EXPECT_EQ(options.AspectRatio, "4:3");
  EXPECT_EQ(options.FrameRate, "25");
  // K is 1000 here, whereas EstimateOutputSize multiplies by 1024.
  EXPECT_EQ(options.VideoBitrate, 500000);
  EXPECT_EQ(options.AudioBitrate, 384000);
  EXPECT_EQ(options.VideoCodec, "libxvid");
  EXPECT_EQ(options.AudioCodec, "ac3");
  EXPECT_TRUE(options.VideoInputHook);
  EXPECT_TRUE(options.VideoOutputHook);
  EXPECT_FALSE(options.AudioHook);
  EXPECT_FALSE(options.VideoDisable);
  EXPECT_EQ(options.Target, 0);
  EXPECT_EQ(options.TargetNorm, 0);
  // Set even while TargetNorm is 0. In the special cases below, 1 goes with PAL and 2 with NTSC.
  EXPECT_EQ(options.TargetDefaultNorm, 1);
  EXPECT_EQ(options.RecordingTime, kNoTimestamp);
  // -1 tells that no crop is set; a crop of nothing on one side gives 0, as the crop tests show.
  EXPECT_EQ(options.CropTop, -1);
  EXPECT_EQ(options.VideoPreset, "");
  EXPECT_EQ(options.VideoTag, "");
}

TEST_F(BuildOutputOptionsTest, NumbersFromTextWithTheirFallbacks) {
  struct TCase {
    int Volume;
    const char* Channels;
    const char* SampleRate;
    const char* VideoBitrate;
    const char* AudioBitrate;
    int ExpectedVolume, ExpectedChannels, ExpectedRate, ExpectedVideo, ExpectedAudio;
  };
  // A text that does not parse as a whole gives the fallback: 2 channels, 22050 Hz, 200000 for
  // video and 64000 for audio. A bitrate must be a whole number followed by K, so "768" and "1.5K"
  // both fall back, while the doubled K of "2000KK" is let through. A volume of 0 is a real value
  // and stays 0.
  const TCase cases[] = {
      {150, "1", "48000", "768K", "96K", 384, 1, 48000, 768000, 96000},
      {0, "", "", "768", "", 0, 2, 22050, 200000, 64000},
      {50, "two", "44.1k", "1.5K", "k128", 128, 2, 22050, 200000, 64000},
      {300, "6", "32000", "2000KK", "320K", 768, 6, 32000, 2000000, 320000},
  };
  for (const TCase& c : cases) {
    Item.Volume = c.Volume;
    Item.Channels = c.Channels;
    Item.SampleRate = c.SampleRate;
    Item.VideoBitrate = c.VideoBitrate;
    Item.AudioBitrate = c.AudioBitrate;
    const TOutputOptions options = Build(Item);
    SCOPED_TRACE(c.VideoBitrate);
    EXPECT_EQ(options.AudioVolume, c.ExpectedVolume);
    EXPECT_EQ(options.AudioChannels, c.ExpectedChannels);
    EXPECT_EQ(options.AudioSampleRate, c.ExpectedRate);
    EXPECT_EQ(options.VideoBitrate, c.ExpectedVideo);
    EXPECT_EQ(options.AudioBitrate, c.ExpectedAudio);
  }
  Item.VideoBitrate = "default";
  Item.AudioBitrate = "default";
  // The item is passed as const here, so "default" is resolved for the options alone, unlike in
  // EstimateOutputSize, which stores the result.
  EXPECT_EQ(Build(Item).VideoBitrate, 500000) << "\"default\" is the choice's bitrate";
  EXPECT_EQ(Build(Item).AudioBitrate, 384000);
}

// For aspect and frame rate "ignore_me" leaves the option empty. The frame size is still filled
// in, from the probed source picture.
TEST_F(BuildOutputOptionsTest, IgnoreMeSetsNothingAndSizeFallsBackToTheSource) {
  Item.FrameSize = "ignore_me";
  Item.Aspect = "ignore_me";
  Item.FrameRate = "ignore_me";
  TOutputOptions options = Build(Item);
  EXPECT_EQ(options.FrameSize, "640x480") << "an odd source size is rounded down to one 4:2:0 codecs take";
  EXPECT_EQ(options.AspectRatio, "");
  EXPECT_EQ(options.FrameRate, "");
  EXPECT_EQ(options.VideoFilters, "");
  Item.Aspect = "";
  EXPECT_EQ(Build(Item).AspectRatio, "");
  SetSource(Item, 720, 405);
  // The height is rounded down like the width, 405 to 404.
  EXPECT_EQ(Build(Item).FrameSize, "720x404");
}

TEST_F(BuildOutputOptionsTest, SpecialCasesByCodecProfileNameAndExtension) {
  struct TCase {
    const char* ProfileName;
    const char* VideoCodec;
    const char* Ext;
    const char* ChoiceName;
    const char* FrameRate;
    const char* Preset;
    const char* Tag;
    const char* ExpectedVideoCodec;
    const char* ExpectedAudioCodec;
    int Target, Norm, DefaultNorm;
  };
  // Target is 1 for vcd, 2 for svcd and 3 for dvd, and the norm follows the choice's name when the
  // extension is one of the disc or MPEG kinds: the mkv row has an NTSC choice and still gets 0.
  // The default norm stays 1 unless the choice is NTSC. The rv20 row loses its frame rate and
  // audio codec, and the flv and swf rows lose the video codec, though the swf row keeps the
  // preset that libx264 brought.
  const TCase cases[] = {
      {"MP4", "libx264", "mp4", "H.264", "25", "libx264-default", "", "libx264", "ac3", 0, 0, 1},  // rate kept
      {"DivX", "libx264", "avi", "x", "25", "libx264-default", "", "libx264", "ac3", 0, 0, 1},     // first match wins
      {"DivX", "mpeg4", "avi", "x", "25", "", "DIVX", "mpeg4", "ac3", 0, 0, 1},
      {"MPEG-2", "mpeg2video", "mpg", "x", "25", "", "", "mpeg2video", "ac3", 0, 1, 1},
      {"MPEG-1", "mpeg1video", "mpg", "NTSC", "25", "", "", "mpeg1video", "ac3", 0, 2, 2},  // the norm chain wins
      {"Real", "rv20", "rm", "x", "", "", "", "rv20", "", 0, 0, 1},
      {"DVD", "mpeg2video", "vcd", "NTSC", "25", "", "", "mpeg2video", "ac3", 1, 2, 2},
      {"DVD", "mpeg2video", "svcd", "PAL", "25", "", "", "mpeg2video", "ac3", 2, 1, 1},
      {"DVD", "mpeg2video", "dvd", "NTSC", "25", "", "", "mpeg2video", "ac3", 3, 2, 2},
      {"DVD", "mpeg2video", "vob", "PAL", "25", "", "", "mpeg2video", "ac3", 0, 1, 1},
      {"DVD", "mpeg2video", "mpg", "Other", "25", "", "", "mpeg2video", "ac3", 0, 0, 1},
      {"DVD", "mpeg2video", "dv", "NTSC", "25", "", "", "mpeg2video", "ac3", 0, 2, 2},  // ".dv" occurs in ".dvd"
      {"FLV", "flv", "flv", "x", "25", "", "", "", "ac3", 0, 0, 1},
      {"FLV", "libx264", "swf", "x", "25", "libx264-default", "", "", "ac3", 0, 0, 1},
      {"MKV", "libx265", "mkv", "NTSC", "25", "", "", "libx265", "ac3", 0, 0, 1},
  };
  // Changes the item and the profile it points to in place. Applying the profile again would reset
  // the codec and extension of the row. The name of the second choice counts because that is the
  // one the item holds.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.ProfileName) + " " + c.VideoCodec + " ." + c.Ext);
    Profile->Name = c.ProfileName;
    Item.VideoCodec = c.VideoCodec;
    Item.OutputExt = c.Ext;
    Profile->VideoChoices[1]->Name = c.ChoiceName;
    const TOutputOptions options = Build(Item);
    EXPECT_EQ(options.FrameRate, c.FrameRate);
    EXPECT_EQ(options.VideoPreset, c.Preset);
    EXPECT_EQ(options.VideoTag, c.Tag);
    EXPECT_EQ(options.VideoCodec, c.ExpectedVideoCodec);
    EXPECT_EQ(options.AudioCodec, c.ExpectedAudioCodec);
    EXPECT_EQ(options.Target, c.Target);
    EXPECT_EQ(options.TargetNorm, c.Norm);
    EXPECT_EQ(options.TargetDefaultNorm, c.DefaultNorm);
  }
}

TEST_F(BuildOutputOptionsTest, ProfileWithoutVideoChoicesMakesAnAudioFile) {
  auto audioOnly = std::make_unique<TProfile>();
  audioOnly->DefaultExt = "mp3";
  audioOnly->DefaultAudio = "mp3";
  audioOnly->AudioChoices.push_back(AudioChoice("mp3", "libmp3lame"));
  // This item has no source picture, and its options can still be built because nothing is
  // cropped.
  TMediaInfo item;
  item.FileName = "song.avi";
  ApplyProfile(item, audioOnly.get());
  const TOutputOptions options = Build(item);
  EXPECT_TRUE(options.VideoDisable);
  EXPECT_EQ(options.AudioCodec, "libmp3lame");
  // The fixture's item, whose profile has video choices, is the counterpart that keeps its video.
  EXPECT_FALSE(Build(Item).VideoDisable);
}

TEST_F(BuildOutputOptionsTest, AppliedClipSetsTheRecordingTime) {
  Item.Clip = std::make_unique<TDurationEft>();
  Item.Clip->StartTime = 2'000'000;
  Item.Clip->Duration = 3'000'000;
  // A clip that is present but not enabled sets no limit. Its start does not appear here, since
  // BuildInputOptions passes that on.
  EXPECT_EQ(Build(Item).RecordingTime, kNoTimestamp);
  Item.Clip->Enabled = true;
  EXPECT_EQ(Build(Item).RecordingTime, 3'000'000);
}

TEST_F(BuildOutputOptionsTest, CropAmountsAreTruncatedAndEven) {
  Item.FrameSize = "ignore_me";  // the source's odd width, 641x480
  // A new crop takes effect without being enabled, unlike a new clip. Its fields are percentages
  // of the source's width or height, cut to a whole number and then down to an even one.
  Item.Crop = std::make_unique<TCropEft>();
  Item.Crop->Left = 10;    // 64.1 -> 64
  Item.Crop->Right = 0.5;  // 3.205 -> 3 -> 2
  Item.Crop->Top = 12.4;   // 59.52 -> 59 -> 58
  Item.Crop->Bottom = 0;
  TOutputOptions options = Build(Item);
  EXPECT_EQ(options.CropLeft, 64);
  EXPECT_EQ(options.CropRight, 2);
  EXPECT_EQ(options.CropTop, 58);
  EXPECT_EQ(options.CropBottom, 0);

  // A source whose size probing did not learn cannot be cut (whatever its size text says).
  Item.SourcePicture = {};
  EXPECT_THROW(Build(Item), std::invalid_argument);
}

// The engine crops the decoded source before scaling it, so the amounts are the source's whatever the
// output size: 50 % off the top of 1280x720 is 360 source lines, also when the output is 640x360.
TEST_F(BuildOutputOptionsTest, CropAmountsComeFromTheSourceSize) {
  SetSource(Item, 1280, 720);
  // Stretching adds no cut of its own, so the amounts below come from the crop alone. The zoom
  // "crop" would mix in the lines it removes to fit the frame.
  Item.Zoom = "stretch";
  Item.Crop = std::make_unique<TCropEft>();
  Item.Crop->Top = 50;
  Item.Crop->Left = 25;
  for (const char* frameSize : {"640x360", "1280x720", "ignore_me"}) {
    Item.FrameSize = frameSize;
    const TOutputOptions options = Build(Item);
    EXPECT_EQ(options.CropTop, 360) << frameSize;
    EXPECT_EQ(options.CropLeft, 320) << frameSize;
    EXPECT_EQ(options.CropBottom, 0) << frameSize;
  }
}

// A 4:3 source into a 16:9 frame under each zoom choice; the output's pixels are square unless the item
// asks for a display aspect.
TEST_F(BuildOutputOptionsTest, ZoomFitsTheSourceIntoTheFrame) {
  struct TCase {
    const char* Zoom;
    const char* Aspect;
    const char* FrameSize;
    const char* AspectRatio;
    const char* Filters;
    int CropLeft, CropTop;
  };
  // The 640x480 source fitted into 640x360 is 360 * 4 / 3 = 480 wide, which leaves 160 columns, 80
  // on each side. The zoom "crop" keeps the full width and 640 * 9 / 16 = 360 lines, so 60 go at
  // the top. With bars, FrameSize and AspectRatio describe the picture inside them, and the pad
  // filter makes the full frame. setsar then states the pixel shape of that frame.
  const TCase cases[] = {
      {"stretch", "ignore_me", "640x360", "16:9", "", -1, -1},
      {"letterbox", "ignore_me", "480x360", "4:3", "pad=640:360:80:0:black,setsar=1/1", -1, -1},
      {"crop", "ignore_me", "640x360", "16:9", "", 0, 60},
      // DVD-like: a 720x576 frame shown at 16:9 (pixels 64:45); the 4:3 picture takes 3/4 of its width.
      {"letterbox", "16:9", "540x576", "4:3", "pad=720:576:90:0:black,setsar=64/45", -1, -1},
      {"stretch", "16:9", "720x576", "16:9", "", -1, -1},
  };
  SetSource(Item, 640, 480);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Zoom) + " " + c.Aspect);
    Item.Zoom = c.Zoom;
    Item.Aspect = c.Aspect;
    // The frame asked for depends on the row's aspect; the row's own FrameSize is the result
    // expected, which is narrower when bars are added.
    Item.FrameSize = std::string(c.Aspect) == "16:9" ? "720x576" : "640x360";
    const TOutputOptions options = Build(Item);
    EXPECT_EQ(options.FrameSize, c.FrameSize);
    EXPECT_EQ(options.AspectRatio, c.AspectRatio);
    EXPECT_EQ(options.VideoFilters, c.Filters);
    EXPECT_EQ(options.CropLeft, c.CropLeft);
    EXPECT_EQ(options.CropTop, c.CropTop);
  }

  // A disc frame without an asked aspect has the disc's own: 16:9 for DVD, 4:3 for VCD.
  Item.Zoom = "letterbox";
  Item.Aspect = "ignore_me";
  Item.FrameSize = "720x576";
  Item.OutputExt = "dvd";
  TOutputOptions disc = Build(Item);
  // This is the shape of the picture between the bars. The whole frame is 16:9: 720 pixels of
  // shape 64:45 show as 1024 by 576.
  EXPECT_EQ(disc.AspectRatio, "4:3");
  EXPECT_EQ(disc.VideoFilters, "pad=720:576:90:0:black,setsar=64/45");
  Item.FrameSize = "352x288";
  Item.OutputExt = "vcd";
  disc = Build(Item);
  EXPECT_EQ(disc.AspectRatio, "4:3");
  // The 4:3 source fills the 4:3 frame exactly. Counting the pixels as square would make 352x288
  // an 11:9 frame and call for bars.
  EXPECT_EQ(disc.VideoFilters, "");
  // Back to an ordinary file, because the vcd extension would give the next frames a 4:3 shape as
  // well.
  Item.OutputExt = "avi";

  // A source of the frame's own shape needs neither pad nor cut; "ignore_me" keeps the source untouched.
  Item.Zoom = "letterbox";
  Item.Aspect = "ignore_me";
  SetSource(Item, 1280, 720);
  Item.FrameSize = "640x360";
  EXPECT_EQ(Build(Item).VideoFilters, "");
  SetSource(Item, 640, 480);
  Item.FrameSize = "641x361";  // odd: the encoder refuses it or takes it, the pad filter cannot
  EXPECT_EQ(Build(Item).VideoFilters, "");
  Item.FrameSize = "ignore_me";
  EXPECT_EQ(Build(Item).AspectRatio, "");

  // The source's pixel aspect counts: 352x288 with 12:11 pixels shows at 4:3 (384x288).
  SetSource(Item, 352, 288, {12, 11});
  Item.FrameSize = "640x360";
  // With square pixels the same source would be 11:9 and come out as 440x360.
  EXPECT_EQ(Build(Item).FrameSize, "480x360");
}

// At the original size a crop gives the kept size, shown in the kept part's shape (a non-square source keeps
// its pixels); an aspect the profile asks for wins; with a fixed size the zoom fits the kept part.
TEST_F(BuildOutputOptionsTest, CropAtTheOriginalSizeGivesTheKeptPicture) {
  struct TCase {
    const char* Name;
    int Width, Height;
    TSampleAspect Pixels;
    const char* FrameSize;
    const char* Aspect;
    const char* Zoom;
    const char* ExpectedSize;
    const char* ExpectedAspect;
    const char* Filters;
  };
  // The non-square row loses 72 columns on each side and 57.6, cut to 56, lines at top and bottom,
  // which leaves 576x464. Shown with 16:11 pixels that is 576 * 16 : 464 * 11, or 576:319.
  // Letterboxed to 640 wide it needs 640 * 319 / 576 = 354 lines, and the remaining 6 are split so
  // that the offset stays even.
  const TCase cases[] = {
      {"16:9 square", 1280, 720, {}, "ignore_me", "ignore_me", "stretch", "1024x576", "16:9", ""},
      {"20:11 non-square", 720, 576, {16, 11}, "ignore_me", "ignore_me", "stretch", "576x464", "576:319", ""},
      {"an asked aspect", 720, 576, {16, 11}, "ignore_me", "16:9", "stretch", "576x464", "16:9", ""},
      {"a fixed size stretches", 1280, 720, {}, "640x360", "ignore_me", "stretch", "640x360", "16:9", ""},
      // 576x464 with 16:11 pixels is a little wider than 16:9: bars of 2 and 4 rows (even for 4:2:0).
      {"a fixed size letterboxes",
       720,
       576,
       {16, 11},
       "640x360",
       "ignore_me",
       "letterbox",
       "640x354",
       "320:177",
       "pad=640:360:0:2:black,setsar=1/1"},
  };
  Item.Crop = std::make_unique<TCropEft>(TCropEft{true, 10, 10, 10, 10});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetSource(Item, c.Width, c.Height, c.Pixels);
    Item.FrameSize = c.FrameSize;
    Item.Aspect = c.Aspect;
    Item.Zoom = c.Zoom;
    const TOutputOptions options = Build(Item);
    EXPECT_EQ(options.FrameSize, c.ExpectedSize);
    EXPECT_EQ(options.AspectRatio, c.ExpectedAspect);
    EXPECT_EQ(options.VideoFilters, c.Filters);
    // Integer division repeats the builder's rounding: 576 / 10 = 57, then 57 / 2 * 2 = 56. The
    // expected amounts are the same whatever the frame size or zoom of the row.
    EXPECT_EQ(options.CropLeft, c.Width / 10 / 2 * 2);
    EXPECT_EQ(options.CropTop, c.Height / 10 / 2 * 2);
  }
}

TEST_F(BuildOutputOptionsTest, GeneratedNameNeverReplacesAnExistingFile) {
  TScratchFolder folder;
  // Drops the slash at the end of the prefix, since the builder puts its own between folder and
  // name.
  const std::string outputDir = folder.Prefix().substr(0, folder.Prefix().size() - 1);
  folder.Write("clip.avi_(new)_AAAA.avi", "earlier result");
  // A link to nowhere still occupies its name, but a check that follows links reports that nothing
  // exists there. The builder has to look at the link itself to pass over it.
  std::filesystem::create_symlink("/nonexistent", folder.Prefix() + "clip.avi_(new)_BBBB.avi");
  const char* letters[] = {"AAAA", "BBBB", "CCCC"};
  int drawn = 0;
  // The first two draws hit the file and the link, so the third is the first free name.
  const TOutputOptions options = BuildOutputOptions(Item, outputDir, [&](int count) {
    EXPECT_EQ(count, 4);
    return std::string(letters[drawn++]);
  });
  EXPECT_EQ(options.FileName, outputDir + "/clip.avi_(new)_CCCC.avi");
  EXPECT_EQ(drawn, 3);

  // Uses the built-in source of letters, so just the length and the fixed parts around the four
  // letters can be checked.
  const TOutputOptions random = BuildOutputOptions(Item, outputDir);
  const std::string prefix = outputDir + "/clip.avi_(new)_";
  ASSERT_EQ(random.FileName.size(), prefix.size() + 4 + 4);
  EXPECT_EQ(random.FileName.substr(0, prefix.size()), prefix);
  EXPECT_EQ(random.FileName.substr(prefix.size() + 4), ".avi");

  // The same taken letters come back on each draw, so a loop without a limit would not end.
  EXPECT_THROW(BuildOutputOptions(Item, outputDir, [](int) { return std::string("AAAA"); }), std::runtime_error)
      << "gives up instead of looping for ever";
}

// A source name near the file system's limit gets an output name of the same shape that still fits: the
// name part is shortened, counted in bytes of UTF-8 and never cut inside a character.
TEST_F(BuildOutputOptionsTest, LongSourceNamesAreShortenedToFit) {
  TScratchFolder folder;
  const std::string outputDir = folder.Prefix().substr(0, folder.Prefix().size() - 1);
  // 1 + 82 * 3 = 247 bytes, or 251 with the extension, so the source name itself is legal. The
  // tail takes 15 of the 255 bytes allowed and leaves 240 for the name part. That would end inside
  // a character, and the last whole one ends at 238.
  std::string wide = "x";  // one byte, then three bytes each: the limit falls inside a character
  for (int i = 0; i < 82; ++i) wide += "视";
  for (const std::string& name : {std::string(240, 'a') + ".avi", wide + ".avi"}) {
    SCOPED_TRACE(name);
    Item.FileName = name;
    const TOutputOptions options = BuildOutputOptions(Item, outputDir, [](int) { return std::string("QQQQ"); });
    const std::string file = options.FileName.substr(outputDir.size() + 1);
    const std::string tail = "_(new)_QQQQ.avi";
    EXPECT_LE(file.size(), 255u);
    // Guards against cutting far too much, and stops the test before the tail is taken from a name
    // too short to hold it.
    ASSERT_GT(file.size(), tail.size() + 200) << "only what does not fit is cut";
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
    const std::string kept = file.substr(0, file.size() - tail.size());
    // What is kept must be the beginning of the source name, with nothing put in to mark the cut.
    EXPECT_EQ(name.substr(0, kept.size()), kept);
    if (name == wide + ".avi") {
      // One byte for the x and three for each whole character leave a remainder of 1; a split
      // character would leave another.
      EXPECT_EQ(kept.size() % 3, 1u) << "a character was cut";
    }
    // Creating the file lets the real file system confirm that the name fits, beyond the count of
    // bytes above.
    WriteFileBytes(options.FileName, "fits");
    EXPECT_TRUE(std::filesystem::exists(options.FileName));
  }
}

}  // namespace
}  // namespace zephrion::test
