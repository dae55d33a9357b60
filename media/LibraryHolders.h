// RAII holders for library objects: each frees its object with the library's own function.
#pragma once

#include <memory>

#include "media/Av.h"
#include "media/Crt.h"
#include "media/UnicodeIO.h"

namespace zephrion {

// Input contexts close their file too; output contexts close the file of OpenOutputIO before they go.
struct TFormatInputDeleter {
  void operator()(AVFormatContext* context) const { CloseInputFormat(&context); }
};
struct TFormatOutputDeleter {
  void operator()(AVFormatContext* context) const {
    CloseOutputIO(context);
    av::avformat_free_context(context);
  }
};
// An I/O context of OpenFileIO (or avio_open2).
struct TFileIODeleter {
  void operator()(AVIOContext* io) const { CloseFileIO(&io); }
};
struct TCodecContextDeleter {
  void operator()(AVCodecContext* context) const { av::avcodec_free_context(&context); }
};
struct TFrameDeleter {
  void operator()(AVFrame* frame) const { av::av_frame_free(&frame); }
};
struct TPacketDeleter {
  void operator()(AVPacket* packet) const { av::av_packet_free(&packet); }
};
struct TSwsDeleter {
  void operator()(SwsContext* context) const { av::sws_freeContext(context); }
};
struct TSwrDeleter {
  void operator()(SwrContext* context) const { av::swr_free(&context); }
};
struct TFilterGraphDeleter {
  void operator()(AVFilterGraph* graph) const { av::avfilter_graph_free(&graph); }
};
struct TDictionaryDeleter {
  void operator()(AVDictionary* dictionary) const { av::av_dict_free(&dictionary); }
};
struct TAudioFifoDeleter {
  void operator()(AVAudioFifo* fifo) const { av::av_audio_fifo_free(fifo); }
};
struct TBsfDeleter {
  void operator()(AVBSFContext* context) const { av::av_bsf_free(&context); }
};
struct TAvFreeDeleter {
  void operator()(void* memory) const { av::av_free(memory); }
};

using TFormatInputPtr = std::unique_ptr<AVFormatContext, TFormatInputDeleter>;
using TFormatOutputPtr = std::unique_ptr<AVFormatContext, TFormatOutputDeleter>;
using TFileIOPtr = std::unique_ptr<AVIOContext, TFileIODeleter>;
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextDeleter>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketDeleter>;
using TSwsPtr = std::unique_ptr<SwsContext, TSwsDeleter>;
using TSwrPtr = std::unique_ptr<SwrContext, TSwrDeleter>;
using TFilterGraphPtr = std::unique_ptr<AVFilterGraph, TFilterGraphDeleter>;
using TDictionaryPtr = std::unique_ptr<AVDictionary, TDictionaryDeleter>;
using TAudioFifoPtr = std::unique_ptr<AVAudioFifo, TAudioFifoDeleter>;
using TBsfPtr = std::unique_ptr<AVBSFContext, TBsfDeleter>;
template <typename T>
using TAvMemoryPtr = std::unique_ptr<T, TAvFreeDeleter>;

// A format context that never had a file (the option context of a job): freed without closing any I/O.
struct TFormatContextDeleter {
  void operator()(AVFormatContext* context) const { av::avformat_free_context(context); }
};
using TFormatContextPtr = std::unique_ptr<AVFormatContext, TFormatContextDeleter>;

// Codec parameters held apart from any stream.
struct TCodecParametersDeleter {
  void operator()(AVCodecParameters* parameters) const { av::avcodec_parameters_free(&parameters); }
};
using TCodecParametersPtr = std::unique_ptr<AVCodecParameters, TCodecParametersDeleter>;

// The open ends of a filter graph description.
struct TFilterInOutDeleter {
  void operator()(AVFilterInOut* ends) const { av::avfilter_inout_free(&ends); }
};
using TFilterInOutPtr = std::unique_ptr<AVFilterInOut, TFilterInOutDeleter>;

// A transform context (FFT and friends).
struct TTxDeleter {
  void operator()(AVTXContext* context) const { av::av_tx_uninit(&context); }
};
using TTxPtr = std::unique_ptr<AVTXContext, TTxDeleter>;

// A C runtime file (statistics files the engine writes).
struct TCrtFileDeleter {
  void operator()(FILE* file) const { crt::fclose(file); }
};
using TCrtFilePtr = std::unique_ptr<FILE, TCrtFileDeleter>;

}  // namespace zephrion
