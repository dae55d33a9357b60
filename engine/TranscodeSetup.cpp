// Set-up of a run: the input and output tables, the stream mapping, the copy and encode preparation of
// each output stream, two-pass statistics files, the codecs, metadata, chapters, headers and the mapping log.
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include "engine/Transcoder.h"
#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "media/FileBuffer.h"
#include "media/LibraryErrors.h"
#include "media/LibraryLookups.h"
#include "media/TextParsing.h"

namespace zephrion {
namespace {

std::string KindName(const AVStream* stream) { return MediaTypeName(stream->codecpar->codec_type); }

// Gives false also when no program has this id, so a wrong program number leaves
// FindSourceWithoutMap without candidates.
bool InProgram(const AVFormatContext* context, int streamIndex, int programId) {
  for (unsigned p = 0; p < context->nb_programs; ++p) {
    const AVProgram* program = context->programs[p];
    if (program->id != programId) continue;
    for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
      if (static_cast<int>(program->stream_index[k]) == streamIndex) return true;
  }
  return false;
}

}  // namespace

// State, Run and Counters refer to members of the engine, so the engine must outlive this object.
// If one of the allocations fails, the holders release the others when the constructor throws.
TTranscoder::TTranscoder(TCustomFFmpeg& engine)
    : Engine(engine),
      State(engine.State),
      Run(engine.RunState),
      Counters(engine.RunState.Counters),
      ReadPacket(av::av_packet_alloc()),
      OutPacket(av::av_packet_alloc()),
      DecodedFrame(av::av_frame_alloc()) {
  if (!ReadPacket || !OutPacket || !DecodedFrame) throw FFmpegException("av_mallocz fail");
}

// In join mode the output files feed the streams of the first one, so only the first group has
// encoders of its own: three joined files of two streams make six records but two encoders. Valid
// once CheckOutputs has set GroupSize and sized OutputStreams.
int TTranscoder::EncoderCount() const {
  return Engine.JoinMode ? std::min<int>(GroupSize, static_cast<int>(OutputStreams.size()))
                         : static_cast<int>(OutputStreams.size());
}

// The order matters. CheckOutputs tests the maps against the input tables, and mapping must
// precede preparation, which reads each source. Preparation sets the EncodingNeeded and
// DecodingNeeded marks that the two opening steps follow. Opening an encoder fills the stream
// parameters the bitstream filters start from, and the filters may change them, so the headers
// come after both. Metadata and chapters must also be in place before the headers.
void TTranscoder::SetUp() {
  BuildInputTables();
  CheckOutputs();
  MapStreams();
  PrepareSubtitleBurn();
  for (size_t k = 0; k < OutputStreams.size(); ++k) PrepareOutputStream(OutputStreams[k], static_cast<int>(k));
  OpenEncoders();
  OpenDecoders();
  SetInitialClocks();
  ApplyMetadataMaps();
  CopyChapters();
  InitBitstreamFilters();
  WriteHeaders();
  LogMapping();
}

void TTranscoder::BuildInputTables() {
  int first = 0;
  // One clock reading for the whole table gives the streams a common start when reading is paced
  // to real time.
  const int64_t now = WallClockUs();
  for (int f = 0; f < Engine.InputFileCount(); ++f) {
    TInputFileEntry& file = Engine.InputFile(f);
    TInputFileRec& record = InputFileRecs.emplace_back();
    record.FirstStream = first;
    record.StreamCount = static_cast<int>(file.Streams.size());
    // Input streams of all files are numbered in one row: files with 2 and 3 streams start at 0
    // and 2, so stream #1.1 has index 3.
    first += record.StreamCount;
    for (int s = 0; s < record.StreamCount; ++s) {
      TInputStreamRec& ist = InputStreams.emplace_back();
      ist.FileIndex = f;
      ist.Index = s;
      ist.Entry = &file.Streams[s];
      ist.Stream = ist.Entry->Stream;
      ist.PreRoll.Start(ist.Entry->PreRollPackets);
      if (State.RateEmulation) ist.ReadStart = now;
    }
  }
}

void TTranscoder::CheckOutputs() {
  if (!State.VStatsFileName.empty()) {
    // An empty text means the file may be written; otherwise the text says why not, and the run
    // ends before an input is overwritten.
    if (const std::string refusal = Engine.InputOverwriteRefusal(State.VStatsFileName); !refusal.empty())
      throw FFmpegException(refusal);
  }
  int total = 0;
  for (int f = 0; f < Engine.OutputFileCount(); ++f) {
    AVFormatContext* context = Engine.OutputFile(f).Context.get();
    if (context->nb_streams == 0) {
      av::av_dump_format(context, f, context->url, 1);
      RaiseFmt("Output file #%d does not contain any stream", f);
    }
    total += static_cast<int>(context->nb_streams);
  }
  // The first file's stream count is the group size that EncoderCount uses in join mode.
  GroupSize = Engine.OutputFileCount() > 0 ? static_cast<int>(Engine.OutputFile(0).Context->nb_streams) : 0;
  // MapStreams pairs maps and output streams by position, counted across all output files, so the
  // numbers must be equal.
  if (!State.StreamMaps.empty() && static_cast<int>(State.StreamMaps.size()) != total)
    throw FFmpegException("Number of stream maps must match number of output streams");
  // MapStreams indexes the tables with the map's numbers without testing them again, so both the
  // source and the sync stream must pass here.
  const auto exists = [this](int file, int stream) {
    return file >= 0 && file < static_cast<int>(InputFileRecs.size()) && stream >= 0 &&
           stream < InputFileRecs[file].StreamCount;
  };
  for (const TStreamMap& map : State.StreamMaps) {
    if (!exists(map.FileIndex, map.StreamIndex))
      RaiseFmt("Could not find input stream #%d.%d", map.FileIndex, map.StreamIndex);
    if (!exists(map.SyncFileIndex, map.SyncStreamIndex))
      RaiseFmt("Could not find sync stream #%d.%d", map.SyncFileIndex, map.SyncStreamIndex);
  }
  // Sized once for all files. PrepareCopy later derives a record's index from its address in this
  // storage.
  OutputStreams.resize(total);
}

// Chooses an input stream for an output without a map, or returns -1. The first pass considers
// only streams no output has taken yet and prefers the library's choice; the second, used when the
// first finds nothing, lets a stream serve several outputs. A program number or join mode rules
// the second pass out.
int TTranscoder::FindSourceWithoutMap(int outputFile, AVMediaType kind) const {
  // The library's ranking names the stream of each input file it would pick for this kind.
  std::vector<int> best(InputFileRecs.size());
  // A file without a stream of this kind yields a negative code, which equals no stream index
  // below.
  for (size_t f = 0; f < InputFileRecs.size(); ++f)
    best[f] = av::av_find_best_stream(Engine.InputFile(static_cast<int>(f)).Context.get(), kind, -1, -1, nullptr, 0);
  int found = -1;
  int foundRank = -1;
  for (size_t j = 0; j < InputStreams.size(); ++j) {
    const TInputStreamRec& ist = InputStreams[j];
    const AVStream* stream = ist.Stream;
    // Discard is still set on streams that no output uses. MapStreams clears it after each choice,
    // so two audio outputs get two different audio inputs where there are enough.
    if (!ist.Discard || stream->discard == AVDISCARD_ALL || stream->codecpar->codec_type != kind) continue;
    if (State.ProgramId != 0 &&
        !InProgram(Engine.InputFile(ist.FileIndex).Context.get(), stream->index, State.ProgramId))
      continue;
    if (Engine.JoinMode && ist.FileIndex != outputFile) continue;
    const int rank = best[ist.FileIndex] == stream->index ? 1 : 0;
    // The strict comparison keeps the first of equals. If audio streams 1 and 2 are free and the
    // library prefers 2, stream 1 is found with rank 0 and then replaced by 2 with rank 1.
    if (rank > foundRank) {
      found = static_cast<int>(j);
      foundRank = rank;
    }
  }
  if (found < 0 && State.ProgramId == 0 && !Engine.JoinMode) {
    for (size_t j = 0; j < InputStreams.size(); ++j) {
      const AVStream* stream = InputStreams[j].Stream;
      // The loop does not stop at a match, so the last suitable stream is the one reused.
      if (stream->codecpar->codec_type == kind && stream->discard != AVDISCARD_ALL) found = static_cast<int>(j);
    }
  }
  return found;
}

// Gives each output stream its source and its sync stream. An explicit map comes first, then the
// source stream named by the output entry, then the automatic choice. The kinds of source and
// output must agree for the first two; the automatic choice looks only at the right kind.
void TTranscoder::MapStreams() {
  std::map<const AVStream*, TMuxPosition*> positions;
  size_t k = 0;
  for (int f = 0; f < Engine.OutputFileCount(); ++f) {
    TOutputFileEntry& file = Engine.OutputFile(f);
    for (int s = 0; s < static_cast<int>(file.Streams.size()); ++s, ++k) {
      TOutputStreamRec& o = OutputStreams[k];
      o.FileIndex = f;
      o.Index = s;
      o.Entry = &file.Streams[s];
      o.Stream = o.Entry->Stream;
      o.Format = file.Context.get();
      // Records that write to the same muxer stream share one position. Pointers to the elements
      // are kept, so MuxPositions has to be a container that leaves its elements in place while it
      // grows.
      TMuxPosition*& position = positions[o.Stream];
      if (position == nullptr) position = &MuxPositions.emplace_back();
      o.Position = position;
      const AVMediaType kind = o.Kind();
      if (!State.StreamMaps.empty()) {
        const TStreamMap& map = State.StreamMaps[k];
        o.SourceIndex = InputFileRecs[map.FileIndex].FirstStream + map.StreamIndex;
        const AVStream* source = InputStreams[o.SourceIndex].Stream;
        if (source->codecpar->codec_type != kind) {
          av::av_dump_format(o.Format, f, o.Format->url, 1);
          RaiseFmt("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", map.FileIndex, map.StreamIndex,
                   KindName(source).c_str(), f, s, MediaTypeName(kind).c_str());
        }
        o.SyncIst = &InputStreams[InputFileRecs[map.SyncFileIndex].FirstStream + map.SyncStreamIndex];
      } else if (const int chosen = o.Entry->SourceStream; chosen >= 0) {
        // A source named by the output entry counts within the first input file only.
        if (InputFileRecs.empty() || chosen >= InputFileRecs[0].StreamCount)
          RaiseFmt("Could not find input stream #0.%d", chosen);
        o.SourceIndex = InputFileRecs[0].FirstStream + chosen;
        const AVStream* source = InputStreams[o.SourceIndex].Stream;
        if (source->codecpar->codec_type != kind) {
          av::av_dump_format(o.Format, f, o.Format->url, 1);
          RaiseFmt("Codec type mismatch for stream #0.%d (%s) -> #%d.%d (%s)", chosen, KindName(source).c_str(), f, s,
                   MediaTypeName(kind).c_str());
        }
      } else {
        o.SourceIndex = FindSourceWithoutMap(f, kind);
        if (o.SourceIndex < 0) {
          av::av_dump_format(o.Format, f, o.Format->url, 1);
          RaiseFmt("Could not find input stream matching output stream #%d.%d (%s)", f, s, MediaTypeName(kind).c_str());
        }
      }
      TInputStreamRec& source = InputStreams[o.SourceIndex];
      // Must happen before the next output is mapped, because the automatic choice skips streams
      // with a cleared mark.
      source.Discard = false;
      if (State.StreamMaps.empty()) o.SyncIst = &source;
      o.Reported = true;
    }
  }
}

void TTranscoder::PrepareOutputStream(TOutputStreamRec& o, int index) {
  const TInputStreamRec& ist = InputStreams[o.SourceIndex];
  // Tags already set on the output stream win over those of the input.
  av::av_dict_copy(&o.Stream->metadata, ist.Stream->metadata, AV_DICT_DONT_OVERWRITE);
  o.Stream->disposition = ist.Stream->disposition;
  AVCodecContext* enc = o.Encoder();
  enc->bits_per_raw_sample = ist.Stream->codecpar->bits_per_raw_sample;
  enc->chroma_sample_location = ist.Stream->codecpar->chroma_location;
  if (o.IsCopy())
    PrepareCopy(o);
  else
    PrepareEncode(o);
  if (o.Kind() == AVMEDIA_TYPE_VIDEO) {
    // PrepareCopy has filled the stream parameters of a copy. Those of an encoded stream are
    // filled only when its encoder opens, so its size is taken from the context.
    const int width = o.IsCopy() ? o.Stream->codecpar->width : enc->width;
    const int height = o.IsCopy() ? o.Stream->codecpar->height : enc->height;
    // 1920x1080 gives 12441800, computed in 64 bits so that a large picture cannot overflow. The
    // lower bound of the clamp is the present value, so the size only grows: 160x120 gives 115400
    // and leaves the initial 262144.
    const int64_t size = 6LL * width * height + 200;
    Counters.BitBufferSize = static_cast<int>(std::clamp<int64_t>(size, Counters.BitBufferSize, INT_MAX));
  }
  // Comes after PrepareEncode, which sets EncodingNeeded; a copied stream has no use for
  // statistics.
  if (o.EncodingNeeded && (enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) PreparePassLog(o, index);
}

// Refuses options that need decoded frames, then takes the stream parameters from the input and
// chooses codec tag, time base and aspect for the output. The refusals come before the join mode
// return, so they hold for every joined input.
void TTranscoder::PrepareCopy(TOutputStreamRec& o) {
  const TInputStreamRec& ist = InputStreams[o.SourceIndex];
  const AVCodecParameters* input = ist.Stream->codecpar;
  // The sum is made in 64 bits, since extradata_size plus the padding could overflow an int.
  if (static_cast<int64_t>(input->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE > INT_MAX)
    throw FFmpegException("icodec.extradata_size is invalid (too large)");
  const AVMediaType kind = input->codec_type;
  if (kind == AVMEDIA_TYPE_AUDIO) {
    if (State.AudioVolume != 256)
      throw FFmpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
    if (Engine.AudioHookHandler)
      throw FFmpegException("-acodec copy and AudioHook are incompatible (frames are not decoded)");
  } else if (kind == AVMEDIA_TYPE_VIDEO) {
    if (Engine.Hooks.VideoHookHandler || Engine.Hooks.PostHookHandler)
      throw FFmpegException("-vcodec copy and VideoHook are incompatible (frames are not decoded)");
    if (State.UsingVideoHook)
      throw FFmpegException("-vcodec copy and -vhook are incompatible (frames are not decoded)");
    if (Engine.Hooks.PreviewFlags() != 0)
      throw FFmpegException("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
  } else if (kind != AVMEDIA_TYPE_SUBTITLE) {
    throw FFmpegException("invalid codec_type of output stream");
  }
  // A shared muxer stream (join mode) takes its parameters from the first input.
  if (&o - OutputStreams.data() >= EncoderCount()) return;

  const AVCodecContext* settings = o.Encoder();
  const uint32_t requestedTag = settings->codec_tag;
  const AVRational requestedAspect = settings->sample_aspect_ratio;
  AVCodecParameters* output = o.Stream->codecpar;
  if (av::avcodec_parameters_copy(output, input) < 0) throw FFmpegException("av_mallocz fail");
  output->codec_tag = requestedTag;
  // Without a requested tag the input's is kept if the container has no tag table, reads that tag
  // as the same codec, or knows no tag for the codec. Otherwise the tag would mean something else
  // there, and zero lets the muxer choose.
  if (requestedTag == 0) {
    const AVCodecTag* const* tags = o.Format->oformat->codec_tag;
    if (tags == nullptr || av::av_codec_get_id(tags, input->codec_tag) == input->codec_id ||
        av::av_codec_get_tag(tags, input->codec_id) <= 0)
      output->codec_tag = input->codec_tag;
    else
      output->codec_tag = 0;
  }

  // A very fine stream time base (MPEG-TS, MP4) gives way to the frame period or the sample period.
  AVRational period = ist.Stream->time_base;
  if (kind == AVMEDIA_TYPE_VIDEO) period = FramePeriod(ist.Stream, nullptr);
  if (kind == AVMEDIA_TYPE_AUDIO && input->sample_rate > 0) period = AVRational{1, input->sample_rate};
  const double streamBase = av_q2d(ist.Stream->time_base);
  // A base of 1/90000 with a frame period of 1/25 becomes 1/25. A base of 1/1000 is not below
  // 0.001 and is kept, as is one no finer than the period.
  if (period.num > 0 && streamBase < av_q2d(period) && streamBase < 0.001) {
    AVRational reduced;
    av::av_reduce(&reduced.num, &reduced.den, period.num, period.den, INT_MAX);
    o.Stream->time_base = reduced;
  } else {
    o.Stream->time_base = ist.Stream->time_base;
  }

  if (kind == AVMEDIA_TYPE_AUDIO) {
    // Zero means unset, so the input container's block size is not handed on to the muxer for
    // these codecs.
    if ((output->block_align == 1 && output->codec_id == AV_CODEC_ID_MP3) || output->codec_id == AV_CODEC_ID_AC3)
      output->block_align = 0;
  } else if (kind == AVMEDIA_TYPE_VIDEO) {
    // Both places must agree: avformat_write_header refuses a stream whose aspect ratio differs
    // from that in its codec parameters.
    if (requestedAspect.num != 0) {
      output->sample_aspect_ratio = requestedAspect;
      o.Stream->sample_aspect_ratio = requestedAspect;
    }
    o.Stream->avg_frame_rate = ist.Stream->avg_frame_rate;
    o.Stream->r_frame_rate = ist.Stream->r_frame_rate;
  }
}

// Works out what must be converted between decoder and encoder and creates the converters, but
// opens no codec: it only marks both sides for OpenEncoders and OpenDecoders. The decoder's size
// and formats are those known from probing.
void TTranscoder::PrepareEncode(TOutputStreamRec& o) {
  TInputStreamRec& ist = InputStreams[o.SourceIndex];
  AVCodecContext* enc = o.Encoder();
  const AVCodecContext* dec = ist.Decoder();
  switch (o.Kind()) {
    case AVMEDIA_TYPE_AUDIO:
      // A stream the probe left without a codec or without channels cannot feed an encoder.
      if (ist.Stream->codecpar->codec_id == AV_CODEC_ID_NONE)
        FailAfterMapping(FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)", AV_CODEC_ID_NONE,
                                    ist.FileIndex, ist.Index, KindName(ist.Stream).c_str()));
      if (dec->ch_layout.nb_channels <= 0)
        FailAfterMapping(FormatText("Invalid audio channels (%d) for input stream #%d.%d", dec->ch_layout.nb_channels,
                                    ist.FileIndex, ist.Index));
      // The queue holds samples in the encoder's format and channel count. 1024 is only its first
      // capacity, as the library enlarges it when more is written.
      o.SampleFifo.reset(av::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
      if (!o.SampleFifo) throw FFmpegException("av_fifo_alloc fail");
      // A difference in sample format or channel count alone does not set this mark.
      o.AudioResample = enc->sample_rate != dec->sample_rate || State.AudioSyncMethod > 1;
      ist.DecodingNeeded = true;
      o.EncodingNeeded = true;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      // Text encoders take their styles from the header of the text subtitles they re-encode.
      if (enc->subtitle_header == nullptr && dec->extradata_size > 0 &&
          (dec->codec_id == AV_CODEC_ID_ASS || dec->codec_id == AV_CODEC_ID_SSA)) {
        // The codec context frees this header itself, so it must come from the library's
        // allocator. The extra zeroed byte terminates the text.
        enc->subtitle_header = static_cast<uint8_t*>(av::av_mallocz(dec->extradata_size + 1));
        if (enc->subtitle_header == nullptr) throw FFmpegException("av_mallocz fail");
        std::memcpy(enc->subtitle_header, dec->extradata, dec->extradata_size);
        enc->subtitle_header_size = dec->extradata_size;
      }
      // Subtitle times are microseconds.
      if (enc->time_base.num <= 0) enc->time_base = AV_TIME_BASE_Q;
      o.EncodingNeeded = true;
      ist.DecodingNeeded = true;
      break;
    case AVMEDIA_TYPE_VIDEO: {
      if (enc->pix_fmt == AV_PIX_FMT_NONE)
        throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
      o.VideoCrop = State.CropTop + State.CropBottom + State.CropLeft + State.CropRight != 0;
      if (o.VideoCrop) {
        o.TopBand = o.OriginalTopBand = State.CropTop;
        o.BottomBand = o.OriginalBottomBand = State.CropBottom;
        o.LeftBand = o.OriginalLeftBand = State.CropLeft;
        o.RightBand = o.OriginalRightBand = State.CropRight;
      }
      // The comparison uses the size after cropping: 1920x1080 with 140 rows off the top and
      // bottom is 1920x800, so an encoder of 1920x800 in the same pixel format needs no scaler,
      // while one of 1280x720 does.
      const int croppedWidth = dec->width - (State.CropLeft + State.CropRight);
      const int croppedHeight = dec->height - (State.CropTop + State.CropBottom);
      o.VideoResample = enc->width != croppedWidth || enc->height != croppedHeight || enc->pix_fmt != dec->pix_fmt;
      if (o.VideoResample) {
        AllocateScaledPicture(o);
        int64_t flags = State.SwsFlags;
        // If the option cannot be read, flags keeps the value from State it was preset with.
        av::av_opt_get_int(Engine.LibraryOptionContexts().Scaler(), "sws_flags", 0, &flags);
        State.SwsFlags = static_cast<int>(flags);
        // The scaler is built for the cropped size, so it must be given pictures whose bands are
        // already taken off.
        o.ScalerCtx.reset(av::sws_getContext(croppedWidth, croppedHeight, dec->pix_fmt, enc->width, enc->height,
                                             enc->pix_fmt, State.SwsFlags, nullptr, nullptr, nullptr));
        if (!o.ScalerCtx) throw FFmpegException("Cannot get resampling context");
        if (!State.UseFilters) {
          o.OriginalHeight = dec->height;
          o.OriginalWidth = dec->width;
        }
        // The value copied from the input describes the source samples and no longer holds after
        // conversion.
        enc->bits_per_raw_sample = 0;
      }
      o.ResampleHeight = croppedHeight;
      o.ResampleWidth = croppedWidth;
      o.ResamplePixFmt = dec->pix_fmt;
      o.EncodingNeeded = true;
      ist.DecodingNeeded = true;
      // Cleared so that a text found after ConfigureFilters belongs to this attempt and not to an
      // earlier failure.
      Engine.LastError.clear();
      if (State.UseFilters && ConfigureFilters(ist, o) < 0)
        throw FFmpegException(Engine.LastError.empty() ? "Error opening filters!"
                                                       : "Error opening filters: " + Engine.LastError);
      break;
    }
    default:
      throw FFmpegException("invalid codec_type of output stream");
  }
}

// Stream 0 uses "ffmpeg2pass-0.log" without a prefix option. The index counts output streams
// across files, so the second pass finds its statistics only with the same prefix and the same
// order of streams as the first.
void TTranscoder::PreparePassLog(TOutputStreamRec& o, int index) {
  const std::string prefix = State.PassLogFilePrefix.empty() ? "ffmpeg2pass" : State.PassLogFilePrefix;
  const std::string name = (prefix + "-" + std::to_string(index) + ".log").substr(0, 1023);
  const AVCodecContext* enc = o.Encoder();
  if (enc->flags & AV_CODEC_FLAG_PASS1) {
    // Tested before the file is opened, because opening it for writing empties it at once.
    if (const std::string refusal = Engine.InputOverwriteRefusal(name); !refusal.empty())
      throw FFmpegException(refusal);
    o.LogFile.reset(crt::fopen(name.c_str(), "wb"));
    if (!o.LogFile) RaiseFmt("Cannot write log file %s for pass-1 encoding", name.c_str());
  }
  if (enc->flags & AV_CODEC_FLAG_PASS2) {
    TFileBuffer buffer;
    const int result = ReadFileToBuffer(name, buffer);
    if (result == AVERROR(ENOMEM))
      RaiseFmt("Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding", name.c_str());
    if (result < 0) RaiseFmt("Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str());
    // Kept in the record only until OpenEncoder moves it into the list of open codecs.
    o.PassTwoStats = std::move(buffer.Data);
  }
}

// Logs the mapping first so the log shows which streams the message speaks of, then throws, so
// callers need no code for a return. Usable only after MapStreams, since LogMapping looks up each
// record's source.
void TTranscoder::FailAfterMapping(const std::string& message) const {
  LogMapping();
  GetLogger().Log(&Engine, llError, message);
  throw FFmpegException(message);
}

void TTranscoder::OpenEncoders() {
  for (int k = 0; k < EncoderCount(); ++k)
    if (OutputStreams[k].EncodingNeeded) OpenEncoder(OutputStreams[k]);
}

void TTranscoder::OpenEncoder(TOutputStreamRec& o) {
  AVCodecContext* enc = o.Encoder();
  const AVCodec* codec = o.Entry->Codec != nullptr ? o.Entry->Codec : av::avcodec_find_encoder(enc->codec_id);
  if (codec == nullptr)
    FailAfterMapping(FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)", enc->codec_id,
                                o.FileIndex, o.Index, KindName(o.Stream).c_str()));
  enc->thread_count = State.ThreadCount;
  // The statistics text belongs to this entry from here on. Moving the entry into the run's list
  // leaves the text at its address, so stats_in stays valid until the codec is closed.
  TOpenCodec opened{&o.Entry->CodecContext, std::move(o.PassTwoStats)};
  enc->stats_in = opened.PassTwoStats.get();
  // What the encoder says when it refuses to open names the parameter it refused.
  TLibraryErrorCapture refusal;
  if (Engine.OpenCodec(enc, codec, kOptionEncoding) < 0) {
    // The text is freed when the exception leaves this method, so the context must not keep
    // pointing at it.
    enc->stats_in = nullptr;
    std::string message = FormatText(
        "Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect parameters such as bit_rate, "
        "rate, width or height. Please check error log message to find out more detail information.",
        o.FileIndex, o.Index, KindName(o.Stream).c_str());
    if (!refusal.Text().empty()) message += " " + std::string(codec->name) + ": " + refusal.Text();
    FailAfterMapping(message);
  }
  // Listed only after it opened, so the closing at the end of the run does not meet a codec that
  // failed to open.
  Run.OpenEncoders.push_back(std::move(opened));
  Counters.ExtendedSize += enc->extradata_size;
  // Must follow the opening, during which the encoder settles its parameters and may produce its
  // global header.
  if (av::avcodec_parameters_from_context(o.Stream->codecpar, enc) < 0) throw FFmpegException("av_mallocz fail");
  // Only a proposal: writing the header may replace it, so packet times must be converted to the
  // stream's time base as it stands afterwards.
  o.Stream->time_base = enc->time_base;
  if (o.Kind() == AVMEDIA_TYPE_VIDEO) o.Stream->avg_frame_rate = enc->framerate;
}

// Goes by input stream, so a decoder that feeds several outputs is opened once. Inputs that are
// only copied are passed over.
void TTranscoder::OpenDecoders() {
  for (TInputStreamRec& ist : InputStreams) {
    if (!ist.DecodingNeeded) continue;
    AVCodecContext* dec = ist.Decoder();
    const AVCodecID id = ist.Stream->codecpar->codec_id;
    const AVCodec* codec = ist.Entry->Codec != nullptr ? ist.Entry->Codec : av::avcodec_find_decoder(id);
    if (codec == nullptr || dec == nullptr)
      FailAfterMapping(FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)", id, ist.FileIndex,
                                  ist.Index, KindName(ist.Stream).c_str()));
    dec->thread_count = State.ThreadCount;
    if (Engine.OpenCodec(dec, codec, kOptionDecoding) < 0)
      FailAfterMapping(FormatText("Error while opening decoder for input stream #%d.%d (%s)", ist.FileIndex, ist.Index,
                                  KindName(ist.Stream).c_str()));
    Run.OpenDecoders.push_back(TOpenCodec{&ist.Entry->CodecContext, {}});
  }
}

