#include "batch/BatchText.h"

namespace zephrion {

const char* BatchTextFormat(TBatchTextKind kind) {
  switch (kind) {
    case TBatchTextKind::Blank:
      return "";
    case TBatchTextKind::NotSupported:
      return "%1不是本产品所支持的输入视频格式,无法添加到列表.";
    case TBatchTextKind::Unreadable:
      return "%2";
    case TBatchTextKind::DecodeFailed:
      return "***解码出现错误: %2";
    case TBatchTextKind::BitmapFailed:
      return "***添加到位图失败, 错误: %2";
    case TBatchTextKind::OpenFailed:
      return "***文件打开失败: %2";
    case TBatchTextKind::CannotConvert:
      return "***不能进行转换, 错误: %2";
    case TBatchTextKind::AudioOnly:
      return "%1 has no video: only its audio is converted";
    case TBatchTextKind::Busy:
      return "转换中的任务尚未结束,请稍后再试";
  }
  return "";
}

std::string FillBatchText(std::string_view format, const TBatchText& text) {
  std::string filled;
  filled.reserve(format.size() + text.FileName.size() + text.Detail.size());
  for (size_t at = 0; at < format.size(); ++at) {
    if (format[at] == '%' && at + 1 < format.size() && (format[at + 1] == '1' || format[at + 1] == '2')) {
      filled += format[at + 1] == '1' ? text.FileName : text.Detail;
      ++at;
    } else {
      filled += format[at];
    }
  }
  return filled;
}

std::string BatchTextString(const TBatchText& text) { return FillBatchText(BatchTextFormat(text.Kind), text); }

}  // namespace zephrion
