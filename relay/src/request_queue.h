// Hands complete requests from the connection threads to the one relay
// thread, and each answer back to the connection that is waiting for it.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "kavio/relay.h"

namespace kavio::relay {

// How the connection wants its answer framed.
struct Framing {
  int fd = -1;
  bool keep_alive = true;
  bool head_only = false;
  bool http10 = false;
};

// An answer on its way to its connection: the serialised head, the answer
// whose body follows it, and how much of the two has already been written.
// The relay thread writes what the socket takes at once, so that a small
// answer reaches the page without waking the connection thread first; the
// connection thread writes the rest, so a slow reader never holds up the
// relay thread.
struct Delivery {
  RelayResponse response;
  std::string head;
  bool close = false;
  bool with_body = true;
  size_t sent = 0;      // bytes of head and body already on the socket
  bool broken = false;  // the socket refused them: nothing more to write
};

class RelayJob {
 public:
  RelayJob(RelayRequest request, Framing framing) : request_(std::move(request)), framing_(framing) {}
  const RelayRequest& request() const { return request_; }
  const Framing& framing() const { return framing_; }

  // Called by the relay thread (or with nothing when the relay stops).
  void complete(std::optional<Delivery> delivery);
  // Called by the connection thread; empty when the relay stopped first.
  std::optional<Delivery> wait();

 private:
  RelayRequest request_;
  Framing framing_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::optional<Delivery> delivery_;
};

class RequestQueue {
 public:
  // False when the queue is closed; the job is then not taken.
  bool push(std::shared_ptr<RelayJob> job);
  // Blocks until a job arrives; nullptr once the queue is closed.
  std::shared_ptr<RelayJob> pop();
  // Wakes the relay thread and abandons every job still waiting.
  void close();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<RelayJob>> jobs_;
  bool closed_ = false;
};

}  // namespace kavio::relay
