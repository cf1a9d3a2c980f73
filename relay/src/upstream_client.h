// Upstream HTTP exchanges with libcurl: a fresh handle per exchange over
// kept connections (and TLS sessions); nothing else of an exchange
// (headers, cookies, authentication) reaches the next. One at a time on the
// calling thread (fetch_upstream), or several at once on one thread
// (UpstreamPool).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loopback.h"
#include "relay_detail.h"

namespace kavio::relay {

struct UpstreamRequest {
  std::string method;
  std::string url;
  std::vector<Header> headers;  // already filtered; sent in this order
  std::string body;             // sent only when not empty
  bool client_sets_accept_encoding = false;
  bool client_sets_user_agent = false;
  // Held to every address connected for this exchange: run before a new
  // connection is opened (so a refused address gets no packet at all) and
  // again on the connection used, a kept one included, before the request
  // goes out. It gets the address being asked for, the numeric address
  // connected to, and whether that is a proxy's. A refusal text ends the
  // exchange as no answer with that text. When set, the proxy variables
  // are read here rather than by libcurl, so that the check knows which
  // connections go to a proxy.
  std::function<std::optional<std::string>(const HostPort& target, std::string_view peer_ip, bool via_proxy)>
      check_connection;
  // When set, redirects are not followed by libcurl but here, at most 5,
  // each next address (already resolved against the last) first given to
  // this: it may rewrite the address to fetch, or return a refusal text,
  // which ends the exchange as no answer with that text. Unset: libcurl
  // follows up to 5 redirects itself.
  std::function<std::optional<std::string>(std::string& next_address)> check_redirect;
  // The largest answer body taken, in bytes (0: no bound). A larger one ends
  // the exchange as no answer with `too_large` set, as soon as its
  // Content-Length or its bytes show it.
  size_t max_body_bytes = 0;
};

struct UpstreamResult {
  enum class Outcome {
    answered,     // status, content type and body are set
    no_answer,    // no final answer obtained (connect, TLS, time-out, ...)
    body_failed,  // the final answer's head arrived, its body did not
  };
  Outcome outcome = Outcome::no_answer;
  long status = 0;
  std::optional<std::string> content_type;
  std::string body;
  std::string error;       // for no_answer and body_failed
  bool too_large = false;  // the answer was larger than max_body_bytes
  // A redirect's next address, resolved, while check_redirect is set (used
  // here to follow it; a result handed on never has it).
  std::optional<std::string> redirect_to;
};

// One exchange to its end, over the calling thread's kept connections.
UpstreamResult fetch_upstream(const RelayConfig& config, const UpstreamRequest& request);

// Exchanges run side by side on the one thread that calls run(), over one
// connection cache of their own: HTTP/2 streams share a connection, and an
// HTTP/1.1 origin gets at most `connections_per_host` connections. Every
// exchange is held to its own request's connection check, as with
// fetch_upstream.
class UpstreamPool {
 public:
  using Done = std::function<void(UpstreamResult)>;
  explicit UpstreamPool(long connections_per_host);
  ~UpstreamPool();
  UpstreamPool(const UpstreamPool&) = delete;
  UpstreamPool& operator=(const UpstreamPool&) = delete;

  // Starts an exchange; `done` gets its result, called by run() (or here,
  // when the exchange cannot even start).
  void start(const RelayConfig& config, UpstreamRequest request, Done done);
  size_t running() const { return running_.size(); }
  // Moves every exchange on and hands on the results of those that ended;
  // when none ended, waits up to `timeout_ms` for more to do or for wake().
  void run(int timeout_ms);
  // From any thread: ends run()'s current wait at once.
  void wake();

 private:
  struct Running;
  void launch(std::unique_ptr<Running> running);
  void* multi_ = nullptr;
  void* share_ = nullptr;
  std::map<void*, std::unique_ptr<Running>> running_;
};

// While `*flag` is set, exchanges run by the calling thread end at once (as
// no answer): a stopping relay does not wait for a stalled upstream.
// nullptr: nothing ends them early.
void cancel_upstream_exchanges_on(const std::atomic<bool>* flag);

// Starts loading the roots that upstream certificates are checked against
// (the system's and the configured extra file), so that the first page
// does not wait for it.
void warm_trust_store(const RelayConfig& config);

}  // namespace kavio::relay
