/*
 * Turns a text record into a sentence in Chinese or English. BatchTextString drives it: it words
 * the record's reason first if there is one, picks the format for the kind and language, and fills
 * in the file name and detail. The language is a parameter throughout; MessageLocale and
 * TextLanguageOfLocale let a caller derive it from the environment. No state is kept between
 * calls.
 */
#include "batch/BatchText.h"

#include <cstdlib>

namespace zephrion {
namespace {

struct TWording {
  const char* Chinese;
  const char* English;  // the window's English translation of the Chinese wording
};

// The switch has no default, so a kind added without a case ends at the empty pair below and
// renders as an empty text. Both wordings of a kind must use the same placeholders, since the
// caller fills either one from the same record.
TWording Wording(TBatchTextKind kind) {
  switch (kind) {
    case TBatchTextKind::Blank:
      return {"", ""};
    case TBatchTextKind::NotSupported:
      return {"%1不是本产品所支持的输入视频格式,无法添加到列表.",
              "%1 is not an input video format this product supports and cannot be added to the list."};
    case TBatchTextKind::Unreadable:
      return {"%2", "%2"};
    case TBatchTextKind::DecodeFailed:
      return {"***解码出现错误: %2", "***Decoding error: %2"};
    case TBatchTextKind::BitmapFailed:
      return {"***添加到位图失败, 错误: %2", "***Could not copy the picture into a bitmap, error: %2"};
    case TBatchTextKind::OpenFailed:
      return {"***文件打开失败: %2", "***Could not open the file: %2"};
    case TBatchTextKind::CannotConvert:
      return {"***不能进行转换, 错误: %2", "***Cannot convert, error: %2"};
    case TBatchTextKind::AudioOnly:
      return {"%1 没有视频, 只转换其中的音频", "%1 has no video: only its audio is converted"};
    case TBatchTextKind::Busy:
      return {"转换中的任务尚未结束,请稍后再试", "Conversions are still running, please try again later"};
    case TBatchTextKind::NoAudio:
      return {"%1 没有可转换的音频: 配置 %2 生成的是音频文件",
              "%1 has no audio to convert: the profile %2 makes an audio file"};
    // The wordings of the container, codec and missing video kinds below are fragments without a
    // full stop, because their joined text becomes "%2" of this sentence.
    case TBatchTextKind::RefusedParts:
      return {"不支持的部分: %2.", "Not taken: %2."};
    case TBatchTextKind::RefusedContainer:
      return {"封装格式 %2", "container %2"};
    case TBatchTextKind::RefusedCodec:
      return {"视频编码 %2", "video codec %2"};
    case TBatchTextKind::RefusedNoVideo:
      return {"没有视频流", "no video stream"};
    case TBatchTextKind::AnyInputHint:
      return {"--any-input 可接受所有能解码的文件", "--any-input accepts every decodable file"};
    case TBatchTextKind::NothingDecodes:
      return {"其图像和声音都无法解码.", "Neither its picture nor its sound decodes."};
    case TBatchTextKind::OneAudioTrack:
      return {"%1: %2 格式只能容纳一条音轨, 只转换所选的音轨",
              "%1: the %2 format holds one audio track: only the chosen track is converted"};
    case TBatchTextKind::BlackBarsFound:
      return {"%1: 找到黑边, 裁剪后保留 %2", "%1: black bars found, the crop keeps %2"};
    case TBatchTextKind::NoBlackBars:
      return {"%1: 没有找到黑边, 裁剪保持不变", "%1: no black bars found, the crop is unchanged"};
    case TBatchTextKind::SubtitleTrackMissing:
      return {"%1 没有第 %2 条字幕", "%1 has no subtitle track %2"};
    case TBatchTextKind::SubtitlesNotCarried:
      return {"%2 格式不能保存字幕: 请选择 MKV、MP4、MOV 或 WebM, 或把字幕烧入画面",
              "The %2 format cannot hold subtitles: choose MKV, MP4, MOV or WebM, or burn the subtitles into the "
              "picture"};
    case TBatchTextKind::SubtitleBitmapNotCarried:
      return {"%1 的图形字幕不能保存到 %2 格式 (只能保存文本字幕): 请把字幕烧入画面, 或选择 MKV",
              "The picture subtitles of %1 cannot be kept in the %2 format (it holds text subtitles only): burn "
              "them into the picture, or choose MKV"};
    case TBatchTextKind::SubtitleBurnUnavailable:
      return {"媒体库没有字幕滤镜, 无法把文本字幕烧入画面",
              "The media libraries have no subtitle filter: text subtitles cannot be burnt into the picture"};
    case TBatchTextKind::SubtitleFileUnreadable:
      return {"无法读取字幕文件 %1: %2", "Cannot read the subtitle file %1: %2"};
    case TBatchTextKind::SubtitleFileDropped:
      return {"%1: 添加的字幕文件 %2 已不存在或无法读取, 已从该项去掉",
              "%1: the added subtitle file %2 is gone or cannot be read; the item goes on without it"};
  }
  return {"", ""};
}

}  // namespace

TTextLanguage TextLanguageOfLocale(std::string_view localeName) {
  // Cuts off territory, encoding and modifier: "en_US.UTF-8" gives "en". A name with none of these
  // marks is taken whole, as find_first_of then returns npos. "C" and an empty name therefore end
  // up as Chinese.
  const std::string_view language = localeName.substr(0, localeName.find_first_of("_.@"));
  return language == "en" ? TTextLanguage::English : TTextLanguage::Chinese;
}

std::string MessageLocale() {
  // A variable set to an empty string counts as not set, so an empty LC_ALL lets LC_MESSAGES
  // decide.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return value;
  return {};
}

// The pointer leads to a string literal, so it stays valid after the local wording is gone and
// must not be freed.
const char* BatchTextFormat(TBatchTextKind kind, TTextLanguage language) {
  const TWording wording = Wording(kind);
  return language == TTextLanguage::English ? wording.English : wording.Chinese;
}

std::string FillBatchText(std::string_view format, std::string_view fileName, std::string_view detail) {
  std::string filled;
  filled.reserve(format.size() + fileName.size() + detail.size());
  // Only the format is scanned, not the text put in: "%1: %2" with the file name "a%2.avi" and the
  // detail "x" gives "a%2.avi: x".
  for (size_t at = 0; at < format.size(); ++at) {
    // A "%" at the end or before another character is copied as it is; the bounds test keeps the
    // look ahead inside the view.
    if (format[at] == '%' && at + 1 < format.size() && (format[at + 1] == '1' || format[at + 1] == '2')) {
      filled += format[at + 1] == '1' ? fileName : detail;
      // Steps over the digit; the loop's own increment then goes on to the next character.
      ++at;
    } else {
      filled += format[at];
    }
  }
  return filled;
}

// Reason is not looked at here: a record that has one needs BatchTextString to get it worded.
std::string FillBatchText(std::string_view format, const TBatchText& text) {
  return FillBatchText(format, text.FileName, text.Detail);
}

std::string BatchTextString(const TBatchText& text, TTextLanguage language) {
  // The inner record leaves its own Reason at Blank, so the recursion ends after one level.
  // CannotConvert with the reason NoAudio, the file "a.avi" and the detail "MP3" gives "***Cannot
  // convert, error: a.avi has no audio to convert: the profile MP3 makes an audio file".
  const std::string detail = text.Reason == TBatchTextKind::Blank
                                 ? text.Detail
                                 : BatchTextString({text.Reason, text.FileName, text.Detail}, language);
  return FillBatchText(BatchTextFormat(text.Kind, language), text.FileName, detail);
}

}  // namespace zephrion
