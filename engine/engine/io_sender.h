#pragma once
// The sending end of the audio io thread's request channel (the requests: io_requests.h).

#include <memory>

namespace io {

struct Request;
struct RequestQueue;
struct SendingEnd;

// Copies share the one channel; when the last copy is gone the io thread serves what is
// queued and ends. Any thread.
class RequestSender {
 public:
  RequestSender() = default;
  explicit RequestSender(std::shared_ptr<RequestQueue> queue);
  // False when the io thread is gone (or was never started).
  bool send(Request request) const;
  // The end of the engine: asks the io thread to stop; a vanished thread is no concern.
  void stop() const;

 private:
  std::shared_ptr<SendingEnd> end_;
};

}  // namespace io
