/*
 * Moves frames over a stream socket, which keeps no message boundaries: Send loops over short
 * writes, and Receive reads a fixed-size header, then exactly the payload length it gives. A close
 * between frames is a normal end; one inside a frame raises EWorkerMessage. Only sending takes a
 * lock, so one thread at a time may receive.
 */
#include "encoder/WorkerChannel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace zephrion {
namespace {

constexpr const char* kMalformed = "A conversion worker message is malformed";

}  // namespace

TWorkerChannel::TWorkerChannel(int fd) : Fd(fd) {}

TWorkerChannel::~TWorkerChannel() {
  if (Fd >= 0) ::close(Fd);
}

bool TWorkerChannel::Send(TWorkerFrameKind kind, std::span<const uint8_t> payload) {
  const std::vector<uint8_t> header = FrameHeader(kind, payload.size());
  // Held over header and payload together; otherwise another thread's bytes could land between
  // them.
  std::lock_guard<std::mutex> lock(SendLock);
  for (std::span<const uint8_t> part : {std::span<const uint8_t>(header), payload}) {
    while (!part.empty()) {
      const ssize_t sent = ::send(Fd, part.data(), part.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      part = part.subspan(static_cast<size_t>(sent));
    }
  }
  return true;
}

bool TWorkerChannel::SendEvent(const TWorkerEvent& event) { return Send(EventKind(event), EncodeEvent(event)); }

bool TWorkerChannel::ReadFully(uint8_t* data, size_t size, bool& partial) {
  size_t got = 0;
  while (got < size) {
    const ssize_t read = ::recv(Fd, data + got, size - got, 0);
    if (read < 0 && errno == EINTR) continue;
    // Zero means the other end closed; a receive error is treated the same way.
    if (read <= 0) {
      partial = got > 0;
      return false;
    }
    got += static_cast<size_t>(read);
  }
  return true;
}

std::optional<TWorkerFrame> TWorkerChannel::Receive() {
  uint8_t header[kWorkerHeaderSize];
  bool partial = false;
  if (!ReadFully(header, sizeof header, partial)) {
    if (partial) throw EWorkerMessage(kMalformed, "its header is truncated.");
    return std::nullopt;
  }
  const TFrameHeader decoded = DecodeFrameHeader(header);
  TWorkerFrame frame{decoded.Kind, std::vector<uint8_t>(decoded.PayloadSize)};
  // Even a close before the first payload byte is an error here, as the header promised more; an
  // empty payload succeeds without reading.
  if (!ReadFully(frame.Payload.data(), frame.Payload.size(), partial))
    throw EWorkerMessage(kMalformed, "it ends after " + std::string(partial ? "part" : "none") + " of its " +
                                         std::to_string(decoded.PayloadSize) + " bytes (truncated).");
  return frame;
}

// The descriptor stays open until the destructor, so a thread woken from Receive still holds a
// valid one.
void TWorkerChannel::Shutdown() { ::shutdown(Fd, SHUT_RDWR); }

void TWorkerChannel::StopReceiving() { ::shutdown(Fd, SHUT_RD); }

TChannelPair MakeChannelPair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    throw std::system_error(errno, std::generic_category(), "Cannot make the conversion worker's channel");
  return {fds[0], fds[1]};
}

}  // namespace zephrion
