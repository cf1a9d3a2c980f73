#include "upstream_client.h"

#include "kavio/text.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kavio::relay {
namespace {

constexpr const char* kUserAgent = "kavio-relay/1.2.0";
constexpr long kMaxIdleReuseSeconds = 4;

void ensure_curl_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Exchange {
  std::string body;
  // Head of the answer being received; reset at every status line, so
  // after redirects it describes the last answer.
  long head_status = 0;
  std::optional<std::string> head_content_type;
  bool head_has_location = false;
  bool head_complete = false;
  // Progress watch for the stall bound.
  std::chrono::steady_clock::time_point last_progress;
  curl_off_t last_dl = -1, last_ul = -1;
  std::chrono::milliseconds stall_timeout{0};
  bool stalled = false;
  // Connection check (see UpstreamRequest::check_connection).
  CURL* handle = nullptr;
  const UpstreamRequest* request = nullptr;
  std::optional<std::string> refused;
  // This hop's address (redirects followed here are new exchanges), and
  // whether its connections go to a proxy.
  std::optional<HostPort> hop;
  bool via_proxy = false;
  // The body went past the request's max_body_bytes.
  bool too_large = false;
  // The attempt on the current connection: whether any byte of the request
  // went out on it, and whether any answer came back. libcurl sends a
  // request again on a fresh connection when a reused one died without an
  // answer; that is refused once the first attempt may have reached the
  // service.
  bool attempt_sent = false;
  bool answer_seen = false;
  const std::atomic<bool>* cancel = nullptr;
  bool cancelled = false;
  // A HEAD that carries a body: libcurl cannot be told that the answer has
  // none (its no-body switch also drops the request body), so the exchange
  // ends here once the final head is complete.
  bool stop_after_head = false;
  bool stopped_after_head = false;
};

bool is_redirect_status(long s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t limit = ex->request->max_body_bytes;
  if (limit > 0 && ex->body.size() + size * n > limit) {
    ex->too_large = true;
    return 0;  // ends the transfer
  }
  ex->body.append(data, size * n);
  return size * n;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * n);
  // A field's value, without the line's end and optional white space.
  auto value_after = [&](size_t name_length) {
    std::string_view v = line.substr(name_length);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
    return std::string(trim_ows(v));
  };
  if (line.starts_with("HTTP/")) {
    ex->answer_seen = true;
    ex->head_status = 0;
    ex->head_content_type.reset();
    ex->head_has_location = false;
    ex->head_complete = false;
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos)
      ex->head_status = std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
    // A body that belongs to an earlier answer (a redirect's) is not ours.
    ex->body.clear();
  } else if (line == "\r\n" || line == "\n") {
    if (ex->head_status >= 200) ex->head_complete = true;
    if (ex->head_complete && ex->stop_after_head && !(is_redirect_status(ex->head_status) && ex->head_has_location)) {
      ex->stopped_after_head = true;
      return 0;  // ends the transfer; not an error (see fetch_upstream)
    }
  } else if (istarts_with(line, "content-type:")) {
    ex->head_content_type = value_after(13);
  } else if (istarts_with(line, "content-length:")) {
    // Size the body once instead of growing it through many reallocations.
    long long n = std::strtoll(value_after(15).c_str(), nullptr, 10);
    const size_t limit = ex->request->max_body_bytes;
    // A bounded answer that says it is too large is not read at all (a
    // redirect's own body is never kept).
    if (limit > 0 && n > 0 && static_cast<unsigned long long>(n) > limit && !is_redirect_status(ex->head_status)) {
      ex->too_large = true;
      return 0;
    }
    if (n > 0 && n <= 64LL * 1024 * 1024) ex->body.reserve(static_cast<size_t>(n));
  } else if (istarts_with(line, "location:")) {
    ex->head_has_location = true;
  }
  return size * n;
}

