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

class RelayJob {
 public:
  explicit RelayJob(RelayRequest request) : request_(std::move(request)) {}
  const RelayRequest& request() const { return request_; }

  // Called by the relay thread (or with nothing when the relay stops).
  void complete(std::optional<RelayResponse> response);
  // Called by the connection thread; empty when the relay stopped first.
  std::optional<RelayResponse> wait();

 private:
  RelayRequest request_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::optional<RelayResponse> response_;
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
