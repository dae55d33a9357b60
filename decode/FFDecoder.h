// The decoder component: the media information of TCustomDecoder plus sequential decoding of the pictures
// of one video stream and their conversion to a 24-bit bitmap (the file list's thumbnails).
#pragma once

#include <cstdint>

#include "decode/CustomDecoder.h"
#include "media/Bitmap.h"
#include "media/BitmapConverter.h"

namespace zephrion {

class TFFDecoder : public TCustomDecoder {
 public:
  TFFDecoder();
  ~TFFDecoder() override;

  // Index < 0: the current stream, else the first video stream. The selected index, or -1.
  int SelectVideoStream(int index);
  // Decodes the next picture of the stream (see SelectVideoStream) into the stored picture. Pictures still
  // inside the codec when the file ends are not drained; the end of the file is sticky until CloseFile.
  // Throws std::runtime_error for an attached context: that belongs to somebody else and is never read here.
  bool Decode(int index = -1);
  // Moves the file to the key picture at or before Microseconds from the file's start and empties the codec:
  // the next Decode gives the first picture from there. False when the file cannot seek (it stays where it
  // was) or has no video stream.
  bool SeekTo(int64_t microseconds);
  // The stored picture as a 24-bit bitmap; without one Bitmap stays as it is.
  bool CopyToBitmap(Bitmap& bitmap);

  void ScanStreams() override;
  void CloseFile() override;

  AVCodecContext* OpenVideoCodec() const { return FOpenVideoCodec.get(); }
  int MainStreamIndex() const { return FMainStreamIndex; }
  int64_t MainStreamStartTime() const { return FMainStreamStartTime; }
  int CurrentVideoStream() const { return FCurrentVideoStream; }
  bool EndOfStream() const { return FEndOfStream; }
  int PictureFormat() const { return FPictureFormat; }
  int PictureWidth() const { return FPictureWidth; }
  int PictureHeight() const { return FPictureHeight; }
  bool KeyFrame() const { return FKeyFrame; }
  int PictureType() const { return FPictureType; }
  int64_t FramePTS() const { return FFramePTS; }  // microseconds from the stream start
  int64_t PacketDTS() const { return FPacketDTS; }
  int64_t PacketPTS() const { return FPacketPTS; }
  int PacketStreamIndex() const { return FPacketStreamIndex; }
  int64_t BytePosition() const { return FBytePosition; }
  int64_t LastFramePTS() const { return FLastFramePTS; }
  int64_t LastBytePosition() const { return FLastBytePosition; }
  bool PictureReady() const { return FPictureReady; }
  const TPicture& Picture() const { return FPicture; }

 private:
  // The packet last handed to the codec: the one that completes the next picture it gives back.
  struct TSentPacket {
    int64_t DTS = AV_NOPTS_VALUE;
    int64_t PTS = AV_NOPTS_VALUE;
    int Flags = 0;
    int StreamIndex = -1;
  };

  bool CheckReadable();
  bool OpenCodec(int index);
  void CloseCodec();
  void ResetFrameState();
  bool StorePicture(const AVFrame& frame, int64_t bytePosition);

  TCodecContextPtr FOpenVideoCodec;
  int FOpenVideoCodecStream = -1;
  TBitmapConverter FConverter{24};
  TFramePtr FFrame;
  TPacketPtr FPacket;
  TSentPacket FSent;

  int FMainStreamIndex = -1;
  int64_t FMainStreamStartTime = -1;
  int FCurrentVideoStream = -1;
  bool FEndOfStream = false;
  int FPictureFormat = -1;
  int FPictureWidth = -1;
  int FPictureHeight = -1;
  bool FKeyFrame = false;
  int FPictureType = 0;
  int64_t FFramePTS = AV_NOPTS_VALUE;
  int64_t FPacketDTS = AV_NOPTS_VALUE;
  int64_t FPacketPTS = AV_NOPTS_VALUE;
  int FPacketStreamIndex = -1;
  int64_t FBytePosition = -1;
  int64_t FLastFramePTS = AV_NOPTS_VALUE;
  int64_t FLastBytePosition = -1;
  bool FPictureReady = false;

  // Copy of the decoded picture over a buffer that only ever grows.
  TPicture FPicture;
  TAvMemoryPtr<uint8_t> FPictureBuffer;
  int FPictureBufferSize = 0;
};

}  // namespace zephrion