int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* ex = static_cast<Exchange*>(user);
  if (ex->cancel && ex->cancel->load(std::memory_order_relaxed)) {
    ex->cancelled = true;
    return 1;
  }
  auto now = std::chrono::steady_clock::now();
  if (dlnow != ex->last_dl || ulnow != ex->last_ul) {
    ex->last_dl = dlnow;
    ex->last_ul = ulnow;
    ex->last_progress = now;
    return 0;
  }
  if (now - ex->last_progress > ex->stall_timeout) {
    ex->stalled = true;
    return 1;
  }
  return 0;
}

int on_attempt(void* user, char* peer_ip, char*, int peer_port, int) {
  auto* ex = static_cast<Exchange*>(user);
  if (ex->attempt_sent && !ex->answer_seen) {
    ex->refused = "the connection closed after the request was sent, without an answer; not sent again";
    return CURL_PREREQFUNC_ABORT;
  }
  ex->attempt_sent = false;
  ex->answer_seen = false;
  if (!ex->request->check_connection) return CURL_PREREQFUNC_OK;
  char* url = nullptr;
  curl_easy_getinfo(ex->handle, CURLINFO_EFFECTIVE_URL, &url);
  auto target = url ? host_port_of(url) : std::nullopt;
  if (!target) {
    ex->refused = "cannot read the address being fetched";
    return CURL_PREREQFUNC_ABORT;
  }
  (void)peer_port;
  ex->refused = ex->request->check_connection(*target, peer_ip ? peer_ip : "", ex->via_proxy);
  return ex->refused ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// Before a connection is opened: an address the check refuses gets no
// packet, not even a connection attempt. libcurl tries the name's next
// address, if any.
curl_socket_t open_checked_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* ex = static_cast<Exchange*>(user);
  if (purpose == CURLSOCKTYPE_IPCXN && ex->request->check_connection) {
    char ip[INET6_ADDRSTRLEN] = "";
    if (address->family == AF_INET)
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr, ip, sizeof ip);
    else if (address->family == AF_INET6)
      ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr, ip, sizeof ip);
    if (!ex->hop || !ip[0]) {
      ex->refused = "cannot read the address being connected";
      return CURL_SOCKET_BAD;
    }
    if (auto why = ex->request->check_connection(*ex->hop, ip, ex->via_proxy)) {
      ex->refused = std::move(why);
      return CURL_SOCKET_BAD;
    }
  }
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Whether no_proxy/NO_PROXY exempts `host`: "*", or a name equal to the
// host or a domain it is in (a leading "." optional), as curl reads it.
bool exempt_from_proxy(std::string host) {
  std::string list = env("no_proxy");
  if (list.empty()) list = env("NO_PROXY");
  if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(", ", start);
    if (end == std::string::npos) end = list.size();
    std::string entry = ascii_lower(std::string_view(list).substr(start, end - start));
    start = end + 1;
    if (entry.size() >= 2 && entry.front() == '[') entry = entry.substr(1, entry.size() - 2);
    if (entry == "*") return true;
    if (entry.starts_with(".")) entry.erase(0, 1);
    if (entry.empty()) continue;
    if (host == entry || (host.size() > entry.size() && host.ends_with("." + entry))) return true;
  }
  return false;
}

// The proxy for `url` from the usual variables, as curl would pick it
// (http_proxy for http, https_proxy/HTTPS_PROXY for https, else
// all_proxy/ALL_PROXY; upper-case HTTP_PROXY never); empty: direct.
std::string proxy_for(const std::string& url) {
  auto target = host_port_of(url);
  if (!target || is_loopback_host(target->host) || exempt_from_proxy(target->host)) return "";
  std::string proxy = url.starts_with("https:") ? env("https_proxy") : env("http_proxy");
  if (proxy.empty() && url.starts_with("https:")) proxy = env("HTTPS_PROXY");
  if (proxy.empty()) proxy = env("all_proxy");
  if (proxy.empty()) proxy = env("ALL_PROXY");
  return proxy;
}

// Only libcurl's report of request bytes actually handed to the socket is
// of interest here: it tells whether the attempt may have reached the
// service.
int on_debug(CURL*, curl_infotype type, char*, size_t size, void* user) {
  if ((type == CURLINFO_HEADER_OUT || type == CURLINFO_DATA_OUT) && size > 0)
    static_cast<Exchange*>(user)->attempt_sent = true;
  return 0;
}

