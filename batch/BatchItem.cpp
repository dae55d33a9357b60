/*
 * Opens a media file, gathers its facts and decides whether it may join the batch. ProbeFile tests
 * the container and video codec first; a file that fails is refused at once or, with AnyDecodable
 * on, must prove itself by decoding a picture or, failing that, a frame of audio. An accepted file
 * leaves as a TBatchItem, while the decoder is local to the call and goes when it ends. Problems,
 * exceptions included, come back in the TProbeResult as texts that Explained can join.
 */
#include "batch/BatchItem.h"

#include <exception>

#include "batch/AudioDecodeCheck.h"
#include "decode/FFDecoder.h"
#include "model/ItemProbe.h"
#include "model/JobBuilder.h"
#include "model/PFTools.h"

namespace zephrion {
namespace {

constexpr int kItemNameLetters = 16;

TProbeFacts ReadFacts(TFFDecoder& decoder) {
  TProbeFacts facts;
  const AVFormatContext& context = *decoder.FormatContext();
  facts.FormatName = context.iformat != nullptr ? context.iformat->name : "";
  facts.FileSize = decoder.FileSize();
  TFileStreamInfo info;
  decoder.GetFileStreamInfo(info);
  facts.Duration = info.Duration;
  // A negative count is stored as 0, which the facts use for a file without such streams.
  facts.VideoStreamCount = decoder.VideoStreamCount() > 0 ? decoder.VideoStreamCount() : 0;
  facts.AudioStreamCount = decoder.AudioStreamCount() > 0 ? decoder.AudioStreamCount() : 0;
  // The index is tested before the stream is touched; without a video stream the codec name stays
  // empty and the size 0.
  if (const int index = decoder.FirstVideoStreamIndex(); index >= 0) {
    const AVStream& stream = *context.streams[index];
    const AVCodecParameters& codec = *stream.codecpar;
    facts.VideoCodec = av::avcodec_get_name(codec.codec_id);
    facts.Width = codec.width;
    facts.Height = codec.height;
    facts.SampleAspect = StreamSampleAspect(stream);
  }
  if (const int index = decoder.FirstAudioStreamIndex(); index >= 0) {
    const AVCodecParameters& codec = *context.streams[index]->codecpar;
    facts.AudioCodec = av::avcodec_get_name(codec.codec_id);
    facts.SampleRate = codec.sample_rate;
    facts.Channels = codec.ch_layout.nb_channels;
  }
  return facts;
}

// Decodes the first picture into the item's thumbnail; false when it did not decode (the reason is logged).
bool DecodeThumbnail(TFFDecoder& decoder, TBatchItem& item, std::vector<TBatchText>& log) {
  if (!decoder.Decode(-1)) {
    log.push_back({TBatchTextKind::DecodeFailed, decoder.GetFileName(), decoder.LastErrorMessage()});
    return false;
  }
  if (!decoder.CopyToBitmap(item.Thumbnail)) {
    log.push_back({TBatchTextKind::BitmapFailed, decoder.GetFileName(), decoder.LastErrorMessage()});
    return true;  // the picture decoded; only the copy failed
  }
  item.HasThumbnail = true;
  return true;
}

// The parts of the accepted-input rule the file fails.
std::vector<TBatchText> FailedParts(const TProbeFacts& facts, const TInputCheck& check) {
  std::vector<TBatchText> parts;
  if (!check.FormatTaken) parts.push_back({TBatchTextKind::RefusedContainer, {}, facts.FormatName});
  // A file without video is reported as that alone: it has no codec name to show.
  if (!facts.HasVideo())
    parts.push_back({TBatchTextKind::RefusedNoVideo, {}, {}});
  else if (!check.VideoCodecTaken)
    parts.push_back({TBatchTextKind::RefusedCodec, {}, facts.VideoCodec});
  return parts;
}

}  // namespace

std::string TProbeResult::Explained(TTextLanguage language) const {
  std::string text = BatchTextString(Problem, language);
  if (Reasons.empty()) return text;
  // NothingDecodes comes from a probe that already had AnyDecodable on, so the hint about taking
  // any input is left out.
  if (Reasons.front().Kind == TBatchTextKind::NothingDecodes)
    return text + " " + BatchTextString(Reasons.front(), language);
  std::string parts;
  // Two parts A and B are joined as "A, B" and worded together by RefusedParts.
  for (const TBatchText& part : Reasons) parts += (parts.empty() ? "" : ", ") + BatchTextString(part, language);
  return text + " " + BatchTextString({TBatchTextKind::RefusedParts, {}, parts}, language) + " " +
         BatchTextString({TBatchTextKind::AnyInputHint, {}, {}}, language);
}

TPictureSize TBatchItem::ThumbnailDisplaySize() const {
  return DisplaySize({Thumbnail.Width(), Thumbnail.Height()}, Facts.SampleAspect);
}

TProbeResult ProbeFile(const std::string& path, const TProbeOptions& options) {
  TProbeResult result;
  try {
    auto item = std::make_unique<TBatchItem>();
    TFFDecoder decoder;
    if (!decoder.LoadFile(path)) {
      // Status needs no setting here: a new result starts as Unreadable.
      result.Problem = {TBatchTextKind::Unreadable, path, decoder.LastErrorMessage()};
      return result;
    }
    item->Facts = ReadFacts(decoder);
    const TProbeFacts& facts = item->Facts;
    const std::string infoText = decoder.GetFileInfoText();
    const TInputCheck check = CheckAcceptedInput(facts.FormatName, facts.VideoCodec);
    bool accepted = check.Accepted();
    const TBatchText refusal{TBatchTextKind::NotSupported, decoder.GetFileName(), {}};
    if (!accepted && !options.AnyDecodable) {
      result.Status = TProbeStatus::Refused;
      result.Problem = refusal;
      result.Reasons = FailedParts(facts, check);
      return result;
    }
    ReadProbeResult(item->Info, decoder.GetFileName(), infoText, facts.Duration);
    if (facts.HasVideo()) item->Info.SourcePicture = {facts.Width, facts.Height};
    item->Info.SourceAspect = facts.SampleAspect;

    bool videoDecodes = false;
    // A file outside the accepted-input rule has its picture decoded even when no thumbnail was
    // asked for, because that is the proof that it can be taken.
    if (facts.HasVideo() && (options.Thumbnail || !accepted))
      videoDecodes = DecodeThumbnail(decoder, *item, result.LogLines);
    // Audio is tried only when no picture decoded, which spares files with a working picture the
    // packet reading of DecodesAudio.
    if (!accepted) {
      // Any decodable input: the picture decoded, or else an audio stream does.
      accepted =
          videoDecodes || (facts.HasAudio() && DecodesAudio(decoder.FormatContext(), decoder.FirstAudioStreamIndex()));
      if (!accepted) {
        result.Status = TProbeStatus::Refused;
        result.Problem = refusal;
        result.Reasons = {{TBatchTextKind::NothingDecodes, {}, {}}};
        // The refusal already says that nothing decodes, so the thumbnail's failure line is
        // dropped.
        result.LogLines.clear();
        return result;
      }
    }
    result.Status = TProbeStatus::Accepted;
    result.Item = std::move(item);
  } catch (const std::exception& error) {
    result.Status = TProbeStatus::Unreadable;
    result.Problem = {TBatchTextKind::Unreadable, path, error.what()};
    result.Item.reset();
  }
  return result;
}

// The letter count is fixed and the position follows, so names made for different positions differ
// whatever letters are drawn.
std::string MakeItemName(int position) { return TPFTools::RandomLetters(kItemNameLetters) + std::to_string(position); }

}  // namespace zephrion
