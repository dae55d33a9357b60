// The texts the batch layer hands up to a front end, as records: what happened (a kind) and its variable
// parts (a file name, the library's failure text). Each front end renders them: the command line with the
// system's own wording below, in Chinese or English, the desktop window through its translations of the
// Chinese wording.
#pragma once

#include <string>
#include <string_view>

namespace zephrion {

enum class TBatchTextKind {
  Blank,          // an empty log line that sets a failure off from the lines around it
  NotSupported,   // FileName opened but is not an input the converter takes
  Unreadable,     // Detail: why the decoder could not open the file
  DecodeFailed,   // Detail: why the first picture did not decode
  BitmapFailed,   // Detail: why the decoded picture could not be copied out
  OpenFailed,     // Detail: why the encoder could not add the item's task
  CannotConvert,  // Detail: why the item's job could not be built or its output set
  AudioOnly,      // FileName has no video: a video profile converts its audio alone
  Busy,           // a batch still runs: no other may start
  NoAudio,        // FileName has no audio, the profile (Detail: its name) makes an audio file
  // Why a file was not taken, after NotSupported: the parts of the accepted-input rule it fails (Detail:
  // their wordings, joined) ...
  RefusedParts,
  RefusedContainer,  // Detail: the container's name
  RefusedCodec,      // Detail: the video codec's name
  RefusedNoVideo,    // the file has no video stream
  AnyInputHint,      // ... and how to take it all the same
  NothingDecodes,    // every decodable file was asked for, but neither the picture nor the sound decodes
  OneAudioTrack,     // every audio track of FileName was asked for; the output (Detail: its extension) holds one
  BlackBarsFound,    // the black bars of FileName were found: Detail is the picture kept ("640x360 (0,60)")
  NoBlackBars,       // FileName shows no black bars: its crop stays as it was
  // The item's subtitle choice cannot be met (FileName: the item's file):
  SubtitleTrackMissing,      // Detail: the track number asked for (from 1); the file has no such track
  SubtitlesNotCarried,       // Detail: the output's extension; that container takes no subtitle stream
  SubtitleBitmapNotCarried,  // Detail: the output's extension; it takes text subtitles only
  SubtitleBurnUnavailable,   // the libraries have no subtitle filter to burn text with
  SubtitleFileUnreadable,    // FileName: an added subtitle file; Detail: why it cannot be read
  SubtitleFileDropped,       // a restored item's added subtitle file (Detail) cannot be read any more
};

struct TBatchText {
  TBatchTextKind Kind = TBatchTextKind::Blank;
  std::string FileName;  // "%1"
  std::string Detail;    // "%2", unless Reason is set
  // A reason worded on its own: "%2" is then the wording of {Reason, FileName, Detail}.
  TBatchTextKind Reason = TBatchTextKind::Blank;
};

// The languages of the system's own wording: Chinese, the source, and English.
enum class TTextLanguage { Chinese, English };

// The language for a locale name such as "en_US.UTF-8", chosen as the window chooses its language (the
// only translation it ships is English): English for an English locale, Chinese for every other.
TTextLanguage TextLanguageOfLocale(std::string_view localeName);
// The locale the environment asks messages in: LC_ALL, else LC_MESSAGES, else LANG (the first one set).
std::string MessageLocale();

// The system's wording of a kind: "%1" stands for the file name, "%2" for the detail.
const char* BatchTextFormat(TBatchTextKind kind, TTextLanguage language = TTextLanguage::Chinese);

// Format with "%1" and "%2" filled in from the record, in one pass (a name or detail that itself holds
// "%1" or "%2" is kept as it is).
std::string FillBatchText(std::string_view format, const TBatchText& text);
std::string FillBatchText(std::string_view format, std::string_view fileName, std::string_view detail);

// The record in the system's own wording, its reason included.
std::string BatchTextString(const TBatchText& text, TTextLanguage language = TTextLanguage::Chinese);

}  // namespace zephrion