void TTranscoder::SetInitialClocks() {
  for (TInputStreamRec& ist : InputStreams) {
    const AVRational rate = ist.Stream->avg_frame_rate;
    // The clock starts early by the decoder's reordering delay: two pictures at 25 frames per
    // second give -80000 us. Without a known rate it starts at 0.
    ist.Pts = rate.num == 0 ? 0 : -llrint(ist.Stream->codecpar->video_delay * 1000000.0 / av_q2d(rate));
    ist.NextPts = AV_NOPTS_VALUE;
    ist.IsStart = true;
  }
}

void TTranscoder::ApplyMetadataMaps() {
  for (const TMetaDataMap& map : State.MetaDataMaps) {
    if (map.OutputFile < 0 || map.OutputFile >= Engine.OutputFileCount())
      FailAfterMapping(FormatText("Invalid output file index %d map_meta_data(%d,%d)", map.OutputFile, map.OutputFile,
                                  map.InputFile));
    if (map.InputFile < 0 || map.InputFile >= Engine.InputFileCount())
      FailAfterMapping(
          FormatText("Invalid input file index %d map_meta_data(%d,%d)", map.InputFile, map.OutputFile, map.InputFile));
    // Present tags are kept, so of two maps to the same output the earlier one wins where both
    // have a tag.
    av::av_dict_copy(&Engine.OutputFile(map.OutputFile).Context->metadata,
                     Engine.InputFile(map.InputFile).Context->metadata, AV_DICT_DONT_OVERWRITE);
  }
}