// The roots that upstream certificates are checked against: the system's,
// from where libcurl itself would read them, and the configured extra
// file. Reading the system's few hundred roots takes tens of milliseconds;
// libcurl would do it again for every thread's first connection, on the
// first page's way. Here it is done once per extra file, on the first TLS
// connection, or beside the relay's start (warm_trust_store()).
class TrustStore {
 public:
  explicit TrustStore(const std::string& extra_file)
      : loaded_(std::async(std::launch::async, [extra_file] { return load(extra_file); }).share()) {}
  ~TrustStore() {
    if (X509_STORE* store = loaded_.get()) X509_STORE_free(store);
  }
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;
  // Waits for the loading; nullptr when a file could not be read.
  X509_STORE* get() const { return loaded_.get(); }

  static TrustStore& for_file(const std::string& extra_file) {
    static std::mutex mu;
    static std::map<std::string, std::unique_ptr<TrustStore>> stores;
    std::lock_guard lock(mu);
    auto& store = stores[extra_file];
    if (!store) store = std::make_unique<TrustStore>(extra_file);
    return *store;
  }

 private:
  static X509_STORE* load(const std::string& extra_file) {
    ensure_curl_global_init();
    std::string ca_file, ca_path;
    if (CURL* probe = curl_easy_init()) {
      char* value = nullptr;
      if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &value) == CURLE_OK && value) ca_file = value;
      value = nullptr;
      if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &value) == CURLE_OK && value) ca_path = value;
      curl_easy_cleanup(probe);
    }
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    bool ok = true;
    // As libcurl: the bundle and the hashed folder, whichever this system
    // has, and a certificate of the store may end a chain.
    if (!ca_file.empty() && X509_STORE_load_file(store, ca_file.c_str()) != 1 && ca_path.empty()) ok = false;
    if (!ca_path.empty()) X509_STORE_load_path(store, ca_path.c_str());
    if (!extra_file.empty() && X509_STORE_load_file(store, extra_file.c_str()) != 1) ok = false;
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    ERR_clear_error();
    if (!ok) {
      X509_STORE_free(store);
      return nullptr;
    }
    return store;
  }

  std::shared_future<X509_STORE*> loaded_;
};

// Every TLS connection uses the relay's loaded roots (libcurl was told to
// load none of its own).
CURLcode use_trust_store(CURL*, void* ssl_ctx, void* user) {
  X509_STORE* store = static_cast<const TrustStore*>(user)->get();
  if (!store) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
  return CURLE_OK;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A fresh connection starts with a small receive window; a picture then
// arrives in many small steps, each waiting for the relay thread to be
// scheduled. A large buffer set before connecting opens the window at once.
int widen_receive_buffer(void*, curl_socket_t fd, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) {
    int size = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  return CURL_SOCKOPT_OK;
}

// What one thread keeps between its exchanges: the multi handle, whose
// connection cache holds the thread's open upstream connections (kept
// alive, HTTP/2 where offered), and the TLS sessions of those origins. Each
// exchange still gets a fresh easy handle, so nothing else of it (headers,
// authentication, cookies: the cookie engine is never switched on) reaches
// the next. Per thread, not per process: the relay thread's service calls
// and the picture thread's pool have their own connections, and a thread
// serves one relay, so one relay's TLS settings never vouch for another's
// session.
struct ThreadEngine {
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  ThreadEngine() {
    ensure_curl_global_init();
    multi = curl_multi_init();
    if (multi) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 8L);
    share = curl_share_init();
    if (share) curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~ThreadEngine() {
    if (multi) curl_multi_cleanup(multi);
    if (share) curl_share_cleanup(share);
  }
};

ThreadEngine& engine() {
  thread_local ThreadEngine e;
  return e;
}

thread_local const std::atomic<bool>* thread_cancel = nullptr;

// Runs one easy handle to its end on this thread's engine.
CURLcode perform(CURL* h) {
  CURLM* multi = engine().multi;
  if (!multi) return curl_easy_perform(h);
  if (curl_multi_add_handle(multi, h) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
        result = msg->data.result;
        done = true;
      }
    }
    // Waits at most until libcurl's next time-out (connect, total, the
    // progress calls that watch for a stall).
    if (!done && running > 0 && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (!done && running == 0) {
      // nothing left to run and no word of the end: it will not come
      result = CURLE_FAILED_INIT;
      done = true;
    }
  }
  curl_multi_remove_handle(multi, h);
  return result;
}

