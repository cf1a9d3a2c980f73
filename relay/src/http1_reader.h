// The relay front's HTTP/1 reading: request line, header fields, body
// framing (Content-Length or chunked) and the body itself, from a socket or
// from bytes already received. The socket loop (http_server.cpp) decides
// what happens to each request read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relay_detail.h"

namespace kavio::relay {

// Between requests on a kept-alive connection.
inline constexpr int kIdleTimeoutMs = 60000;

enum class Io { ok, closed, timeout, error };

// A connection with its read buffer.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  // Bytes already received and nothing more to come: the front's reading
  // on its own, without a socket.
  explicit Connection(std::string_view received) : buf_(received) {}

  // Waits for more bytes and appends them to the buffer.
  Io fill(int timeout_ms);
  // One line without its CRLF (a bare LF is accepted too). `budget` bounds
  // the bytes the line may use and is reduced by them.
  Io read_line(std::string& line, size_t& budget, bool& too_long, int timeout_ms);
  Io read_exact(std::string& out, size_t n, int timeout_ms);

  bool has_buffered() const { return pos_ < buf_.size(); }
  // The system's error number of the last Io::error.
  int last_error() const { return last_error_; }

  bool write_all(std::string_view data);

 private:
  void compact();
  Io failed();
  int fd_ = -1;
  int last_error_ = 0;
  std::string buf_;
  size_t pos_ = 0;
};

// Everything the front itself refuses or fails at, as named values with one
// text each. A refused head is answered with its status and the connection
// closed; a failed body reaches the relay thread as the request's
// body_error, which the relay answers like any other request.
enum class Failure {
  // the request head
  head_too_large,
  malformed_request_line,
  malformed_target,
  unsupported_version,
  too_many_fields,
  malformed_field,
  invalid_content_length,
  unsupported_transfer_encoding,
  conflicting_framing,
  // the body
  body_too_large,
  closed_in_body,
  body_timed_out,
  receive_failed,
  invalid_chunk_size_line,
  invalid_chunk_size,
  chunked_trailer_too_large,
  missing_crlf_after_chunk,
};

std::string_view to_string(Failure failure);
// The status a refused head is answered with.
int status_of(Failure failure);

struct ParsedHead {
  RelayRequest request;
  bool http10 = false;
  bool keep_alive = true;
  enum class Body { none, length, chunked } body = Body::none;
  uint64_t content_length = 0;
  bool expect_continue = false;
};

// What parse_head found: a request head, a head to refuse, or nothing more
// on this connection (closed, idle too long, a receive error).
struct HeadResult {
  std::optional<ParsedHead> head;
  std::optional<Failure> failure;
};

// Parse, frame and read the body: the next whole request, a head to refuse,
// or nothing when the connection is gone. `first`: the connection's first
// request (a later one may idle before it starts).
HeadResult read_request(Connection& conn, bool first);

// What the front makes of bytes a connection sent (and then nothing more):
// the requests as they would reach the relay thread, in order, and the
// answer that refused a head and ended the connection, if one did. The
// same reading as a live connection's, for the fuzz target and tests.
struct ReceivedRequests {
  std::vector<RelayRequest> requests;
  std::optional<RelayResponse> refusal;
};
ReceivedRequests read_received_requests(std::string_view received);

}  // namespace kavio::relay