void TTranscoder::CopyChapters() {
  std::vector<AVFormatContext*> outputs;
  for (int f = 0; f < Engine.OutputFileCount(); ++f) {
    AVFormatContext* context = Engine.OutputFile(f).Context.get();
    // Output entries may share one context; without this test its chapters would be added once for
    // each entry.
    if (std::find(outputs.begin(), outputs.end(), context) == outputs.end()) outputs.push_back(context);
  }
  for (int i = 0; i < Engine.InputFileCount(); ++i) {
    const AVFormatContext* input = Engine.InputFile(i).Context.get();
    for (AVFormatContext* output : outputs) {
      for (unsigned c = 0; c < input->nb_chapters; ++c) {
        const AVChapter* chapter = input->chapters[c];
        // With a start time of 10 s, no input offset and a base of 1/1000, the offset is 10000. A
        // chapter from 8000 to 20000 then becomes 0 to 10000, and a recording time of 5 s shortens
        // it to 5000.
        const int64_t offset =
            av::av_rescale_q(State.StartTime - Engine.InputTsOffset[i], AV_TIME_BASE_Q, chapter->time_base);
        const int64_t limit = State.RecordingTime == INT64_MAX
                                  ? INT64_MAX
                                  : av::av_rescale_q(State.RecordingTime, AV_TIME_BASE_Q, chapter->time_base);
        if (chapter->end < offset) continue;
        // Ending the loop here relies on the chapters being in order of their start; the skip
        // above does not.
        if (limit != INT64_MAX && chapter->start > limit + offset) break;
        TAvMemoryPtr<AVChapter> copy(static_cast<AVChapter*>(av::av_mallocz(sizeof(AVChapter))));
        if (!copy) throw FFmpegException("av_mallocz fail");
        copy->id = chapter->id;
        copy->time_base = chapter->time_base;
        copy->start = std::max<int64_t>(0, chapter->start - offset);
        copy->end = std::min(limit, chapter->end - offset);
        // Held apart from the chapter, because the chapter's holder frees only the structure and
        // not the dictionary inside it.
        TDictionaryPtr metadata;
        AVDictionary* entries = nullptr;
        av::av_dict_copy(&entries, chapter->metadata, 0);
        metadata.reset(entries);
        // When this fails the old array is still intact and belongs to the output. The chapter and
        // its metadata are released to the output only after it has succeeded, so a failure leaks
        // nothing.
        void* grown = av::av_realloc_array(output->chapters, output->nb_chapters + 1, sizeof(AVChapter*));
        if (grown == nullptr) throw FFmpegException("av_realloc fail");
        output->chapters = static_cast<AVChapter**>(grown);
        copy->metadata = metadata.release();
        output->chapters[output->nb_chapters++] = copy.release();
      }
    }
  }
}

