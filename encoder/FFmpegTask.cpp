#include "encoder/FFmpegTask.h"

#include "media/UnicodeIO.h"

namespace zephrion {

TFFmpeg::TFFmpeg(TCustomEncoder* owner) : OwnerComponent(owner) {}

TFFmpeg::~TFFmpeg() {
  Stop(true);
  DetachDecoders();
}

TFFDecoder& TFFmpeg::Decoder(int input) {
  std::unique_ptr<TFFDecoder>& decoder = Decoders.at(input);
  if (!decoder) decoder = std::make_unique<TFFDecoder>();
  return *decoder;
}

TFFDecoder* TFFmpeg::ExistingDecoder(int input) const { return Decoders.at(input).get(); }

void TFFmpeg::DetachDecoders() {
  for (std::unique_ptr<TFFDecoder>& decoder : Decoders)
    if (decoder && decoder->FormatContext() != nullptr && !decoder->OwnsContext()) decoder->CloseFile();
}

void TFFmpeg::CloseFilesToWait() {
  DetachDecoders();
  // The outputs keep only their muxer contexts and names, so that ClearJob deletes them when they stay
  // empty; their encoder contexts (some hold large tables from allocation on) go until the job is built
  // again.
  for (const std::unique_ptr<TOutputFileEntry>& file : OwnedOutputFiles) {
    file->Streams.clear();
    if (file->Context && !(file->Context->oformat->flags & AVFMT_NOFILE)) CloseOutputIO(file->Context.get());
  }
  InputFiles.clear();
  FreeOptionContexts(OptionContexts);
  Closed = true;
}

void TFFmpeg::FailBeforeRun(const std::string& message) {
  Closed = false;
  ClearJob();
  RecordError(message);
}

void TFFmpeg::SetPreviewBit(int bit, bool on) {
  const int flags = PreviewFlags();
  SetPreviewFlags(on ? flags | (1 << bit) : flags & ~(1 << bit));
}

}  // namespace zephrion
