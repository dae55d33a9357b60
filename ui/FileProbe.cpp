#include "ui/FileProbe.h"

#include <QMetaObject>

#include "media/Av.h"
#include "model/JobBuilder.h"
#include "ui/BitmapImage.h"

namespace zephrion {
namespace {

QSizeF DisplaySize(const TFFDecoder& decoder, const QImage& picture) {
  double aspect = 1.0;
  const int stream = decoder.CurrentVideoStream();
  if (AVFormatContext* context = decoder.FormatContext(); context != nullptr && stream >= 0) {
    const AVRational sar = context->streams[stream]->codecpar->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0) aspect = static_cast<double>(sar.num) / sar.den;
  }
  return QSizeF(picture.width() * aspect, picture.height());
}

}  // namespace

TFileProbe::TFileProbe(QObject* parent) : QObject(parent), Worker([this] { Body(); }) {}

TFileProbe::~TFileProbe() {
  {
    std::lock_guard<std::mutex> lock(Lock);
    Ending = true;
  }
  Changed.notify_all();
  Worker.join();
}

void TFileProbe::Probe(std::vector<std::string> paths, bool anyInput, TProbeDelivery deliver) {
  if (paths.empty()) return;
  {
    std::lock_guard<std::mutex> lock(Lock);
    Outstanding += static_cast<int>(paths.size());
    Calls.push_back({std::move(paths), anyInput, std::move(deliver)});
  }
  Changed.notify_all();
}

bool TFileProbe::Busy() const {
  std::lock_guard<std::mutex> lock(Lock);
  return Outstanding > 0;
}

void TFileProbe::Body() {
  for (;;) {
    TCall call;
    {
      std::unique_lock<std::mutex> lock(Lock);
      Changed.wait(lock, [this] { return Ending || !Calls.empty(); });
      if (Ending) return;
      call = std::move(Calls.front());
      Calls.pop_front();
    }
    for (size_t i = 0; i < call.Paths.size(); ++i) {
      {
        std::lock_guard<std::mutex> lock(Lock);
        if (Ending) return;
      }
      std::shared_ptr<TProbedFile> file = ProbeOne(call.Paths[i], static_cast<int>(i), call.AnyInput);
      const bool last = i + 1 == call.Paths.size();
      QMetaObject::invokeMethod(
          this,
          [this, file, last, deliver = call.Deliver] {
            {
              std::lock_guard<std::mutex> lock(Lock);
              --Outstanding;
            }
            deliver(file, last);
          },
          Qt::QueuedConnection);
    }
  }
}

std::shared_ptr<TProbedFile> TFileProbe::ProbeOne(const std::string& path, int position, bool anyInput) {
  auto file = std::make_shared<TProbedFile>();
  file->Path = path;
  file->Position = position;
  file->Decoder = std::make_unique<TFFDecoder>();
  TFFDecoder& decoder = *file->Decoder;
  if (!decoder.LoadFile(path)) return file;
  file->Opened = true;
  file->InfoText = decoder.GetFileInfoText();
  decoder.GetFileStreamInfo(file->StreamInfo);
  bool pictureDecoded = false;
  if (decoder.VideoStreamCount() > 0) {
    if (!decoder.Decode(-1)) {
      file->LogLines.push_back("***解码出现错误: " + decoder.LastErrorMessage());
    } else {
      Bitmap bitmap;
      if (!decoder.CopyToBitmap(bitmap)) {
        file->LogLines.push_back("***添加到位图失败, 错误: " + decoder.LastErrorMessage());
      } else {
        file->Thumbnail = CopyToImage(bitmap);
        file->ThumbnailDisplaySize = DisplaySize(decoder, file->Thumbnail);
        pictureDecoded = !file->Thumbnail.isNull();
      }
    }
  }
  file->AudioOnly = decoder.VideoStreamCount() == 0 && decoder.AudioStreamCount() > 0;
  if (anyInput)
    file->Accepted = pictureDecoded || decoder.AudioStreamCount() > 0;
  else
    file->Accepted = IsAcceptedInfoText(file->InfoText);
  return file;
}

}  // namespace zephrion