// Chains the filters: each is initialised with the parameters and time base the one before it puts
// out, starting from those of the stream. The result goes back to the stream, so the header
// describes the filtered packets.
void TTranscoder::InitBitstreamFilters() {
  for (int k = 0; k < EncoderCount(); ++k) {
    TOutputStreamRec& o = OutputStreams[k];
    const AVCodecParameters* parameters = o.Stream->codecpar;
    AVRational timeBase = o.Stream->time_base;
    for (TBsfPtr& filter : o.Entry->BsfChain) {
      int result = av::avcodec_parameters_copy(filter->par_in, parameters);
      filter->time_base_in = timeBase;
      if (result >= 0) result = av::av_bsf_init(filter.get());
      if (result < 0) {
        const AVCodecContext* enc = o.Encoder();
        throw FFmpegException(
            LibraryErrorText(FormatText("%s failed for stream %d, codec %s", filter->filter->name, o.Index,
                                        o.IsCopy() || enc->codec == nullptr ? "copy" : enc->codec->name),
                             result));
      }
      parameters = filter->par_out;
      timeBase = filter->time_base_out;
    }
    // Without filters the pointer still refers to the stream's own parameters. Copying them onto
    // themselves must be avoided, since the library clears the destination first.
    if (parameters != o.Stream->codecpar && av::avcodec_parameters_copy(o.Stream->codecpar, parameters) < 0)
      throw FFmpegException("av_mallocz fail");
  }
}

