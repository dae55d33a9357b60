// The queue of demuxed packets between the read thread and one decoder (or the audio callback), with the
// flush packet that tells the consumer to forget the decoder state of everything before it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "media/LibraryHolders.h"

namespace zephrion {

// The flush packet is recognised by this payload pointer.
extern const uint8_t kFlushPayload[];
bool IsFlushPacket(const AVPacket& packet);
// The empty packet the read thread queues at the end of the file (no payload, size 0).
bool IsEndPacket(const AVPacket& packet);

class TPacketQueue {
 public:
  // Bytes a queued packet costs besides its payload.
  static constexpr int kNodeOverhead = 72;

  TPacketQueue() = default;
  ~TPacketQueue() { Flush(); }
  TPacketQueue(const TPacketQueue&) = delete;
  TPacketQueue& operator=(const TPacketQueue&) = delete;

  // Starts (again) empty and not aborted.
  void Init();
  void Flush();
  // Queues a reference to Packet's payload (the flush packet as it is); -1 when memory is short.
  int Put(const AVPacket& packet);
  int PutFlush();
  int PutEnd(int streamIndex);
  void Abort();
  bool Aborted() const;
  // 1 with Packet filled, 0 when empty and not blocking, -1 when aborted.
  int Get(TPacketPtr& packet, bool block);
  // Runs on the consumer's thread after each Get that took a packet, outside the queue's lock: the reader
  // learns there that there is room again. Set before any consumer runs.
  void SetTakenHandler(std::function<void()> handler) { Taken = std::move(handler); }

  int PacketCount() const;
  int64_t Size() const;

 private:
  int Append(TPacketPtr packet);

  mutable std::mutex Lock;
  std::condition_variable Changed;
  std::deque<TPacketPtr> Packets;
  int64_t Bytes = 0;
  bool AbortRequest = false;
  std::function<void()> Taken;
};

}  // namespace zephrion
