#include "request_queue.h"

#include <unistd.h>

#include <cstdint>

namespace kavio::relay {

void RelayJob::complete(std::optional<Delivery> delivery) {
  bool wake;
  {
    std::lock_guard lock(mu_);
    wake = !delivery || delivery->needs_connection();
    delivery_ = std::move(delivery);
    done_ = true;
    done_at_ = std::chrono::steady_clock::now();
  }
  // Without waiters (the usual case) this costs no system call; a
  // connection thread waits here only when its page sent the next request
  // before this answer was done.
  cv_.notify_all();
  if (wake) {
    uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
  }
}

std::optional<std::chrono::steady_clock::time_point> RelayJob::done_at() {
  std::lock_guard lock(mu_);
  if (!done_) return std::nullopt;
  return done_at_;
}

std::optional<Delivery> RelayJob::take() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return done_; });
  return std::move(delivery_);
}

bool RequestQueue::push(std::shared_ptr<RelayJob> job) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    jobs_.push_back(std::move(job));
    if (waker_) waker_();
  }
  cv_.notify_one();
  return true;
}

std::shared_ptr<RelayJob> RequestQueue::pop() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
  if (closed_) return nullptr;
  auto job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

std::shared_ptr<RelayJob> RequestQueue::try_pop(bool& closed) {
  std::lock_guard lock(mu_);
  closed = closed_;
  if (closed_ || jobs_.empty()) return nullptr;
  auto job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

void RequestQueue::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mu_);
  waker_ = std::move(waker);
}

void RequestQueue::close() {
  std::deque<std::shared_ptr<RelayJob>> abandoned;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    abandoned.swap(jobs_);
    if (waker_) waker_();
  }
  cv_.notify_all();
  for (auto& job : abandoned) job->complete(std::nullopt);
}

}  // namespace kavio::relay