void TTranscoder::WriteHeaders() {
  // In join mode only the first output file gets a header, as the others write into its streams.
  const int files = Engine.JoinMode ? std::min(1, Engine.OutputFileCount()) : Engine.OutputFileCount();
  bool allRtp = files > 0;
  std::vector<AVFormatContext*> written;
  for (int f = 0; f < files; ++f) {
    AVFormatContext* context = Engine.OutputFile(f).Context.get();
    // Where the sound has no times, shifting every stream by the audio encoder's start before zero (its
    // priming samples) would only delay the pictures: an empty picture would stand at the start.
    if (StoresSoundWithoutTimes(context->oformat)) context->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    const int result = av::avformat_write_header(context, nullptr);
    // A write that failed is said as such (a full disk, a size limit), not blamed on the codec parameters.
    const int writeError = context->pb != nullptr && context->pb->error < 0 ? context->pb->error : 0;
    if (result < 0 && writeError < 0)
      FailAfterMapping(FormatText("Could not write header for output file #%d: ", f) +
                       LibraryErrorText(Engine.OutputFile(f).FileName, writeError));
    if (result < 0)
      FailAfterMapping(FormatText("Could not write header for output file #%d (incorrect codec parameters ?)", f));
    written.push_back(context);
    allRtp = allRtp && std::strcmp(context->oformat->name, "rtp") == 0;
  }
  // A session description makes sense only if every output is RTP; one file of another format
  // suppresses it.
  if (allRtp) {
    // Starts as an empty string, so the text can be logged even if the library writes nothing into
    // it.
    char sdp[2048] = "";
    av::av_sdp_create(written.data(), static_cast<int>(written.size()), sdp, sizeof sdp);
    GetLogger().Log(&Engine, llInfo, "SDP:\r\n" + TrimText(sdp));
  }
}

