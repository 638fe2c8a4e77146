#pragma once
// HTTP requests on threads of their own (at most eight at once; the others
// wait for a free one). Each is an asynchronous request: its update step
// on the main thread takes over the outcome once the thread is done, and
// its completion step builds the script's event.
#include <cstdint>
#include <string>

#include "Files/Base/AsyncRequest.h"

namespace host::http {
struct Transfer;
}

// The connect time-out of new requests, in milliseconds.
extern int32_t HttpConnectTimeout;
// Print "HttpError:%s\n" for a request thread that ended with an error.
extern uint8_t HttpErrorReporting;

class HttpAsyncRequest : public AsyncRequest {
 public:
  HttpAsyncRequest(const char* url, ProcessFn completion, CleanupFn cleanup, void* userData);
  ~HttpAsyncRequest() override;

  // Names its worker until the outcome is taken over; 0 after. A number,
  // not the worker's address, since a shut-down worker's memory is reused.
  uint64_t ticket;
  // The outcome (valid in the completion step): resultBuffer and bufferSize
  // hold the body, httpStatus the status, the header map the headers.
  bool complete = false;
};

int32_t HttpGet(const char* url, AsyncRequest::ProcessFn completion, AsyncRequest::CleanupFn cleanup, void* userData);
int32_t HttpPost(const char* url, const char* body, AsyncRequest::ProcessFn completion, AsyncRequest::CleanupFn cleanup,
                 void* userData);
// A negative body length sends the body text up to its zero byte; a null
// body sends none.
int32_t HttpRequest(const char* url, const char* method, const char* headers, const void* body,
                    AsyncRequest::ProcessFn completion, AsyncRequest::CleanupFn cleanup, void* userData,
                    int32_t connectTimeoutMs, int32_t bodyLength, bool cookieFlag);

// Joins finished request threads and starts waiting ones (the start of
// every asynchronous pass).
void Http_ReapThreads();
// Blocks until a request thread has finished and its outcome waits for
// the next pass, at most the time-out; false when none did.
bool Http_WaitForActivity(int32_t timeoutMs);
// Waits for every request thread to end (shutdown; tests).
void Http_Shutdown();
