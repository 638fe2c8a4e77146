/*
 * Runs blocking HTTP transfers on libcurl easy handles and splits URLs with the same library.
 * Perform sets up a handle from the Transfer, and curl_easy_perform then calls OnHeader, OnBody
 * and OnProgress, which write the response and its progress back into that Transfer. The
 * Transfer's atomics carry progress out to other threads and cancellation in. Transfers share the
 * cookie jar, reached through one share handle that is built on first use.
 */
#include "Host/Http/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace host::http {

namespace {

// The process's cookie jar: one share handle, locked per data kind.
struct CookieJar {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

// The local static is initialised once even when threads race here, so the global set-up is done
// before Perform creates its first handle. The jar is never deleted, so it outlasts any transfer
// still running at exit.
CookieJar& Jar() {
  static CookieJar* jar = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto* j = new CookieJar();
    j->share = curl_share_init();
    // The requested access kind is ignored: readers of one data kind exclude each other just as
    // writers do.
    curl_share_setopt(
        j->share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
          static_cast<CookieJar*>(user)->locks[data].lock();
        });
    curl_share_setopt(
        j->share, CURLSHOPT_UNLOCKFUNC,
        +[](CURL*, curl_lock_data data, void* user) { static_cast<CookieJar*>(user)->locks[data].unlock(); });
    curl_share_setopt(j->share, CURLSHOPT_USERDATA, j);
    curl_share_setopt(j->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return j;
  }();
  return *jar;
}

// Lives on Perform's stack, which is long enough because the callbacks given its address run
// inside curl_easy_perform.
struct Running {
  Transfer* transfer;
  CURL* curl;
  // Why a callback stopped the transfer, for its error text; null when none did.
  const char* failure = nullptr;
};

// A count other than the one given stops the transfer: nothing may throw
// through the library.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Running*>(user);
  Transfer* t = r->transfer;
  const auto n = static_cast<int64_t>(size * count);
  const auto have = static_cast<int64_t>(t->responseBody.size());
  // Subtracting instead of adding keeps the test from overflowing. A body of exactly bodyLimit
  // bytes passes; a chunk that would cross the limit is dropped whole and earlier chunks stay.
  if (n > t->bodyLimit - have) {
    r->failure = "the response body is too long";
    return 0;
  }
  try {
    if (t->capacity - have < n) {
      // Grows by half until the chunk fits: with 131,000 bytes held and 16,384 arriving, 131,072
      // becomes 196,608. Capping at bodyLimit still leaves enough room, since the chunk was
      // checked against that limit above.
      int64_t room = t->capacity;
      while (room - have < n) room = room * 3 / 2;
      room = std::min(room, t->bodyLimit);
      t->responseBody.reserve(static_cast<size_t>(room));
      t->capacity = room;
    }
    t->responseBody.insert(t->responseBody.end(), data, data + n);
  } catch (const std::exception&) {
    r->failure = "not enough memory for the response body";
    return 0;
  }
  // Published after the append, so the count never runs ahead of the bytes stored.
  t->received.store(static_cast<int64_t>(t->responseBody.size()), std::memory_order_release);
  return static_cast<size_t>(n);
}

// libcurl passes one whole header line per call. Status lines are not stored, and the blank line
// that ends a block is where the body gets its room.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Running*>(user);
  Transfer* t = r->transfer;
  const size_t n = size * count;
  // A new status line (after a redirect or a 100 Continue) starts the headers afresh.
  if (n >= 5 && memcmp(data, "HTTP/", 5) == 0) {
    t->responseHeaders.clear();
    return n;
  }
  try {
    if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
      // The end of a header block: the body's room is sized from its length,
      // up to a limit, since the peer's word decides no allocation.
      curl_off_t length = -1;
      if (curl_easy_getinfo(r->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
        t->expected.store(length, std::memory_order_release);
        // An announced 1,000,000 gives 1,000,001 bytes, while 20,000,000 is cut to 8,388,608. A
        // length within the present capacity changes nothing.
        if (length > t->capacity)
          t->capacity = std::max(t->capacity, std::min<int64_t>(length, Transfer::kPresizeLimit - 1) + 1);
      }
      // Only now: a pass that sees the body being read reads its length too.
      t->reading.store(true, std::memory_order_release);
      // May throw; as reading is already set, that failure is reported under the read call.
      t->responseBody.reserve(static_cast<size_t>(t->capacity));
      return n;
    }
    t->responseHeaders.append(data, n);
  } catch (const std::exception&) {
    r->failure = "not enough memory for the response";
    return 0;
  }
  return n;
}

