/*
 * Gives scripts their HTTP calls and turns each finished response into a ds map for an HTTP event.
 * A builtin checks its arguments on the script's side, starts an asynchronous request with a
 * completion function and returns at once with the request's number, or -1 when it refused. The
 * completion later builds the map from the request: the body as text, a saved file's path, or an
 * offset in a buffer. Whatever a request needs until then travels as its user data, and the
 * completion releases it. The buffer table and the header map are read under their locks.
 */
#include "Files/IO/Http_Builtins.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Networking/Networking_Http.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Various.h"
#include "Platform/MemoryManager.h"

namespace {

// Bounds that F_HttpSetConnectTimeout clamps to, so the shared HttpConnectTimeout can't be set to
// zero or a negative value by a script.
constexpr int32_t kMinConnectTimeout = 1;
constexpr int32_t kMaxConnectTimeout = 600000;

// Frees the old value first, because the builtins set their result twice: -1 at the start and the
// request's number over it once a request was started.
void SetReal(RValue* v, double d) {
  FreeRValue(v);
  SetRValueReal(v, d);
}

void CommonStart(const char* name) {
  if (LiveWallpaperMode != 0) QVError("Error :: %s invalid in a Live Wallpaper\n", name);
}

bool IsHttpUrl(const char* url) {
  return url != nullptr && (strncmp(url, "http://", 7) == 0 || strncmp(url, "https://", 8) == 0);
}

const char* Url(const AsyncRequest* request) { return request->name != nullptr ? request->name : ""; }

// The script's "status" value: 0 for a response read to its end, -1 for one that was cut off or
// failed. The HTTP status code is a separate map entry, so a fully read 404 page still has status
// 0.
double Status(const AsyncRequest* request) { return static_cast<const HttpAsyncRequest*>(request)->complete ? 0 : -1; }

int32_t TextCompletion(AsyncRequest* request, void*, int32_t* mapIndex) {
  // The body as text ends at its first zero byte; the buffer always has one after the bytes.
  const char* text = request->resultBuffer != nullptr ? reinterpret_cast<const char*>(request->resultBuffer) : "";
  *mapIndex = CreateDsMap(6, "id", static_cast<double>(request->id), nullptr, "url", 0.0, Url(request), "result", 0.0,
                          text, "http_status", static_cast<double>(request->httpStatus), nullptr, "response_headers",
                          static_cast<double>(ResponseHeadersIndex(request)), nullptr, "status", Status(request), nullptr);
  return ASYNC_EVENT_HTTP;
}

// The body goes to a temporary name beside the file and replaces it only
// when the response was read to its end: a failed download leaves the old
// file as it was.
bool WriteWhole(const char* path, const AsyncRequest* request) {
  if (!static_cast<const HttpAsyncRequest*>(request)->complete) return false;
  // The partial file sits in the same directory as its target, so the rename doesn't have to cross
  // file systems. For "save/a.png" the bytes go to "save/a.png.download" first.
  const std::string partial = std::string(path) + ".download";
  if (!LoadSave_WriteFile(partial.c_str(), request->resultBuffer, request->bufferSize)) return false;
  if (std::rename(partial.c_str(), path) != 0) {
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

// Runs when an http_get_file request ends. The map names the target path even when nothing was
// written, so a script has to look at "status" to know whether the file is new.
int32_t FileCompletion(AsyncRequest* request, void* userData, int32_t* mapIndex) {
  auto* path = static_cast<char*>(userData);
  const bool written = path != nullptr && WriteWhole(path, request);
  *mapIndex = CreateDsMap(6, "id", static_cast<double>(request->id), nullptr, "url", 0.0, Url(request), "result", 0.0,
                          path != nullptr ? path : "", "http_status", static_cast<double>(request->httpStatus), nullptr,
                          "response_headers", static_cast<double>(ResponseHeadersIndex(request)), nullptr, "status",
                          written ? 0.0 : -1.0, nullptr);
  // The path is the copy that F_HttpGetFile made for this request. It is freed only after the map
  // was built from it, and the pointer is cleared so that the request holds no dangling address.
  MemoryManager::Free(path);
  request->userData = nullptr;
  return ASYNC_EVENT_HTTP;
}

// Runs when http_request was given an empty buffer to fill. "result" is the buffer position after
// the body, not the body itself.
int32_t BufferCompletion(AsyncRequest* request, void* userData, int32_t* mapIndex) {
  auto* buffer = static_cast<IBuffer*>(userData);
  double end = 0;
  {
    // The lock covers reading the position, copying and moving the position together, so no other
    // holder of the lock sees bytes without the matching position.
    MutexScope<LazyMutex> lock(g_BufferTableLock);
    end = buffer->position;
    const int32_t copied =
        buffer->CopyFromMemory(request->resultBuffer, request->bufferSize, 0, -1, buffer->position, true, false, false);
    // A negative return means that nothing was taken over: the position stays, and "result"
    // reports the old one. Otherwise the return value becomes the new position, so a second
    // response into the same buffer follows the first.
    if (copied >= 0) {
      buffer->position = copied;
      end = copied;
    }
  }
  *mapIndex = CreateDsMap(8, "id", static_cast<double>(request->id), nullptr, "url", 0.0, Url(request), "result", end,
                          nullptr, "http_status", static_cast<double>(request->httpStatus), nullptr, "response_headers",
                          static_cast<double>(ResponseHeadersIndex(request)), nullptr, "status", Status(request), nullptr,
                          "contentLength", static_cast<double>(request->bufferSize), nullptr, "sizeDownloaded",
                          static_cast<double>(request->bufferSize), nullptr);
  // Gives back the reference that F_HttpRequest took. The buffer may be gone after this call, so
  // nothing may touch it later.
  Buffer_DropRef(buffer);
  request->userData = nullptr;
  return ASYNC_EVENT_HTTP;
}

void Start() { HttpErrorReporting = 1; }

void F_HttpGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CommonStart("http_get");
  Start();
  // The refusal value is in place before the checks, so an early return needs no further work.
  SetReal(result, -1);
  const char* url = QVGS(args, 0);
  if (!IsHttpUrl(url)) return;
  SetReal(result, HttpGet(url, &TextCompletion, nullptr, nullptr));
}

void F_HttpPostString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CommonStart("http_post_string");
  Start();
  SetReal(result, -1);
  const char* url = QVGS(args, 0);
  if (!IsHttpUrl(url)) return;
  // HttpPost gets no length, so the body is text and ends at its first zero byte. A null argument
  // posts an empty body.
  const std::string body = QVGS(args, 1) != nullptr ? QVGS(args, 1) : "";
  SetReal(result, HttpPost(url, body.c_str(), &TextCompletion, nullptr, nullptr));
}

void F_HttpGetFile(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CommonStart("http_get_file");
  Start();
  SetReal(result, -1);
  const std::string url = QVGS(args, 0) != nullptr ? QVGS(args, 0) : "";
  if (!IsHttpUrl(url.c_str())) return;
  char path[kLoadSavePathSize];
  // An unusable path ends the call before any request starts, so no download runs without a place
  // to go.
  if (LoadSave_ResolveSavePath(path, QVGS(args, 1)) != 0 || path[0] == '\0') return;
  CreateDirectoriesForPath(path);
  // The path array lives on this stack frame while the completion runs later, so the request
  // carries a heap copy that FileCompletion frees.
  SetReal(result, HttpGet(url.c_str(), &FileCompletion, nullptr, DuplicateString(path)));
}

// The fourth argument decides the mode. A string, or a buffer with bytes in it, is sent as the
// body and the response comes back as text; an empty buffer is sent as no body and receives the
// response instead.
void F_HttpRequest(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CommonStart("http_request");
  Start();
  SetReal(result, -1);
  const std::string url = QVGS(args, 0) != nullptr ? QVGS(args, 0) : "";
  const std::string method = QVGS(args, 1) != nullptr ? QVGS(args, 1) : "";

  std::string body;
  bool hasBody = false;
  IBuffer* destination = nullptr;
  if (GetRValueKind(&args[3]) == VALUE_STRING && args[3].pRefString != nullptr) {
    body = args[3].pRefString->Text();
    hasBody = true;
  } else {
    const int32_t index = QVGRef(args, 3, RefKind::Buffer, false);
    // The bytes are copied while the table is locked, so later changes to the script's buffer
    // don't alter what is sent.
    MutexScope<LazyMutex> lock(g_BufferTableLock);
    if (IBuffer* buffer = Buffer_GetByIndex(index)) {
      if (buffer->usedSize > 0) {
        body.assign(reinterpret_cast<const char*>(buffer->data), static_cast<size_t>(buffer->usedSize));
        hasBody = true;
      } else {
        destination = buffer;
      }
    }
  }
  // -1 stands for "no body" and differs from 0, which is a body of no bytes.
  int64_t length = hasBody ? static_cast<int64_t>(body.size()) : -1;

  // The header text grows as it needs; a Content-Length the script gives can
  // shorten the body, never lengthen it, and gives no length without one.
  std::string headers;
  bool cookies = false;
  {
    // Two walks over the same map under one lock: the first settles the length and looks for a
    // cookie header, the second writes the text. A single walk could write a length before it was
    // final.
    DsLockScope lock(g_DsLock);
    if (CDsMap* map = FindDsMap(QVGI32(args, 2))) {
      for (DsMapEntry* e = map->FirstEntry(); e != nullptr; e = map->NextEntry(e)) {
        const bool stringKey = GetRValueKind(&e->pair.key) == VALUE_STRING;
        const std::string key = QVGS(&e->pair.key, 0) != nullptr ? QVGS(&e->pair.key, 0) : "";
        if (stringKey && strcasecmp(key.c_str(), "Content-Length") == 0 && hasBody) {
          const char* text = QVGS(&e->pair.value, 0);
          // With the body "hello" (5 bytes), "3" shortens the length to 3, while "9" and "-1"
          // leave it at 5. Text that isn't a number reads as 0 and sends an empty body.
          const int64_t asked = text != nullptr ? atoi(text) : 0;
          if (asked >= 0 && asked < length) length = asked;
        }
        if (stringKey && strcasecmp(key.c_str(), "Cookie") == 0) cookies = true;
      }
      for (DsMapEntry* e = map->FirstEntry(); e != nullptr; e = map->NextEntry(e)) {
        const bool stringKey = GetRValueKind(&e->pair.key) == VALUE_STRING;
        const std::string key = QVGS(&e->pair.key, 0) != nullptr ? QVGS(&e->pair.key, 0) : "";
        headers += key;
        headers += ": ";
        // The header carries the settled length and not the script's text, so it agrees with the
        // number of bytes handed to HttpRequest.
        if (stringKey && strcasecmp(key.c_str(), "Content-Length") == 0) {
          headers += std::to_string(hasBody ? length : 0);
        } else {
          const char* value = QVGS(&e->pair.value, 0);
          headers += value != nullptr ? value : "";
        }
        headers += "\r\n";
      }
    }
  }
  if (!IsHttpUrl(url.c_str())) return;
  if (destination != nullptr) {
    {
      MutexScope<LazyMutex> lock(g_BufferTableLock);
      // The request holds its own reference, so the buffer outlives a script that deletes it
      // before the response arrives. BufferCompletion drops it.
      ++destination->refCount;
    }
    SetReal(result, HttpRequest(url.c_str(), method.c_str(), headers.c_str(), nullptr, &BufferCompletion, nullptr,
                                destination, HttpConnectTimeout, -1, cookies));
    return;
  }
  // Without a body both the null pointer and the length -1 say so. With one, the length may be
  // smaller than body.size() after a Content-Length header.
  SetReal(result,
          HttpRequest(url.c_str(), method.c_str(), headers.c_str(), hasBody ? body.data() : nullptr, &TextCompletion,
                      nullptr, nullptr, HttpConnectTimeout, static_cast<int32_t>(length), cookies));
}

void F_HttpGetConnectTimeout(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  CommonStart("http_get_connect_timeout");
  // Answers an int32 value rather than a real, so kind and flags are set by hand after the old
  // value was freed.
  FreeRValue(result);
  result->v32 = HttpConnectTimeout;
  result->flags = 0;
  result->kind = VALUE_INT32;
}

void F_HttpSetConnectTimeout(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CommonStart("http_set_connect_timeout");
  const int32_t value = QVGI32(args, 0);
  // For example 0 becomes 1, 700000 becomes 600000, and 5000 is kept.
  HttpConnectTimeout = value > kMaxConnectTimeout   ? kMaxConnectTimeout
                       : value < kMinConnectTimeout ? kMinConnectTimeout
                                                    : value;
}

void F_HttpGetRequestCrossOrigin(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  CommonStart("http_get_request_crossorigin");
  FreeRValue(result);
  CreateRValueString(result, "");
}

void F_HttpSetRequestCrossOrigin(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  CommonStart("http_set_request_crossorigin");
}

}  // namespace

void Http_InitFunctions() {
  // The number is the script's argument count and has to cover the highest args index a function
  // reads: F_HttpRequest reads args[0] to args[3], hence 4.
  static const FunctionEntry kFunctions[] = {
      {"http_post_string", F_HttpPostString, 2},
      {"http_get", F_HttpGet, 1},
      {"http_get_file", F_HttpGetFile, 2},
      {"http_request", F_HttpRequest, 4},
      {"http_get_request_crossorigin", F_HttpGetRequestCrossOrigin, 0},
      {"http_set_request_crossorigin", F_HttpSetRequestCrossOrigin, 1},
      {"http_get_connect_timeout", F_HttpGetConnectTimeout, 0},
      {"http_set_connect_timeout", F_HttpSetConnectTimeout, 1},
  };
  Function_AddTable(kFunctions);
}