// One exchange with everything its easy handle points at; it stays in
// place (it is never moved) while libcurl runs it.
struct Transfer {
  const RelayConfig* config = nullptr;
  Exchange ex;
  std::unique_ptr<CURL, CurlDeleter> curl;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  std::unique_ptr<curl_slist, SlistDeleter> resolve;
  char errbuf[CURL_ERROR_SIZE] = {0};
};

// Sets up one exchange on a fresh easy handle; the setup error, if any.
std::optional<std::string> prepare(Transfer& t, const RelayConfig& config, const UpstreamRequest& request,
                                   CURLSH* share) {
  ensure_curl_global_init();
  t.curl.reset(curl_easy_init());
  if (!t.curl) return "failed to create HTTP client";
  CURL* h = t.curl.get();
  Exchange& ex = t.ex;
  t.config = &config;
  ex.handle = h;
  ex.request = &request;
  ex.cancel = thread_cancel;
  ex.stall_timeout = config.upstream_stall_timeout;
  ex.last_progress = std::chrono::steady_clock::now();
  char* errbuf = t.errbuf;

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Forward the target as given; dot segments are the upstream's business.
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  // Only web addresses: an upstream or picture address must never make the
  // relay read files or speak other protocols, also after a redirect.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
  // A kept connection is only used while it is surely still open at the
  // other end. One the server closed a while ago is seen dead and replaced
  // before anything is sent; but one it closes just as a request goes out
  // cannot be told from a service that read the request and died, and such
  // a request is not sent again. Servers commonly let idle connections go
  // after 5 s (cpp-httplib, Apache) or more (nginx: 75 s): a connection idle
  // for 4 s is not reused, so that race does not arise with them.
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, kMaxIdleReuseSeconds);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  if (share) curl_easy_setopt(h, CURLOPT_SHARE, share);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, on_debug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, &ex);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(config.upstream_total_timeout.count()));
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
  if (!request.check_redirect) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  }
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, on_attempt);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &ex);
  // http_proxy and friends are honoured for remote origins, but a service
  // on this machine is reached directly: a proxy elsewhere cannot see it,
  // and would otherwise read every call the page makes to it.
  if (auto target = host_port_of(request.url); target && is_loopback_host(target->host))
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  if (request.check_connection) {
    ex.hop = host_port_of(request.url);
    const std::string proxy = proxy_for(request.url);
    ex.via_proxy = !proxy.empty();
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    // The decision above is the whole of it: libcurl must not read
    // no_proxy again and go direct where the check expects a proxy.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_checked_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &ex);
  }
  for (const auto& entry : config.resolve_overrides) {
    curl_slist* next = curl_slist_append(t.resolve.get(), entry.c_str());
    if (!next) return "out of memory";
    (void)t.resolve.release();
    t.resolve.reset(next);
  }
  if (t.resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, t.resolve.get());
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, use_trust_store);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &TrustStore::for_file(config.extra_ca_file));
  // The page must always get a body it can read, and no Content-Encoding
  // is passed back: decode whatever the upstream compressed with (gzip,
  // deflate, br, zstd). Offer only gzip when the page offered nothing; when
  // it offered its own list, that list goes upstream unchanged.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, request.client_sets_accept_encoding ? "" : "gzip");
  if (!request.client_sets_user_agent) curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  // Bodies are held whole anyway: read them in large pieces, so a picture
  // costs a few wake-ups rather than one per 16 KiB.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024);
  curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, widen_receive_buffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);

  // The page's method goes upstream as it is, also with a body on GET or
  // HEAD (libcurl would make those a POST). HEAD reads no answer body.
  const bool has_body = !request.body.empty();
  if (request.method == "HEAD") {
    if (has_body)
      ex.stop_after_head = true;
    else
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  }
  if (has_body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }
  if (request.method == "GET" && !has_body) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (!(request.method == "HEAD" && !has_body) && !(request.method == "POST" && has_body)) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  std::unique_ptr<curl_slist, SlistDeleter>& headers = t.headers;
  auto append = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) return false;
    (void)headers.release();
    headers.reset(next);
    return true;
  };
  auto page_sent = [&](std::string_view name) {
    for (const auto& hdr : request.headers)
      if (iequals(hdr.name, name)) return true;
    return false;
  };
  for (const auto& hdr : request.headers) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    if (!append(hdr.value.empty() ? hdr.name + ";" : hdr.name + ": " + hdr.value)) return "out of memory";
  }
  // libcurl adds "Accept: */*" to every request and a form Content-Type to
  // every body, and "Expect: 100-continue" to large bodies (waiting for it,
  // though the relay already holds the whole body). "Name:" removes what
  // libcurl would add; the upstream sees only what the page sent.
  for (std::string_view name : {"Accept", "Content-Type", "Expect"})
    if (!page_sent(name)) append(std::string(name) + ":");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  return std::nullopt;
}

