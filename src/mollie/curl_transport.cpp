/*
 * Performs HTTPS calls with libcurl, safe to use from many threads because each call borrows a
 * handle of its own from a pool. `perform` builds the header list, borrows a handle, resets and
 * configures it, runs the transfer and gives the handle back. Two callbacks collect status line
 * and body in a `Reception` that belongs to that one call. Handles keep their open connections
 * while idle, and share DNS entries and TLS sessions through the pool's share object.
 */
#include "mollie/internal/curl_transport.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/output.hpp"

namespace mollie {
namespace {

// Idle handles kept for reuse, each with its open connection. Enough for the
// shop's concurrent buyers; beyond it a returned handle is closed instead.
constexpr std::size_t kMaxIdleHandles = 16;
constexpr const char* kUserAgent = "mirel-site";

// The result is kept, so after a failed set-up each later constructor throws the same error
// instead of using curl.
void initCurlOnce() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) {
    throw base::StartupError(fmt::format("curl: {}", curl_easy_strerror(result)));
  }
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Lives on the stack of `perform`; the callbacks reach it through their user pointer.
struct Reception {
  std::size_t maxBodyBytes = 0;
  bool bodyTooLarge = false;
  std::string statusLine;
  std::string body;
};

size_t receiveBody(char* data, size_t size, size_t count, void* user) {
  auto& reception = *static_cast<Reception*>(user);
  const std::size_t bytes = size * count;
  // A body of exactly the limit passes. With a limit of 1048576 and 1048000 bytes stored, a piece
  // of 1000 is refused whole, since 1049000 is over.
  if (reception.body.size() + bytes > reception.maxBodyBytes) {
    reception.bodyTooLarge = true;
    return 0;  // makes curl end the transfer with a write error
  }
  reception.body.append(data, bytes);
  return bytes;
}

// Keeps the last status line seen: after interim answers (100 Continue) the final one wins.
size_t receiveHeader(char* data, size_t size, size_t count, void* user) {
  auto& reception = *static_cast<Reception*>(user);
  const std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 404 Not Found\r\n" leaves "404 Not Found"; a line without a blank leaves an empty
    // status line.
    const auto blank = line.find(' ');
    line = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    reception.statusLine.assign(line);
  }
  // Other header lines are ignored but still reported as consumed, as a smaller count would abort
  // the transfer.
  return bytes;
}

}  // namespace

struct CurlTransport::Pool {
  CURLSH* share = nullptr;
  // One mutex per kind of shared data, so a thread using the DNS cache does not hold up one using
  // TLS sessions.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
  std::mutex idleLock;
  std::vector<CURL*> idle;

  Pool() {
    share = curl_share_init();
    if (share == nullptr) throw base::StartupError("curl: cannot create a share handle");
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Pool::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Pool::unlock);
    // curl keeps this pointer for the lock callbacks, so the pool must stay at one address; the
    // transport holds it by `unique_ptr`.
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  ~Pool() {
    // Handles go first: curl refuses to free a share object that a handle still uses.
    for (CURL* handle : idle) curl_easy_cleanup(handle);
    curl_share_cleanup(share);
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Pool*>(user)->shareLocks.at(data).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Pool*>(user)->shareLocks.at(data).unlock();
  }

  // Takes the handle returned last, whose connection is the likeliest to be still open. With none
  // idle it makes a new one, which can be null.
  CURL* borrow() {
    {
      std::lock_guard guard(idleLock);
      if (!idle.empty()) {
        CURL* handle = idle.back();
        idle.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }

  void giveBack(CURL* handle) {
    {
      std::lock_guard guard(idleLock);
      if (idle.size() < kMaxIdleHandles) {
        idle.push_back(handle);
        return;
      }
    }
    // Outside the lock, since closing a connection may take time and other threads need the pool.
    curl_easy_cleanup(handle);
  }
};

CurlTransport::CurlTransport(std::string caFile, TransportLimits limits)
    : caFile_(std::move(caFile)), limits_(limits) {
  // Must come before the pool, whose constructor already calls into curl.
  initCurlOnce();
  pool_ = std::make_unique<Pool>();
}

CurlTransport::~CurlTransport() = default;

base::Result<HttpAnswer, std::string> CurlTransport::perform(const HttpCall& call) const {
  // Built before a handle is borrowed, so running out of memory here leaves no handle to return.
  Slist headers;
  for (const std::string& line : call.headers) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return base::fail("curl: out of memory");
    // On success `grown` is the head of the same list, so ownership is released before the reset;
    // otherwise the list would be freed while in use. On failure above, `headers` still owns the
    // old list.
    headers.release();
    headers.reset(grown);
  }
  CURL* handle = pool_->borrow();
  if (handle == nullptr) return base::fail("curl: cannot create a handle");

  Reception reception;
  reception.maxBodyBytes = limits_.maxBodyBytes;
  std::array<char, CURL_ERROR_SIZE> errorText{};
  // Comes before the options below, because it starts with a reset that would wipe them.
  setOptions(handle, call, headers.get());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &receiveBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reception);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &receiveHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &reception);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText.data());

  const CURLcode result = curl_easy_perform(handle);
  // Stays 0 when no answer arrived.
  long statusCode = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &statusCode);
  // The handle must not point at this call's buffers once it is back in the pool.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  // The header list is freed when this call returns.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  pool_->giveBack(handle);

  if (result != CURLE_OK) {
    std::string text = errorText[0] != '\0' ? errorText.data() : curl_easy_strerror(result);
    // Stopping in `receiveBody` looks to curl like a failed write, so the real cause replaces its
    // text.
    if (reception.bodyTooLarge) {
      text = fmt::format("response body larger than {} bytes", limits_.maxBodyBytes);
    }
    return base::fail(fmt::format("{} {}: {}", call.post ? "POST" : "GET", call.url, text));
  }
  // A 404 or 500 also ends up here: for curl the transfer succeeded, and judging the status is
  // left to the caller.
  HttpAnswer answer;
  answer.statusCode = statusCode;
  answer.statusLine = std::move(reception.statusLine);
  answer.body = std::move(reception.body);
  return answer;
}

void CurlTransport::setOptions(CURL* handle, const HttpCall& call, curl_slist* headers) const {
  // A reset keeps the handle's open connections and caches but forgets every
  // option, so no setting of an earlier call leaks into this one.
  curl_easy_reset(handle);
  curl_easy_setopt(handle, CURLOPT_URL, call.url.c_str());
  // Redirects are not followed, as that is curl's default after a reset; a 3xx comes back as the
  // answer.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // signals cannot time out calls on many threads
  curl_easy_setopt(handle, CURLOPT_SHARE, pool_->share);
  // HTTP/1.1 answers carry the reason phrase that failure texts show.
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(limits_.connectTimeout.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.callTimeout.count()));
  // Keeps a proxy's reply to CONNECT away from `receiveHeader`, which would take its status line
  // for the server's.
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  if (!caFile_.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caFile_.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  if (call.post) {
    // curl does not copy the body, so `call` must outlive the transfer, as it does within
    // `perform`. The explicit size lets a body contain NUL bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, call.body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(call.body.size()));
  }
}

}  // namespace mollie
