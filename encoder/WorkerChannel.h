// One end of the connection between the encoder component and a conversion worker: a Unix stream socket
// (a pipe both ways) carrying frames of WorkerProtocol.h. Sending never raises SIGPIPE: a closed other end
// makes Send return false. Frames are sent whole under a lock, so several threads may send.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "encoder/WorkerProtocol.h"

namespace zephrion {

struct TWorkerFrame {
  TWorkerFrameKind Kind = TWorkerFrameKind::Job;
  std::vector<uint8_t> Payload;
};

class TWorkerChannel {
 public:
  // Takes the descriptor (closed with the channel).
  explicit TWorkerChannel(int fd);
  ~TWorkerChannel();
  TWorkerChannel(const TWorkerChannel&) = delete;
  TWorkerChannel& operator=(const TWorkerChannel&) = delete;

  // False when the other end is gone.
  bool Send(TWorkerFrameKind kind, std::span<const uint8_t> payload = {});
  bool SendEvent(const TWorkerEvent& event);
  // The next frame, waiting for it; nullopt when the other end closed between frames. A frame cut short
  // or with a bad header raises EWorkerMessage.
  std::optional<TWorkerFrame> Receive();
  // Ends both directions: a Receive waiting on another thread returns nullopt.
  void Shutdown();
  // Ends the receiving direction only: a waiting Receive returns nullopt, sending still works.
  void StopReceiving();
  int Descriptor() const { return Fd; }

 private:
  // False when the other end closed before the first byte (or any byte, with Partial set when some came).
  bool ReadFully(uint8_t* data, size_t size, bool& partial);

  int Fd;
  std::mutex SendLock;
};

// A connected pair of channels' descriptors, both close-on-exec.
struct TChannelPair {
  int Parent = -1;
  int Child = -1;
};
TChannelPair MakeChannelPair();

}  // namespace zephrion