// The result of an exchange that libcurl ended with `rc`.
UpstreamResult conclude(Transfer& t, CURLcode rc) {
  UpstreamResult result;
  CURL* h = t.curl.get();
  Exchange& ex = t.ex;
  const RelayConfig& config = *t.config;
  const char* errbuf = t.errbuf;
  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && ex.stopped_after_head)) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (ex.stopped_after_head) ex.body.clear();
    result.outcome = UpstreamResult::Outcome::answered;
    result.status = status;
    result.content_type = ex.head_content_type;
    result.body = std::move(ex.body);
    if (t.ex.request->check_redirect && is_redirect_status(status)) {
      char* next = nullptr;
      if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next) result.redirect_to = next;
    }
    return result;
  }
  if (ex.too_large) {
    result.too_large = true;
    result.error = "answer larger than " + std::to_string(ex.request->max_body_bytes) + " bytes";
    return result;
  }
  if (ex.refused) {
    result.error = *ex.refused;
  } else if (ex.cancelled) {
    result.error = "the relay is stopping";
  } else if (ex.stalled) {
    result.error =
        "upstream stalled: no data moved for " + std::to_string(config.upstream_stall_timeout.count()) + " ms";
  } else {
    result.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  }
  // The last answer's head arrived in full and it was not a redirect that
  // was about to be followed: the failure is in reading its body.
  bool followed = is_redirect_status(ex.head_status) && ex.head_has_location;
  if (ex.head_complete && !followed && rc != CURLE_TOO_MANY_REDIRECTS) {
    result.outcome = UpstreamResult::Outcome::body_failed;
    result.status = ex.head_status;
  }
  return result;
}

constexpr int kMaxRedirects = 5;

// For an exchange whose redirects are followed here: the next address to
// fetch, or nothing when `result` is final (a refused or one too many
// redirect turns it into no answer).
std::optional<std::string> next_hop(const UpstreamRequest& request, UpstreamResult& result, int& hops) {
  if (!request.check_redirect || !result.redirect_to) return std::nullopt;
  std::string next = std::move(*result.redirect_to);
  result.redirect_to.reset();
  std::optional<std::string> refusal;
  if (++hops > kMaxRedirects)
    refusal = "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed";
  else
    refusal = request.check_redirect(next);
  if (!refusal) return next;
  result = UpstreamResult{};
  result.error = *refusal;
  return std::nullopt;
}

}  // namespace

void cancel_upstream_exchanges_on(const std::atomic<bool>* flag) { thread_cancel = flag; }

