// Generated test media: short synthetic clips written with the libraries' own sources (lavfi test patterns
// and tones) and the real encoders and muxers, cached in the build folder and made again when missing.
#pragma once

#include <string>
#include <vector>

#include "tests/support/ClipTimeline.h"

namespace zephrion::test {

// The clips every suite meets. Video: 320x240, 25 fps, 2 s of "testsrc2"; audio: 44100 Hz stereo sine.
enum class TTestClip {
  AviMpeg4Mp3,    // .avi  mpeg4 + libmp3lame
  Mp4H264Aac,     // .mp4  libx264 + aac
  TsMpeg2Mp2,     // .ts   mpeg2video + mp2
  AsfWmv2Wma,     // .wmv  wmv2 + wmav2
  MovH264Aac,     // .mov  libx264 + aac
  MkvH264Vorbis,  // .mkv  libx264 + libvorbis
  AudioMp3,       // .mp3  audio only
  AudioWav,       // .wav  pcm_s16le audio only
  StillPng,       // .png  one picture
  StillJpeg,      // .jpg  one picture
  MkvSubtitles,   // .mkv  libx264 + aac + one subtitle stream (ass)
  // Clips whose streams change in the middle, as damaged or edited files do (not in kAllTestClips), 3 s:
  AviAudioChange,  // .avi  mpeg4 + libmp3lame; the audio is 22050 Hz mono from 1 s to 2 s, else 44100 Hz stereo
  TsSizeChange,    // .ts   mpeg2video + mp2; the pictures are 480x360 from 1 s to 2 s, else 320x240
};

inline constexpr TTestClip kAllTestClips[] = {
    TTestClip::AviMpeg4Mp3, TTestClip::Mp4H264Aac,    TTestClip::TsMpeg2Mp2,   TTestClip::AsfWmv2Wma,
    TTestClip::MovH264Aac,  TTestClip::MkvH264Vorbis, TTestClip::AudioMp3,     TTestClip::AudioWav,
    TTestClip::StillPng,    TTestClip::StillJpeg,     TTestClip::MkvSubtitles,
};

// A later part of a clip whose pictures or audio differ from the clip's own: from From seconds on (until
// the next part), pictures of Width x Height and audio at SampleRate Hz with Channels channels; 0 keeps the
// clip's own value.
struct TClipPart {
  double From = 0;
  int Width = 0;
  int Height = 0;
  int SampleRate = 0;
  int Channels = 0;
};

// A clip of one's own; the file name is the cache key (same name, same file). A still-picture muxer
// ("image2": .png, .jpg ...) gets the first picture only; a subtitle stream carries ClipSubtitleEvents()
// (as boxes, ClipSubtitleBox, from a picture subtitle encoder).
struct TClipSpec {
  std::string FileName;       // e.g. "h264_720p_20s.mp4" or "sub/x.mp4" (folders are made); the extension
                              // picks the muxer unless Format is set
  std::string Format;         // muxer name, empty: guessed from FileName
  std::string VideoCodec;     // encoder name, empty: no video
  std::string AudioCodec;     // encoder name, empty: no audio
  std::string SubtitleCodec;  // encoder name, empty: no subtitles
  int Width = 320;
  int Height = 240;
  int SampleAspectNum = 1;  // the shape of the pixels the file states (16:11, 12:11, ...)
  int SampleAspectDen = 1;
  int FrameRateNum = 25;
  int FrameRateDen = 1;
  double Seconds = 2.0;
  int SampleRate = 44100;
  int Channels = 2;
  long long VideoBitRate = 0;  // 0: the encoder's default
  long long AudioBitRate = 0;
  int MaxBFrames = -1;                              // B-frames between reference pictures; -1: the encoder's default
  int KeyFrameInterval = 0;                         // pictures from one key picture to the next, exactly (no
                                                    // extra ones at scene changes); 0: the encoder's default
  std::string VideoPattern = "testsrc2";            // any lavfi video source: "testsrc2", "smptebars", "color=c=red"
  std::string AudioPattern = "sine=frequency=440";  // any lavfi audio source taking sample_rate and duration
  int Programs = 1;                                 // MPEG-TS only: the streams spread over this many programs
  TClipTimeline Timeline;                           // how the packets are stamped (default: from zero, no gaps)
  bool MarkPictures = false;                        // each picture carries its number (PictureMarks.h)
  bool FlashEachSecond = false;                     // the first picture of every second is white (over any
                                                    // pattern; "color=c=black" leaves the others black)
  // Parts in time order. Each starts encoders of its own whose packets continue the clip's streams, as a
  // broadcast does when its programme changes; the container must carry the codec headers in the stream
  // (MPEG-TS, AVI, FLV ...), and the encoders must not reorder pictures.
  std::vector<TClipPart> Parts;
};

// The timed text events of a clip's subtitle stream: kClipSubtitleEvents of them, event i ("Subtitle i+1")
// shown from (i + 1/4) to (i + 3/4) of its share of the clip, times in whole milliseconds.
inline constexpr int kClipSubtitleEvents = 3;
struct TClipSubtitleEvent {
  long long StartMs;
  long long EndMs;
  std::string Text;
};
std::vector<TClipSubtitleEvent> ClipSubtitleEvents(double seconds);

// A picture subtitle encoder ("dvdsub", "dvbsub", "xsub") draws each event as an opaque white box on a
// transparent bitmap, at this place in a Width x Height video (the middle half across, low in the picture).
struct TClipSubtitleBox {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
};
TClipSubtitleBox ClipSubtitleBox(int width, int height);

// A black H.264/AAC clip of Seconds whose first picture of every second is white, with silence but for a
// 40 ms tone of 1 kHz at the start of every second, BeepDelay seconds later: a clip that flashes and
// beeps together (BeepDelay 0), for measuring A/V sync from outside a player.
TClipSpec FlashBeepClip(const std::string& fileName, double seconds, double beepDelay = 0);

// The settings behind each fixed clip (file name included).
TClipSpec ClipSpec(TTestClip clip);

// The full path of the clip, generated first when it is not in the cache. Throws std::runtime_error with
// the library's text when generation fails.
std::string TestMediaPath(TTestClip clip);
std::string GenerateClip(const TClipSpec& spec);

// The cache folder ($ZEPHRION_TEST_MEDIA, else "test-media" below the current directory), with a trailing "/".
std::string TestMediaDir();

}  // namespace zephrion::test
