// The relay's HTTP/1.x front: accepts loopback connections, reads complete
// requests on one thread per connection, queues service calls for the
// single relay thread and pictures for the picture thread, and
// writes each answer back to its connection.
//
// Written on plain sockets rather than with cpp-httplib's server: that
// server keeps headers in a name-sorted map (the page's header order and
// the fixed order of the cross-origin headers would be lost), accepts only
// a fixed list of methods, reads bodies before any handler sees the request
// (so a broken body cannot get the relay's JSON error), turns multipart
// bodies into parsed form fields, and rewrites answers (gzip/brotli of JSON
// answers, Range slicing). The relay must pass requests and answers through
// as they are.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http1_reader.h"
#include "relay_detail.h"
#include "request_queue.h"

namespace kavio::relay {

class RelayServer {
 public:
  explicit RelayServer(RelayConfig config);
  ~RelayServer();
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  // Opens the listening socket and starts accepting; the error text when
  // that fails.
  std::optional<std::string> listen();
  int port() const { return port_; }

  // The relay loop: answers queued service calls one at a time, in the
  // order they arrived, on the calling thread until stop(). Pictures are
  // answered meanwhile by the picture thread, which listen() starts.
  void serve();
  // Stops accepting, ends serve() and closes every connection; waits for
  // the connection threads.
  void stop();

 private:
  void accept_loop();
  // Answers one job on the calling thread and hands the answer on.
  void answer(RelayJob& job);
  void deliver(RelayJob& job, RelayResponse response);
  // The picture thread: up to six pictures at once on one connection cache.
  void serve_pictures();
  // One connection's requests in turn: parse the head, frame and read the
  // body, queue it for the relay thread, write the answer.
  void serve_connection(int fd);
  std::optional<Delivery> await_answer(int fd, RelayJob& job, int wake_fd);
  // Connections waiting for a request head, by when they started waiting.
  void set_waiting(int fd, bool waiting);
  void evict_oldest_waiting();

  RelayConfig config_;
  RequestQueue queue_;
  RequestQueue picture_queue_;
  std::thread picture_thread_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};
  std::mutex conns_mu_;
  std::condition_variable conns_cv_;
  std::set<int> conn_fds_;
  std::map<int, uint64_t> waiting_since_;
  uint64_t waiting_seq_ = 0;
  bool stopped_ = false;
};

}  // namespace kavio::relay
