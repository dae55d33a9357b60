#include "batch/BatchText.h"

#include <cstdlib>

namespace zephrion {
namespace {

struct TWording {
  const char* Chinese;
  const char* English;  // the window's English translation of the Chinese wording
};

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
  }
  return {"", ""};
}

}  // namespace

TTextLanguage TextLanguageOfLocale(std::string_view localeName) {
  const std::string_view language = localeName.substr(0, localeName.find_first_of("_.@"));
  return language == "en" ? TTextLanguage::English : TTextLanguage::Chinese;
}

std::string MessageLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return value;
  return {};
}

const char* BatchTextFormat(TBatchTextKind kind, TTextLanguage language) {
  const TWording wording = Wording(kind);
  return language == TTextLanguage::English ? wording.English : wording.Chinese;
}

std::string FillBatchText(std::string_view format, std::string_view fileName, std::string_view detail) {
  std::string filled;
  filled.reserve(format.size() + fileName.size() + detail.size());
  for (size_t at = 0; at < format.size(); ++at) {
    if (format[at] == '%' && at + 1 < format.size() && (format[at + 1] == '1' || format[at + 1] == '2')) {
      filled += format[at + 1] == '1' ? fileName : detail;
      ++at;
    } else {
      filled += format[at];
    }
  }
  return filled;
}

std::string FillBatchText(std::string_view format, const TBatchText& text) {
  return FillBatchText(format, text.FileName, text.Detail);
}

std::string BatchTextString(const TBatchText& text, TTextLanguage language) {
  const std::string detail = text.Reason == TBatchTextKind::Blank
                                 ? text.Detail
                                 : BatchTextString({text.Reason, text.FileName, text.Detail}, language);
  return FillBatchText(BatchTextFormat(text.Kind, language), text.FileName, detail);
}

}  // namespace zephrion