void warm_trust_store(const RelayConfig& config) { TrustStore::for_file(config.extra_ca_file); }

UpstreamResult fetch_upstream(const RelayConfig& config, const UpstreamRequest& request) {
  UpstreamRequest hop = request;
  int hops = 0;
  for (;;) {
    Transfer t;
    if (auto error = prepare(t, config, hop, engine().share)) {
      UpstreamResult result;
      result.error = *error;
      return result;
    }
    UpstreamResult result = conclude(t, perform(t.curl.get()));
    auto next = next_hop(hop, result, hops);
    if (!next) return result;
    hop.url = std::move(*next);
  }
}

// An exchange of the pool: its own copy of the request, and what to do
// with its result.
struct UpstreamPool::Running {
  UpstreamRequest request;
  Done done;
  std::unique_ptr<Transfer> transfer = std::make_unique<Transfer>();
  const RelayConfig* config = nullptr;
  int hops = 0;  // redirects followed so far
};

UpstreamPool::UpstreamPool(long connections_per_host) {
  ensure_curl_global_init();
  multi_ = curl_multi_init();
  if (multi_) {
    // HTTP/2 streams share one connection (the default, said here because
    // the first page's single handshake rests on it); an HTTP/1.1 origin
    // gets at most as many connections as a browser opens.
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, connections_per_host);
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 2 * connections_per_host);
  }
  share_ = curl_share_init();
  if (share_) curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

UpstreamPool::~UpstreamPool() {
  for (auto& [handle, running] : running_) curl_multi_remove_handle(multi_, handle);
  running_.clear();
  if (multi_) curl_multi_cleanup(multi_);
  if (share_) curl_share_cleanup(share_);
}

void UpstreamPool::start(const RelayConfig& config, UpstreamRequest request, Done done) {
  auto running = std::make_unique<Running>();
  running->request = std::move(request);
  running->done = std::move(done);
  running->config = &config;
  launch(std::move(running));
}

void UpstreamPool::launch(std::unique_ptr<Running> running) {
  const RelayConfig& config = *running->config;
  running->transfer = std::make_unique<Transfer>();
  Transfer& t = *running->transfer;
  std::optional<std::string> error =
      multi_ ? prepare(t, config, running->request, share_) : "failed to create HTTP client";
  if (!error) {
    CURL* h = t.curl.get();
    // Over https, a picture waits for the first connection's word on
    // HTTP/2 instead of opening one of its own: the first page then pays
    // one handshake, as a browser's does. Plain http is HTTP/1.1, where
    // waiting would only cost a round trip.
    if (running->request.url.starts_with("https:")) curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
    if (curl_multi_add_handle(multi_, h) == CURLM_OK) {
      running_.emplace(h, std::move(running));
      return;
    }
    error = "failed to start the exchange";
  }
  UpstreamResult result;
  result.error = *error;
  running->done(std::move(result));
}

void UpstreamPool::run(int timeout_ms) {
  if (!multi_) return;
  int still = 0;
  curl_multi_perform(multi_, &still);
  int queued = 0;
  bool ended = false;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    auto it = running_.find(msg->easy_handle);
    if (it == running_.end()) continue;
    const CURLcode rc = msg->data.result;
    curl_multi_remove_handle(multi_, it->first);
    std::unique_ptr<Running> done = std::move(it->second);
    running_.erase(it);
    UpstreamResult result = conclude(*done->transfer, rc);
    if (auto next = next_hop(done->request, result, done->hops)) {
      // The picture keeps its slot for its next hop.
      done->request.url = std::move(*next);
      launch(std::move(done));
      continue;
    }
    done->done(std::move(result));
    ended = true;
  }
  // A freed slot goes to the next waiting picture at once.
  if (ended) return;
  // Waits at most until libcurl's next time-out (connect, total, the
  // progress calls that watch for a stall), or until wake().
  curl_multi_poll(multi_, nullptr, 0, timeout_ms, nullptr);
}

void UpstreamPool::wake() {
  if (multi_) curl_multi_wakeup(multi_);
}

}  // namespace kavio::relay
