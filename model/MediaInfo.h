// What one list item knows: the source file, the chosen profile and codec choices, the values the user
// picked and the effects. The job builder turns it into the encoder's option records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/PictureGeometry.h"
#include "model/AudioTracks.h"
#include "model/Catalog.h"
#include "model/Effects.h"
#include "model/SubtitleChoice.h"

namespace zephrion {

class TMediaInfo {
 public:
  std::string ItemName;      // unique key of the item
  std::string FileName;      // source name without folder
  std::string FilePath;      // full source path
  std::string FileSizeText;  // "File Size:" value of the information text
  std::string FormatName;    // "Format Name:" value of the information text
  std::string InfoText;      // the decoder's whole information text
  std::string SourceSize;    // "640x480" as the information text shows it (display only)

  // The decoded source picture as probing found it (empty: no video, or not known) and its pixel shape.
  TPictureSize SourcePicture;
  TSampleAspect SourceAspect;
  std::vector<TSubtitleTrack> SubtitleTracks;  // the file's subtitle tracks as probing found them

  TProfile* Profile = nullptr;  // not owned
  std::string StartTimeText;
  std::string LengthText;  // HH:MM:SS, empty when unknown
  std::string OutputExt;   // without dot
  std::string VideoCodec;
  std::string FrameSize;
  std::string VideoBitrate;                          // "768K" or "default"; not used while RateControl is Quality
  TRateControl RateControl = TRateControl::Bitrate;  // Quality only with a codec that has a quality mode
  int VideoQuality = 0;                              // the value of the quality mode
  std::string Aspect;
  std::string FrameRate;
  std::string Zoom;
  std::string AudioCodec;
  std::string AudioBitrate;  // "128K" or "default"
  std::string SampleRate;
  std::string Channels;
  int Volume = 0;                     // percent; 0 until an audio choice was applied
  TAudioTracks AudioTracks;           // the source's audio tracks as probing found them
  TAudioTrackChoice AudioTrack;       // which of them are converted
  TVideoCodc* VideoChoice = nullptr;  // not owned
  TAudioCodc* AudioChoice = nullptr;  // not owned
  TMetadata* Metadata = nullptr;      // not owned
  bool StopRequested = false;
  bool Converting = false;
  std::unique_ptr<TDurationEft> Clip;
  std::unique_ptr<TCropEft> Crop;
  std::unique_ptr<TWarterMarkEft> Watermark;
  TSubtitleChoice Subtitles;  // none unless the user keeps or burns a track
};

}  // namespace zephrion