// Runs at the end of set-up and also from FailAfterMapping, so the headers may not have been
// written yet. The file dump appears at every level, the stream list only if Verbose is not
// negative.
void TTranscoder::LogMapping() const {
  const int files = Engine.JoinMode ? std::min(1, Engine.OutputFileCount()) : Engine.OutputFileCount();
  for (int f = 0; f < files; ++f) {
    AVFormatContext* context = Engine.OutputFile(f).Context.get();
    av::av_dump_format(context, f, context->url, 1);
  }
  if (State.Verbose < 0) return;
  TFFLogger& logger = GetLogger();
  logger.Log(&Engine, llVerbose, "Stream mapping:");
  for (const TOutputStreamRec& o : OutputStreams) {
    if (o.Stream == nullptr) continue;
    const TInputStreamRec& source = InputStreams[o.SourceIndex];
    logger.LogFmt(&Engine, llVerbose, "  Stream #%d.%d -> #%d.%d (%s)", source.FileIndex, source.Index,
                  Engine.JoinMode ? 0 : o.FileIndex, o.Index, KindName(o.Stream).c_str());
    // The sync stream is named only where a map chose one other than the source.
    if (o.SyncIst != nullptr && o.SyncIst != &source)
      logger.LogFmt(&Engine, llVerbose, " [sync #%d.%d (%s)]", o.SyncIst->FileIndex, o.SyncIst->Index,
                    KindName(o.SyncIst->Stream).c_str());
  }
}

}  // namespace zephrion