// The request stage a failure belongs to, named by the call that fails there
// in the system's own client.
const char* FailedCall(CURLcode code, bool reading) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return "InternetCanonicalizeUrl";
    default: return reading ? "InternetReadFile" : "HttpSendRequest";
  }
}

// A non-zero return makes libcurl abort the transfer. The total is 0 while unknown, so expected
// then keeps its earlier value.
int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (downloadTotal > 0) t->expected.store(downloadTotal, std::memory_order_release);
  return t->cancelled.load(std::memory_order_acquire) ? 1 : 0;
}

}  // namespace

// The parts are reset first, so nothing from an earlier URL survives a failure. The port is 0
// whenever the result is false.
bool SplitUrl(const std::string& url, UrlParts& parts) {
  parts = UrlParts();
  CURLU* u = curl_url();
  if (u == nullptr) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  auto take = [&](CURLUPart part, std::string& into, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(u, part, &text, flags) == CURLUE_OK && text != nullptr) into = text;
    curl_free(text);
  };
  if (ok) {
    std::string scheme, port, query, fragment;
    take(CURLUPART_SCHEME, scheme, 0);
    take(CURLUPART_HOST, parts.host, 0);
    take(CURLUPART_USER, parts.user, 0);
    take(CURLUPART_PASSWORD, parts.password, 0);
    take(CURLUPART_PATH, parts.path, 0);
    take(CURLUPART_QUERY, query, 0);
    take(CURLUPART_FRAGMENT, fragment, 0);
    // With this flag an https URL that names no port yields 443 instead of an error.
    take(CURLUPART_PORT, port, CURLU_DEFAULT_PORT);
    // libcurl returns query and fragment without their marks: "/a", "x=1" and "top" join to
    // "/a?x=1#top".
    if (!query.empty()) parts.path += "?" + query;
    if (!fragment.empty()) parts.path += "#" + fragment;
    parts.secure = scheme == "https";
    const long number = port.empty() ? 0 : strtol(port.c_str(), nullptr, 10);
    ok = !parts.host.empty() && number > 0 && number <= 65535;
    parts.port = ok ? static_cast<uint16_t>(number) : 0;
  }
  curl_url_cleanup(u);
  return ok;
}

bool Perform(Transfer& t) {
  CookieJar& jar = Jar();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    t.error = "InternetOpen: cannot create a transfer\n";
    return false;
  }
  Running running{&t, curl};
  curl_slist* lines = nullptr;
  // Cuts the block at each CRLF and skips empty lines. For "A: 1\r\nB: 2\r\n" the cuts fall at 4
  // and 10, and the scan ends at 12. A last line without CRLF is still taken.
  size_t at = 0;
  while (at < t.headers.size()) {
    size_t end = t.headers.find("\r\n", at);
    if (end == std::string::npos) end = t.headers.size();
    if (end > at) lines = curl_slist_append(lines, t.headers.substr(at, end - at).c_str());
    at = end + 2;
  }
  curl_easy_setopt(curl, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kovra HTTP");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.connectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_SHARE, jar.share);
  if (!t.ownCookies) curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &running);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &running);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  // Progress callbacks are off by default; without this OnProgress would not run and cancelled
  // would have no effect.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  if (t.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else if (t.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (t.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }
  // A POST gets its size and data even when empty, otherwise libcurl would look for the body
  // through its read callback. The bytes are not copied, so t.body must stay unchanged until the
  // transfer ends.
  if (t.hasBody || t.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, t.body.empty() ? "" : reinterpret_cast<const char*>(t.body.data()));
  }
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
    t.expected.store(length, std::memory_order_release);
  }
  t.status = static_cast<int32_t>(status);
  // An HTTP error status such as 404 still counts as complete, because the response was read to
  // its end.
  t.complete = code == CURLE_OK;
  if (!t.complete) {
    t.error = FailedCall(code, t.reading.load(std::memory_order_relaxed));
    t.error += ": ";
    // A callback's own reason comes first, since libcurl would only report that writing failed.
    t.error += running.failure != nullptr ? running.failure : curl_easy_strerror(code);
    t.error += "\n";
  }
  // The handle refers to this list without copying it, so it is freed only after the transfer.
  curl_slist_free_all(lines);
  curl_easy_cleanup(curl);
  return t.complete;
}

}  // namespace host::http
