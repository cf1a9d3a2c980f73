// Hands complete requests from the connection threads to the one relay
// thread, and each answer back to the connection that is waiting for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "relay_detail.h"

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

  size_t total() const { return head.size() + (with_body ? response.body.size() : 0); }
  // Whether the connection thread has anything left to do for it.
  bool needs_connection() const { return close || broken || sent < total(); }
};

// Writes a delivery on from where it stands, head and body in one call
// where the socket takes them. With `wait` false it stops as soon as the
// socket would block; otherwise it waits for room up to the write
// time-out. False once the socket failed or timed out.
bool send_delivery(int fd, Delivery& d, bool wait);

// One request on its way through the relay thread. The connection thread
// sleeps on its socket and on `wake_fd` (an eventfd) at once: an answer
// that the relay thread wrote whole and that leaves the connection open
// needs nothing more from the connection thread, so it is not woken for it
// and next wakes when the page sends its next request.
class RelayJob {
 public:
  RelayJob(RelayRequest request, Framing framing, int wake_fd)
      : request_(std::move(request)), framing_(framing), wake_fd_(wake_fd) {}
  const RelayRequest& request() const { return request_; }
  const Framing& framing() const { return framing_; }

  // Called by the relay thread (or with nothing when the relay stops).
  // Wakes the connection thread when it has something left to do.
  void complete(std::optional<Delivery> delivery);

  // Connection thread: whether the relay thread is done with the job, and
  // since when.
  std::optional<std::chrono::steady_clock::time_point> done_at();
  // Connection thread: blocks until the job is done and takes its answer;
  // empty when the relay stopped first.
  std::optional<Delivery> take();

 private:
  RelayRequest request_;
  Framing framing_;
  int wake_fd_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::chrono::steady_clock::time_point done_at_;
  std::optional<Delivery> delivery_;
};

class RequestQueue {
 public:
  // False when the queue is closed; the job is then not taken.
  bool push(std::shared_ptr<RelayJob> job);
  // Blocks until a job arrives; nullptr once the queue is closed.
  std::shared_ptr<RelayJob> pop();
  // The next job if one is waiting, without blocking; `closed` says
  // whether the queue is closed.
  std::shared_ptr<RelayJob> try_pop(bool& closed);
  // Wakes the relay thread and abandons every job still waiting.
  void close();
  // Called (under the queue's lock) at every push and at close, for a
  // taker that waits on something else than pop(). Empty: none.
  void set_waker(std::function<void()> waker);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<RelayJob>> jobs_;
  bool closed_ = false;
  std::function<void()> waker_;
};

}  // namespace kavio::relay
