/*
 * Lets a test start asynchronous work, run a pass with Pump and then read the events it raised
 * from a plain vector. SetUp points Recorded() at the fixture's vector and installs RecordEvent as
 * the dispatcher. During a pass RecordEvent copies the map named by g_CurrentAsyncMap into an
 * Event, so the test can look at it after the map is gone. TearDown runs one last pass before it
 * undoes this, then frees the buffers, the kept values and the folders.
 */
#pragma once
// Game folders, the Buffers group registered and the asynchronous events of
// each pass recorded with a copy of their map (every key with its number or
// text), for the tests of buffer files, archives and HTTP requests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Support/Support_Data_Structures.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/DsTestSupport.h"
#include "support/GameFolders.h"
#include "support/Values.h"

namespace asynctest {

// One key of an event's map: a number, or a text.
struct Field {
  // Tells which of the two members below was filled; the other keeps its default.
  bool isText = false;
  double number = 0;
  std::string text;
};

struct Event {
  int32_t subtype;
  std::map<std::string, Field> fields;
  // Gives -999 both for a missing key and for a key that holds text, so a wrong type fails a
  // comparison instead of reading as 0. Has tells the two apart.
  double Number(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() || it->second.isText ? -999.0 : it->second.number;
  }
  std::string Text(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() || !it->second.isText ? "<none>" : it->second.text;
  }
  bool Has(const std::string& key) const { return fields.count(key) != 0; }
};

// The text of a string value ("" for others).
inline std::string TextOf(const RValue* v) {
  return GetRValueKind(v) == VALUE_STRING && v->pRefString != nullptr ? v->pRefString->Text() : "";
}

// Returns a reference to the pointer so that SetUp and TearDown can assign it. Null means no test
// is recording.
inline std::vector<Event>*& Recorded() {
  static std::vector<Event>* events = nullptr;
  return events;
}

inline void RecordEvent(int32_t subtype) {
  Event event{subtype, {}};
  // Held until the function returns, so it covers the walks over both maps.
  DsLockScope lock(g_DsLock);
  // Without a current map the event is still recorded, with no fields.
  if (CDsMap* map = FindDsMap(g_CurrentAsyncMap)) {
    for (DsMapEntry* e = map->FirstEntry(); e != nullptr; e = map->NextEntry(e)) {
      if (GetRValueKind(&e->pair.key) != VALUE_STRING) continue;
      Field f;
      if (GetRValueKind(&e->pair.value) == VALUE_STRING) {
        f.isText = true;
        f.text = TextOf(&e->pair.value);
      } else {
        f.number = e->pair.value.val;
      }
      event.fields[TextOf(&e->pair.key)] = f;
      // The response headers travel in a map of their own, gone after the event.
      if (TextOf(&e->pair.key) != "response_headers") continue;
      if (CDsMap* headers = FindDsMap(static_cast<int32_t>(e->pair.value.val))) {
        for (DsMapEntry* h = headers->FirstEntry(); h != nullptr; h = headers->NextEntry(h)) {
          Field header;
          header.isText = true;
          header.text = TextOf(&h->pair.value);
          // The prefix keeps a header from overwriting an event key of the same name: "status"
          // becomes "header:status".
          event.fields["header:" + TextOf(&h->pair.key)] = header;
        }
      }
    }
  }
  if (Recorded() != nullptr) Recorded()->push_back(event);
}

class AsyncEventTest : public dstest::ContainerTest {
 protected:
  void SetUp() override {
    dstest::ContainerTest::SetUp();
    folders_.emplace();
    root_ = folders_->root;
    game_ = folders_->game;
    save_ = folders_->save;
    Recorded() = &events;
    SetAsyncEventDispatcher(&RecordEvent);
    Buffer_FreeAll();
    Function_ResetRegistry();
    Buffer_InitFunctions();
  }
  void TearDown() override {
    // Requests left over by the test finish here, while the recorder, buffers and folders they may
    // use still exist.
    Pump();
    SetAsyncEventDispatcher(nullptr);
    // The vector dies with the fixture, so the global pointer must not outlive it.
    Recorded() = nullptr;
    Buffer_AsyncGroupReset();
    Buffer_FreeAll();
    Function_ResetRegistry();
    LoadSave_FreeAllowedPaths();
    for (RValue& v : kept_) FreeRValue(&v);
    folders_.reset();
    dstest::ContainerTest::TearDown();
  }

  // One asynchronous pass.
  void Pump() { ProcessAsyncRequests(); }

  // The string stays in kept_ until TearDown frees it, so tests need not free the result.
  RValue S(const char* text) {
    kept_.push_back(test::StringValue(text));
    return kept_.back();
  }
  static RValue N(double d) { return test::Real(d); }
  static RValue B(int32_t index) { return test::Ref(RefKind::Buffer, index); }

  // A new buffer of the table (index).
  static int32_t NewBuffer(int32_t size, int32_t type, int32_t alignment = 1) {
    return Buffer_Create(size, type, alignment);
  }
  static IBuffer* Buf(int32_t index) { return Buffer_GetByIndex(index); }
  // Writes from offset 0 and leaves the position after the last byte. The index must name an
  // existing buffer, as the pointer is used unchecked.
  static void Fill(int32_t index, const std::string& bytes) {
    IBuffer* b = Buf(index);
    b->Seek(BUFFER_SEEK_START, 0);
    b->WriteBytes(bytes.data(), 1, static_cast<int32_t>(bytes.size()));
  }
  // Copies by length, so zero bytes inside the data are kept.
  static std::string Used(int32_t index) {
    IBuffer* b = Buf(index);
    return std::string(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->usedSize));
  }
  // The buffer index of a reference result (-1 for any other value).
  static int32_t IndexOf(RValue r) {
    // The index is read before the value is freed. The caller gives up the value and must not use
    // or free it again.
    const int32_t index = GetRValueKind(&r) == VALUE_REF ? RefIndexOf(&r) : -1;
    FreeRValue(&r);
    return index;
  }

  static void Put(const std::filesystem::path& p, const std::string& text) { test::ScratchGameFolders::Put(p, text); }
  static std::string Get(const std::filesystem::path& p) { return test::ScratchGameFolders::Get(p); }

  std::optional<test::ScratchGameFolders> folders_;
  std::filesystem::path root_, game_, save_;
  // Events pile up over several passes; nothing here clears them between calls to Pump.
  std::vector<Event> events;
  test::ConsoleCapture console;

 private:
  std::vector<RValue> kept_;
};

}  // namespace asynctest
