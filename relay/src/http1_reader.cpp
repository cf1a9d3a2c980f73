/*
 * Turns the bytes of one connection into whole HTTP/1 requests. read_request runs three steps on a
 * Connection: parse_head reads the request line and fields, frame decides from those fields how
 * the body ends and whether the connection stays, and read_body fetches the body. The Connection
 * keeps unread bytes between calls, so a pipelined request waits in its buffer for the next
 * read_request. A bad head comes back as a Failure, a bad body as text in the request's
 * body_error, and a connection that ends before a whole head as an empty HeadResult.
 */
#include "http1_reader.h"

#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "headers.h"
#include "kavio/text.h"
#include "request_queue.h"

namespace kavio::relay {
namespace {

// Also bounds all trailer lines of one chunked body together.
constexpr size_t kMaxHeadBytes = 64 * 1024;  // request line and headers
constexpr size_t kMaxHeaderCount = 200;
// Applies to a declared Content-Length and to the decoded sum of all chunks alike.
constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;
constexpr int kReadTimeoutMs = 30000;  // within one request
// strchr also matches the terminating NUL of its string, so without the test for 0 a zero byte
// would pass as a token character.
bool is_tchar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

// Looks for one element of a comma-separated list, ignoring case and surrounding blanks:
// "keep-alive, Close" contains "close". For the last element comma is npos, and substr cuts the
// oversized length to what is left.
bool has_token(std::string_view value, std::string_view token) {
  size_t start = 0;
  for (;;) {
    size_t comma = value.find(',', start);
    if (iequals(trim_ows(value.substr(start, comma - start)), token)) return true;
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

// Call only with a result other than Io::ok, which would come out as receive_failed.
Failure body_failure(Io io) {
  return io == Io::closed    ? Failure::closed_in_body
         : io == Io::timeout ? Failure::body_timed_out
                             : Failure::receive_failed;
}

// Reads a chunked body.
std::optional<Failure> read_chunked(Connection& conn, std::string& body) {
  for (;;) {
    std::string line;
    size_t budget = 4096;
    bool too_long = false;
    Io io = conn.read_line(line, budget, too_long, kReadTimeoutMs);
    if (io != Io::ok) return body_failure(io);
    if (too_long) return Failure::invalid_chunk_size_line;
    size_t i = 0;
    uint64_t size = 0;
    for (; i < line.size() && hex_value(line[i]) >= 0; ++i) {
      // Tested before the multiplication so that a long run of digits cannot overflow: size is at
      // most 0x400001 here, and one more digit gives at most 0x400001F. The exact limit is checked
      // once the line is parsed. For "1A" the loop yields 1, then 1 * 16 + 10 = 26.
      if (size > (kMaxBodyBytes >> 4) + 1) return Failure::body_too_large;
      size = size * 16 + static_cast<uint64_t>(hex_value(line[i]));
    }
    if (i == 0) return Failure::invalid_chunk_size;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Blanks may follow the size, and anything after a semicolon is a chunk extension, which is
    // ignored.
    if (i < line.size() && line[i] != ';') return Failure::invalid_chunk_size;
    // Checked before the chunk is read, so the body never grows past the limit.
    if (body.size() + size > kMaxBodyBytes) return Failure::body_too_large;
    if (size == 0) {
      // Trailer fields, up to the empty line; they are not forwarded.
      size_t trailer_budget = kMaxHeadBytes;
      // The budget is not renewed per line, so many short trailer lines run into the limit just as
      // one long line does.
      for (;;) {
        io = conn.read_line(line, trailer_budget, too_long, kReadTimeoutMs);
        if (io != Io::ok) return body_failure(io);
        if (too_long) return Failure::chunked_trailer_too_large;
        if (line.empty()) return std::nullopt;
      }
    }
    // read_exact appends, which joins the chunks in order into one body.
    io = conn.read_exact(body, size, kReadTimeoutMs);
    if (io != Io::ok) return body_failure(io);
    // Two bytes leave room for exactly the CRLF that must follow the data; if the chunk holds more
    // than its size announced, the line is too long or not empty.
    budget = 2;
    io = conn.read_line(line, budget, too_long, kReadTimeoutMs);
    if (io != Io::ok) return body_failure(io);
    if (too_long || !line.empty()) return Failure::missing_crlf_after_chunk;
  }
}

// Fills in method, target and http10. The line must hold exactly two spaces, so "GET /a b
// HTTP/1.1" is refused rather than guessed at.
std::optional<Failure> check_request_line(const std::string& line, ParsedHead& head) {
  // method SP target SP HTTP-version
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos || line.find(' ', sp2 + 1) != std::string::npos)
    return Failure::malformed_request_line;
  std::string method = line.substr(0, sp1);
  std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string version = line.substr(sp2 + 1);
  if (method.empty() || target.empty()) return Failure::malformed_request_line;
  for (unsigned char c : method)
    if (!is_tchar(c)) return Failure::malformed_request_line;
  // Only visible ASCII, 0x21 to 0x7E, may stand in a target; other bytes must arrive
  // percent-encoded.
  for (unsigned char c : target)
    if (c <= 0x20 || c >= 0x7F) return Failure::malformed_target;
  if (version == "HTTP/1.0") {
    head.http10 = true;
  } else if (version != "HTTP/1.1") {
    // A well-formed but unknown version such as "HTTP/2.0" is answered with 505, while "HTTP/1.10"
    // or "FTP" counts as a malformed line and gets 400.
    bool shaped = version.size() == 8 && version.starts_with("HTTP/") &&
                  std::isdigit(static_cast<unsigned char>(version[5])) && version[6] == '.' &&
                  std::isdigit(static_cast<unsigned char>(version[7]));
    return shaped ? Failure::unsupported_version : Failure::malformed_request_line;
  }
  head.request.method = std::move(method);
  head.request.target = std::move(target);
  return std::nullopt;
}

// Parse: the request line and the header fields, in order.
HeadResult parse_head(Connection& conn, bool first) {
  ParsedHead head;
  std::string line;
  // One budget for the whole head: read_line takes each line's bytes off it, skipped blank lines
  // included.
  size_t budget = kMaxHeadBytes;
  bool too_long = false;
  int skipped_blank = 0;
  for (;;) {
    // A kept-alive connection may idle between requests.
    Io io = conn.read_line(line, budget, too_long, first ? kReadTimeoutMs : kIdleTimeoutMs);
    // Neither head nor failure is set, so the caller drops the connection without an answer.
    if (io != Io::ok) return {};
    if (too_long) return {std::nullopt, Failure::head_too_large};
    if (!line.empty()) break;
    // Up to four empty lines before a request are tolerated, as some clients send a stray CRLF
    // after a body; the fifth is refused.
    if (++skipped_blank > 4) return {std::nullopt, Failure::malformed_request_line};
  }
  if (auto failure = check_request_line(line, head)) return {std::nullopt, failure};

  for (;;) {
    Io io = conn.read_line(line, budget, too_long, kReadTimeoutMs);
    if (io != Io::ok) return {};
    if (too_long) return {std::nullopt, Failure::head_too_large};
    if (line.empty()) return {std::move(head), std::nullopt};
    // Stands after the empty-line test, so a head with exactly 200 fields passes and the 201st
    // field is refused.
    if (head.request.headers.size() >= kMaxHeaderCount) return {std::nullopt, Failure::too_many_fields};
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return {std::nullopt, Failure::malformed_field};
    std::string name = line.substr(0, colon);
    // A blank is no token character, so "Host : x" is refused, and so is a folded continuation
    // line, which begins with a blank.
    for (unsigned char c : name)
      if (!is_tchar(c)) return {std::nullopt, Failure::malformed_field};
    std::string value(trim_ows(std::string_view(line).substr(colon + 1)));
    // Tabs and bytes from 0x80 up may stay in a value; other control characters, such as a lone
    // CR, are refused.
    for (unsigned char c : value)
      if ((c < 0x20 && c != '\t') || c == 0x7F) return {std::nullopt, Failure::malformed_field};
    head.request.headers.push_back({std::move(name), std::move(value)});
  }
}

// Frame: how the body is delimited, and whether the connection stays.
// Anything ambiguous is refused: a relay that reads a body differently from
// the next hop invites request smuggling.
std::optional<Failure> frame(ParsedHead& head) {
  std::optional<uint64_t> content_length;
  bool chunked = false;
  for (const auto& h : head.request.headers) {
    if (header_name_equals(h.name, "Content-Length")) {
      // Eighteen digits stay below 10^18, so the sum fits in 64 bits without an overflow check.
      if (h.value.empty() || h.value.size() > 18) return Failure::invalid_content_length;
      uint64_t n = 0;
      for (char c : h.value) {
        if (c < '0' || c > '9') return Failure::invalid_content_length;
        n = n * 10 + static_cast<uint64_t>(c - '0');
      }
      // Repeated fields are accepted when they agree: 5 and 5 pass, 5 and 6 are refused.
      if (content_length && *content_length != n) return Failure::invalid_content_length;
      content_length = n;
    } else if (header_name_equals(h.name, "Transfer-Encoding")) {
      // Only a single plain "chunked" is understood; "gzip, chunked" or a second Transfer-Encoding
      // field is refused.
      if (chunked || !iequals(h.value, "chunked")) return Failure::unsupported_transfer_encoding;
      chunked = true;
    } else if (header_name_equals(h.name, "Connection")) {
      if (has_token(h.value, "close")) head.keep_alive = false;
    } else if (header_name_equals(h.name, "Expect")) {
      if (iequals(h.value, "100-continue")) head.expect_continue = true;
    }
  }
  if (head.http10) {
    // HTTP/1.0 keeps a connection only when asked to.
    const Header* connection = find_header(head.request.headers, "Connection");
    head.keep_alive = head.keep_alive && connection && has_token(connection->value, "keep-alive");
  }
  // Tests presence, not value: even "Content-Length: 0" beside chunked is a conflict.
  if (chunked && content_length) return Failure::conflicting_framing;
  if (chunked) {
    head.body = ParsedHead::Body::chunked;
  } else if (content_length && *content_length > 0) {
    head.body = ParsedHead::Body::length;
    head.content_length = *content_length;
  }
  return std::nullopt;
}

// Reads the body the framing announced. A body that cannot be read leaves
// the request with its body_error; false when the connection is gone.
bool read_body(Connection& conn, ParsedHead& head) {
  if (head.body == ParsedHead::Body::none) return true;
  // The client may hold its body back until it sees this interim answer, so it must go out before
  // the first read. HTTP/1.0 has no interim answers.
  if (head.expect_continue && !head.http10 && !conn.write_all("HTTP/1.1 100 Continue\r\n\r\n")) return false;
  std::optional<Failure> failure;
  if (head.body == ParsedHead::Body::chunked) {
    failure = read_chunked(conn, head.request.body);
  } else if (head.content_length > kMaxBodyBytes) {
    failure = Failure::body_too_large;
  } else {
    // Reached only within the size limit, so a declared length cannot reserve more than 64 MiB.
    head.request.body.reserve(head.content_length);
    Io io = conn.read_exact(head.request.body, head.content_length, kReadTimeoutMs);
    if (io != Io::ok) failure = body_failure(io);
  }
  if (failure) {
    std::string text(to_string(*failure));
    // Only a receive error has a system error number behind it; last_error() would say nothing
    // about the other failures.
    if (*failure == Failure::receive_failed) text += std::string(": ") + std::strerror(conn.last_error());
    head.request.body_error = std::move(text);
    // After a broken body the stream position is unknown: answer, then close.
    head.request.body.clear();
    head.keep_alive = false;
  }
  return true;
}

}  // namespace

// Returns ok as soon as anything has arrived, however little; callers loop until they have enough.
// Without a socket it reports closed, so bytes given in memory end as if the peer had hung up.
Io Connection::fill(int timeout_ms) {
  if (fd_ < 0) return Io::closed;
  char chunk[64 * 1024];
  // Usually the bytes are there already (the connection was woken by
  // them): read first, wait only when there is nothing yet.
  for (;;) {
    ssize_t n;
    do {
      n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == 0) return Io::closed;
    if (n > 0) {
      buf_.append(chunk, static_cast<size_t>(n));
      return Io::ok;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return failed();
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
      r = ::poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return Io::timeout;
    // Any other wake-up, a hang-up or socket error included, goes back to recv, which tells which
    // it was.
    if (r < 0) return failed();
  }
}

// Io::ok alone does not mean a line was read: check too_long as well. In that case nothing is
// consumed and line keeps its old content.
Io Connection::read_line(std::string& line, size_t& budget, bool& too_long, int timeout_ms) {
  too_long = false;
  for (;;) {
    size_t nl = buf_.find('\n', pos_);
    if (nl != std::string::npos) {
      // The line ending counts against the budget: "Host: a" with its CRLF costs 9 bytes.
      size_t len = nl + 1 - pos_;
      if (len > budget) {
        too_long = true;
        return Io::ok;
      }
      budget -= len;
      line.assign(buf_, pos_, nl - pos_);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pos_ = nl + 1;
      return Io::ok;
    }
    // Without a newline in sight, more bytes could only make the line longer, so it is given up
    // before waiting again.
    if (buf_.size() - pos_ > budget) {
      too_long = true;
      return Io::ok;
    }
    // Drops the lines already consumed, so that the buffer does not grow with each line read.
    compact();
    Io io = fill(timeout_ms);
    if (io != Io::ok) return io;
  }
}

// Appends to out and leaves bytes beyond n buffered for the next read. With n = 10 and 4 bytes
// buffered, those 4 move out and the loop waits until 6 more are there. On failure, out keeps the
// part already moved.
Io Connection::read_exact(std::string& out, size_t n, int timeout_ms) {
  while (buf_.size() - pos_ < n) {
    // Large bodies: move what is there out first to keep the buffer small.
    size_t have = buf_.size() - pos_;
    out.append(buf_, pos_, have);
    n -= have;
    buf_.clear();
    pos_ = 0;
    Io io = fill(timeout_ms);
    if (io != Io::ok) return io;
  }
  out.append(buf_, pos_, n);
  pos_ += n;
  return Io::ok;
}

bool Connection::write_all(std::string_view data) {
  if (fd_ < 0) return true;  // nobody to tell
  Delivery delivery;
  delivery.head = std::string(data);
  delivery.with_body = false;
  return send_delivery(fd_, delivery, true);
}

void Connection::compact() {
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
}

// Call directly after the failing system call, before anything else can overwrite errno.
Io Connection::failed() {
  last_error_ = errno;
  return Io::error;
}

std::string_view to_string(Failure failure) {
  switch (failure) {
    case Failure::head_too_large: return "request head too large";
    case Failure::malformed_request_line: return "malformed request line";
    case Failure::malformed_target: return "malformed request target";
    case Failure::unsupported_version: return "HTTP version not supported";
    case Failure::too_many_fields: return "too many header fields";
    case Failure::malformed_field: return "malformed header field";
    case Failure::invalid_content_length: return "invalid Content-Length";
    case Failure::unsupported_transfer_encoding: return "unsupported Transfer-Encoding";
    case Failure::conflicting_framing: return "both Content-Length and Transfer-Encoding";
    case Failure::body_too_large: return "request body larger than 64 MiB";
    case Failure::closed_in_body: return "connection closed before the body was complete";
    case Failure::body_timed_out: return "timed out waiting for the body";
    case Failure::receive_failed: return "receive failed";
    case Failure::invalid_chunk_size_line: return "invalid chunk size line";
    case Failure::invalid_chunk_size: return "invalid chunk size";
    case Failure::chunked_trailer_too_large: return "chunked trailer too large";
    case Failure::missing_crlf_after_chunk: return "missing CRLF after chunk data";
  }
  return "request failed";
}

// read_request returns only head failures as a Failure, so body failures reach the client through
// body_error instead of this status.
int status_of(Failure failure) {
  switch (failure) {
    case Failure::head_too_large:
    case Failure::too_many_fields: return 431;
    case Failure::unsupported_version: return 505;
    default: return 400;
  }
}

// Parse, frame and read the body: the next whole request, a head to refuse,
// or nothing when the connection is gone.
HeadResult read_request(Connection& conn, bool first) {
  HeadResult parsed = parse_head(conn, first);
  // Covers both a refused head, whose failure is passed on, and a connection with nothing more to
  // read.
  if (!parsed.head) return parsed;
  if (auto failure = frame(*parsed.head)) return {std::nullopt, failure};
  if (!read_body(conn, *parsed.head)) return {};
  return parsed;
}

ReceivedRequests read_received_requests(std::string_view received) {
  Connection conn(received);
  ReceivedRequests out;
  for (bool first = true;; first = false) {
    HeadResult parsed = read_request(conn, first);
    // Bytes that stop inside a head end the loop without a refusal; bytes that stop inside a body
    // still yield a request, with its body_error set.
    if (parsed.failure) {
      out.refusal = json_error_response(status_of(*parsed.failure), to_string(*parsed.failure));
      return out;
    }
    if (!parsed.head) return out;
    const bool keep_alive = parsed.head->keep_alive;
    out.requests.push_back(std::move(parsed.head->request));
    // What follows a request that closes the connection is not read, as on a live connection.
    if (!keep_alive) return out;
  }
}

}  // namespace kavio::relay
