// The files of a job as opening them leaves them: each input with its demuxer context and one decoder
// record per stream, each output with its muxer context and one encoder record per stream. The run's
// set-up builds its input-stream and output-stream records from these.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/OptionState.h"
#include "media/LibraryHolders.h"

namespace zephrion {

struct TInputStreamEntry {
  AVStream* Stream = nullptr;
  // The decoder named by the codec option when the file was opened; none: the set-up finds one by codec id.
  const AVCodec* Codec = nullptr;
  // Decoder context holding the stream's parameters and the decoding options (not yet open).
  TCodecContextPtr CodecContext;
  int64_t PreRollPackets = 0;  // the stream's first packets that lie before the file's start (media/PreRoll.h)
};

struct TInputFileEntry {
  TFormatInputPtr Context;
  std::string FileName;
  std::vector<TInputStreamEntry> Streams;
};

struct TOutputStreamEntry {
  AVStream* Stream = nullptr;
  // The encoder chosen by name or guessed from the format; none for a copied stream or when none exists.
  const AVCodec* Codec = nullptr;
  // Encoder context (not yet open); for a copied stream it only carries the copied settings.
  TCodecContextPtr CodecContext;
  bool StreamCopy = false;
  TBsfChain BsfChain;
};

struct TOutputFileEntry {
  TFormatOutputPtr Context;
  std::string FileName;
  std::vector<TOutputStreamEntry> Streams;
};

// Which kinds of streams the inputs have.
using TInputKinds = TPerStreamKind<bool>;

}  // namespace zephrion
