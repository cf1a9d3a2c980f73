#include "request_queue.h"

namespace kavio::relay {

void RelayJob::complete(std::optional<Delivery> delivery) {
  {
    std::lock_guard lock(mu_);
    delivery_ = std::move(delivery);
    done_ = true;
  }
  cv_.notify_all();
}

std::optional<Delivery> RelayJob::wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return done_; });
  return std::move(delivery_);
}

bool RequestQueue::push(std::shared_ptr<RelayJob> job) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    jobs_.push_back(std::move(job));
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

void RequestQueue::close() {
  std::deque<std::shared_ptr<RelayJob>> abandoned;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    abandoned.swap(jobs_);
  }
  cv_.notify_all();
  for (auto& job : abandoned) job->complete(std::nullopt);
}

}  // namespace kavio::relay
