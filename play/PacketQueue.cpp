// Packet queue of the player.
#include "play/PacketQueue.h"

namespace zephrion {

const uint8_t kFlushPayload[] = "FLUSH";

// The address decides, not the text, so a real packet with the same bytes is not mistaken for the
// marker.
bool IsFlushPacket(const AVPacket& packet) { return packet.data == kFlushPayload; }
// The flush packet also has size 0, but its data is not null, so the two tests never both hold.
bool IsEndPacket(const AVPacket& packet) { return packet.data == nullptr && packet.size == 0; }

void TPacketQueue::Init() {
  Flush();
  // Taken only after Flush has returned, because Flush locks the same non-recursive mutex.
  std::lock_guard<std::mutex> guard(Lock);
  AbortRequest = false;
}

void TPacketQueue::Flush() {
  // Declared outside the locked block so that the packets are freed after the lock is released.
  std::deque<TPacketPtr> dropped;
  {
    std::lock_guard<std::mutex> guard(Lock);
    dropped.swap(Packets);
    Bytes = 0;
  }
}

int TPacketQueue::Append(TPacketPtr packet) {
  // Read before the packet is moved away. A payload of 1000 bytes costs 1072.
  const int64_t cost = packet->size + kNodeOverhead;
  {
    std::lock_guard<std::mutex> guard(Lock);
    Packets.push_back(std::move(packet));
    Bytes += cost;
  }
  Changed.notify_one();
  return 0;
}

int TPacketQueue::Put(const AVPacket& packet) {
  // Made anew because av_packet_ref copies a payload that has no buffer reference, and the copy
  // would lose the marking address.
  if (IsFlushPacket(packet)) return PutFlush();
  TPacketPtr copy(av::av_packet_alloc());
  if (copy == nullptr || av::av_packet_ref(copy.get(), &packet) < 0) return -1;
  return Append(std::move(copy));
}

int TPacketQueue::PutFlush() {
  TPacketPtr flush(av::av_packet_alloc());
  if (flush == nullptr) return -1;
  // Never owned: the payload pointer only marks the packet.
  flush->data = const_cast<uint8_t*>(kFlushPayload);
  flush->size = 0;
  return Append(std::move(flush));
}

int TPacketQueue::PutEnd(int streamIndex) {
  TPacketPtr end(av::av_packet_alloc());
  if (end == nullptr) return -1;
  // A fresh packet has null data and size 0, which is what IsEndPacket looks for.
  end->stream_index = streamIndex;
  return Append(std::move(end));
}

void TPacketQueue::Abort() {
  {
    std::lock_guard<std::mutex> guard(Lock);
    AbortRequest = true;
  }
  // Every blocked consumer has to wake and see the abort, not just one.
  Changed.notify_all();
}

bool TPacketQueue::Aborted() const {
  std::lock_guard<std::mutex> guard(Lock);
  return AbortRequest;
}

int TPacketQueue::Get(TPacketPtr& packet, bool block) {
  {
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
      // Checked before the queue, so after an abort the packets still queued are not handed out.
      if (AbortRequest) return -1;
      if (!Packets.empty()) break;
      if (!block) return 0;
      Changed.wait(guard);
    }
    packet = std::move(Packets.front());
    Packets.pop_front();
    // Must mirror the cost in Append, or Bytes drifts away from what is queued.
    Bytes -= packet->size + kNodeOverhead;
  }
  if (Taken) Taken();
  return 1;
}

int TPacketQueue::PacketCount() const {
  std::lock_guard<std::mutex> guard(Lock);
  return static_cast<int>(Packets.size());
}

int64_t TPacketQueue::Size() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Bytes;
}

}  // namespace zephrion
