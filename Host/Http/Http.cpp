#include "Host/Http/Http.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace host::http {

namespace {

// The process's cookie jar: one share handle, locked per data kind.
struct CookieJar {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

CookieJar& Jar() {
  static CookieJar* jar = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto* j = new CookieJar();
    j->share = curl_share_init();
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

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->responseBody.insert(t->responseBody.end(), data, data + n);
  t->received.store(static_cast<int64_t>(t->responseBody.size()), std::memory_order_release);
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // A new status line (after a redirect or a 100 Continue) starts the headers afresh.
  if (n >= 5 && memcmp(data, "HTTP/", 5) == 0) {
    t->responseHeaders.clear();
    return n;
  }
  t->responseHeaders.append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (downloadTotal > 0) t->expected.store(downloadTotal, std::memory_order_release);
  return t->cancelled.load(std::memory_order_acquire) ? 1 : 0;
}

}  // namespace

bool Perform(Transfer& t) {
  CookieJar& jar = Jar();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    t.error = "cannot create a transfer";
    return false;
  }
  char errorText[CURL_ERROR_SIZE] = {};
  curl_slist* lines = nullptr;
  size_t at = 0;
  while (at < t.headers.size()) {
    size_t end = t.headers.find("\r\n", at);
    if (end == std::string::npos) end = t.headers.size();
    if (end > at) lines = curl_slist_append(lines, t.headers.substr(at, end - at).c_str());
    at = end + 2;
  }
  curl_easy_setopt(curl, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.connectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_SHARE, jar.share);
  if (!t.ownCookies) curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  if (t.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else if (t.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (t.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }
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
  t.complete = code == CURLE_OK;
  if (!t.complete) t.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  curl_slist_free_all(lines);
  curl_easy_cleanup(curl);
  return t.complete;
}

}  // namespace host::http
