#include "request_queue.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kavio::relay {

namespace {
constexpr int kWriteTimeoutMs = 30000;
}  // namespace

// Head and body go out in one call: a large body is never first copied
// behind the head.
bool send_delivery(int fd, Delivery& d, bool wait) {
  const std::string_view body = d.with_body ? std::string_view(d.response.body) : std::string_view();
  const size_t total = d.head.size() + body.size();
  while (!d.broken && d.sent < total) {
    iovec parts[2];
    size_t count = 0;
    if (d.sent < d.head.size()) parts[count++] = {d.head.data() + d.sent, d.head.size() - d.sent};
    const size_t body_sent = d.sent > d.head.size() ? d.sent - d.head.size() : 0;
    if (body_sent < body.size()) parts[count++] = {const_cast<char*>(body.data()) + body_sent, body.size() - body_sent};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = count;
    // Never a blocking send: a reader that stops reading must run into the
    // write time-out, not hold its thread for ever.
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      d.sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait) return true;
      pollfd p{fd, POLLOUT, 0};
      int r;
      do {
        r = ::poll(&p, 1, kWriteTimeoutMs);
      } while (r < 0 && errno == EINTR);
      if (r <= 0) d.broken = true;
    } else {
      d.broken = true;
    }
  }
  return !d.broken;
}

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
