// Data-structure and buffer benchmark: ds_map add, find and delete of 10^5
// string and number keys beside std::unordered_map (the map never rehashes,
// so its chains are shown too), typed buffer writes and reads of 10^7
// values, a copy of 100 MB between buffers, the array builtins (10^6
// pushes, a sort of 10^6 numbers beside std::sort, a map of 10^6 elements
// through a builtin callback) and the string builtins over 1 MB texts
// (length of ASCII and multi-byte text, search, replace, split) with
// string() of 10^6 numbers, and ds_list add, find_index, sort, write and
// read of 10^5 values, ds_grid get/set of 10^6 cells checked and unchecked
// and ds_priority find_min over 10^4 entries, JSON stringify and parse of a
// 10 MB nested document beside json-c's own parse and print of the same
// text, load_csv of a 10 MB file, then the file workloads of
// core_bench_files.cpp. Each workload checks its result, so a broken
// container cannot look fast.
#include <json-c/json.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Array.h"
#include "Files/Function/Function_ArrayOrder.h"
#include "Files/Function/Function_Core.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Conversion.h"
#include "Files/Function/Function_Json.h"
#include "Files/Function/Function_String.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Support/Support_Stream.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Dump.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Platform/MemoryManager.h"

// Buffer compression and digests, archives and HTTP requests (core_bench_files.cpp).
void FileWorkloads();

namespace {

using Clock = std::chrono::steady_clock;

// Callers scale the result by 1e3 for milliseconds or divide a size by it for a rate. steady_clock
// ignores changes to the system time, so an interval cannot come out negative.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Evaluates its argument in any build, unlike assert, so callers put the timed work itself inside
// the call. std::exit destroys no local objects, so the first failure also skips the clean-up at
// the end of the running workload.
void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::exit(1);
}

// Shared by MapWorkload and StdWorkload so that their printed rows compare the same number of
// keys.
constexpr int kKeys = 100000;

// Counts the entries of each bucket by following next. The mean is taken over used buckets, not
// all of them: 100000 entries in 500 used buckets give 200.0, however many buckets stay empty.
void ChainReport(const CDsMap& map) {
  int32_t longest = 0;
  int32_t used = 0;
  for (int32_t b = 0; b < map.table.BucketCount(); ++b) {
    int32_t n = 0;
    for (DsMapEntry* e = map.table.buckets[b].first; e != nullptr; e = e->next) ++n;
    if (n > 0) ++used;
    if (n > longest) longest = n;
  }
  // An empty map has no used bucket, so the mean is printed as 0.0 instead of dividing by zero.
  std::printf("    chains: %d buckets, %d used, mean %.1f, longest %d\n", map.table.BucketCount(), used,
              used > 0 ? static_cast<double>(map.Count()) / used : 0.0, longest);
}

// Times add, find and delete over the same keys in the same order. makeKey fills the slot it is
// given and must yield a different key for each index, because the checks count one hit per key.
template <class MakeKey>
void MapWorkload(const char* name, MakeKey makeKey) {
  std::vector<RValue> keys(kKeys);
  // Keys are built before the clock starts, so the cost of making strings stays out of the add
  // time.
  for (int i = 0; i < kKeys; ++i) makeKey(&keys[i], i);
  RValue value;
  SetRValueReal(&value, 1.0);
  CDsMap map;
  auto t = Clock::now();
  for (const RValue& k : keys) Check(map.Add(&k, &value), "add");
  const double add = Seconds(t);
  // Has to run while the map is still full, and between two timings so that walking the chains is
  // charged to neither.
  ChainReport(map);
  t = Clock::now();
  int found = 0;
  // Each hit adds 1, so a single lost key leaves found below 100000 and ends the run.
  for (const RValue& k : keys) found += map.Find(&k) != nullptr;
  const double find = Seconds(t);
  Check(found == kKeys, "find");
  t = Clock::now();
  for (const RValue& k : keys) map.Delete(&k);
  const double del = Seconds(t);
  Check(map.Count() == 0, "delete");
  std::printf("  ds_map %-7s add %8.1f ms  find %8.1f ms  delete %8.1f ms\n", name, add * 1e3, find * 1e3, del * 1e3);
  // The map was handed pointers to these keys in all three phases, so they are released only after
  // the last one.
  for (RValue& k : keys) FreeRValue(&k);
}

// The reference for MapWorkload: the same phases on std::unordered_map. Key is named by the caller
// because it cannot be deduced from the lambda. The map gets no reserve, so its rehashing counts
// towards the add time.
template <class Key, class MakeKey>
void StdWorkload(const char* name, MakeKey makeKey) {
  std::vector<Key> keys;
  keys.reserve(kKeys);
  for (int i = 0; i < kKeys; ++i) keys.push_back(makeKey(i));
  std::unordered_map<Key, double> map;
  auto t = Clock::now();
  for (const Key& k : keys) map.emplace(k, 1.0);
  const double add = Seconds(t);
  t = Clock::now();
  int found = 0;
  for (const Key& k : keys) found += map.find(k) != map.end();
  const double find = Seconds(t);
  Check(found == kKeys, "std find");
  t = Clock::now();
  for (const Key& k : keys) map.erase(k);
  const double del = Seconds(t);
  std::printf("  std    %-7s add %8.1f ms  find %8.1f ms  delete %8.1f ms\n", name, add * 1e3, find * 1e3, del * 1e3);
}

// elementSize must be the exact number of bytes one value takes at alignment 1, since the fixed
// buffer is sized from it and the final position is checked against it. The product is an int: 8
// bytes give 80,000,000, and anything above 214 bytes would overflow.
void BufferWorkload(const char* name, int32_t dataType, RValue* value, int32_t elementSize) {
  constexpr int kValues = 10000000;
  IBuffer buffer(kValues * elementSize, BUFFER_FIXED, 1);
  auto t = Clock::now();
  // Write reports success as 0, and the test is part of the measured time.
  for (int i = 0; i < kValues; ++i) Check(buffer.Write(dataType, value) == 0, "write");
  const double write = Seconds(t);
  // The writes leave the position behind the last value, so the reads need it moved back to the
  // start.
  buffer.Seek(BUFFER_SEEK_START, 0);
  RValue out;
  SetRValueUndefined(&out);
  t = Clock::now();
  for (int i = 0; i < kValues; ++i) buffer.Read(dataType, &out);
  const double read = Seconds(t);
  // Shows that each read advanced by the full element: 10^7 values of 4 bytes have to end at
  // 40,000,000.
  Check(buffer.position == kValues * elementSize, "read position");
  FreeRValue(&out);
  std::printf("  buffer %-7s write %7.1f ms  read %7.1f ms  (%.1f M values/s written)\n", name, write * 1e3, read * 1e3,
              kValues / write / 1e6);
}

constexpr int32_t kElements = 1000000;

// Has the signature of a builtin handler so that Function_Add can register it. It reads
// args[0].val directly and therefore expects a number.
void F_Double(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetRValueReal(result, args[0].val * 2); }

// One array passes through push, sort and map, and each step relies on the state the previous one
// left, so the order is fixed.
void ArrayWorkloads() {
  std::printf("array builtins, 10^6 elements\n");
  RValue array;
  SetRValueUndefined(&array);
  NewResultArray(&array);
  RValue args[2];
  // args[0] refers to the same array as `array`, which is how the checks see the pushed items
  // through array.pArray. It is released once, through `array`.
  args[0] = array;
  RValue none;
  SetRValueUndefined(&none);
  auto t = Clock::now();
  // 7919 shares no factor with 10^6, so the products modulo 10^6 hit each value from 0 to 999999
  // exactly once: index 126 gives 997794, index 127 gives 5713. The product reaches about 7.9e9,
  // hence the 64-bit step.
  for (int32_t i = 0; i < kElements; ++i) {
    // A scrambled order for the sort below.
    SetRValueReal(&args[1], double((int64_t(i) * 7919) % kElements));
    F_ArrayPush(&none, nullptr, nullptr, 2, args);
  }
  const double push = Seconds(t);
  Check(array.pArray->length == kElements, "push");
  std::printf("  array_push %7.1f ms\n", push * 1e3);

  // Copied before F_ArraySort runs, so std::sort starts from the same scrambled order. Once
  // sorted, the copy is also the expected result for the array_sort and array_map checks.
  std::vector<double> plain(static_cast<size_t>(kElements));
  for (int32_t i = 0; i < kElements; ++i) plain[size_t(i)] = array.pArray->items[i].val;
  t = Clock::now();
  std::sort(plain.begin(), plain.end());
  const double stdSort = Seconds(t);
  // Reuses the slot that held the pushed number. True asks for ascending order, which the
  // comparison with plain confirms.
  SetRValueBool(&args[1], true);
  t = Clock::now();
  F_ArraySort(&none, nullptr, nullptr, 2, args);
  const double sort = Seconds(t);
  for (int32_t i = 0; i < kElements; ++i) Check(array.pArray->items[i].val == plain[size_t(i)], "sorted");
  std::printf("  array_sort %7.1f ms  (std::sort of doubles %.1f ms)\n", sort * 1e3, stdSort * 1e3);

  // Registration comes first because Function_Find looks the name up and writes its index to id.
  // F_Method then turns that index into the callback value passed to F_ArrayMap.
  Function_Add("bench_double", F_Double, 1);
  int32_t id = -1;
  Check(Function_Find("bench_double", &id), "callback registered");
  RValue methodArgs[2];
  SetRValueUndefined(&methodArgs[0]);
  SetRValueReal(&methodArgs[1], id);
  RValue method;
  SetRValueUndefined(&method);
  F_Method(&method, nullptr, nullptr, 2, methodArgs);
  args[1] = method;
  RValue mapped;
  SetRValueUndefined(&mapped);
  t = Clock::now();
  F_ArrayMap(&mapped, nullptr, nullptr, 2, args);
  const double map = Seconds(t);
  Check(mapped.kind == VALUE_ARRAY && mapped.pArray->length == kElements, "mapped length");
  // The array was sorted in place, so element i maps to twice plain[i]: element 3 holds 3 and must
  // become 6.
  for (int32_t i = 0; i < kElements; ++i) Check(mapped.pArray->items[i].val == plain[size_t(i)] * 2, "mapped");
  std::printf("  array_map  %7.1f ms  (builtin callback)\n", map * 1e3);
  FreeRValue(&mapped);
  FreeRValue(&array);
}

// A builtin handler called as the interpreter calls it.
using Handler = void (*)(RValue*, CInstance*, CInstance*, int32_t, RValue*);
// The result starts as undefined and passes to the caller, who has to release it with FreeRValue
// when it holds a string or an array.
RValue CallHandler(Handler handler, std::vector<RValue>& args) {
  RValue result;
  SetRValueUndefined(&result);
  handler(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
  return result;
}

RValue StringValue(const std::string& text) {
  RValue v;
  // v is an uninitialised local, so flags is cleared before the string is created in it. The
  // caller releases the value.
  v.flags = 0;
  CreateRValueString(&v, text.c_str());
  return v;
}

// piecePoints is the number of code points in piece, which must hold exactly one comma, at its
// end. The expected results below are derived from these two facts.
void StringWorkloads(const char* name, const std::string& piece, int32_t piecePoints) {
  std::string big;
  while (big.size() < (1u << 20)) big += piece;
  // Counted before the marker is appended, while the text is whole pieces and the division is
  // exact: 16-byte pieces give 65536, 13-byte pieces give 80660.
  const int32_t pieces = static_cast<int32_t>(big.size() / piece.size());
  big += "<end>";
  std::vector<RValue> one{StringValue(big)};
  // Only string_length is repeated and averaged; the other builtins run once per text.
  constexpr int kRounds = 20;
  auto t = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    RValue n = CallHandler(F_StringLength, one);
    // Length counts code points, and the marker adds 5: 65536 * 16 + 5 = 1048581 for ASCII, 80660
    // * 7 + 5 = 564625 for the multi-byte text.
    Check(n.val == double(pieces) * piecePoints + 5, "string_length");
  }
  const double length = Seconds(t) / kRounds;
  // The substring goes first, then the text. The marker stands at the very end, so the search has
  // to cross the whole text. Its position counts from 1, hence the + 1 in the check.
  std::vector<RValue> search{StringValue("<end>"), one[0]};
  t = Clock::now();
  RValue at = CallHandler(F_StringPos, search);
  const double pos = Seconds(t);
  Check(at.val == double(pieces) * piecePoints + 1, "string_pos");
  std::vector<RValue> replace{one[0], StringValue(","), StringValue(";;")};
  t = Clock::now();
  RValue replaced = CallHandler(F_StringReplaceAll, replace);
  const double replaceAll = Seconds(t);
  // Length() is compared in bytes here, not code points. Each comma turns into two bytes, so the
  // text grows by one byte per piece.
  Check(replaced.pRefString->Length() == static_cast<int32_t>(big.size()) + pieces, "string_replace_all");
  std::vector<RValue> split{one[0], StringValue(",")};
  t = Clock::now();
  RValue parts = CallHandler(F_StringSplit, split);
  const double splitTime = Seconds(t);
  // One comma per piece gives one more part than pieces, the last being the marker.
  Check(parts.pArray->length == pieces + 1, "string_split");
  std::printf(
      "%s text of %zu bytes: string_length %.3f ms, string_pos %.2f ms, string_replace_all %.2f ms, "
      "string_split %.2f ms\n",
      name, big.size(), length * 1e3, pos * 1e3, replaceAll * 1e3, splitTime * 1e3);
  FreeRValue(&parts);
  FreeRValue(&replaced);
  // search[1], replace[0] and split[0] are copies of one[0], so the big text is released through
  // one[0] alone.
  for (RValue* v : {&one[0], &search[0], &replace[1], &replace[2], &split[1]}) FreeRValue(v);
}

// Alternates whole and fractional numbers, so both kinds of text are produced: 2 stays 2 and 3
// becomes 1.11. Freeing each string is part of the time per number.
void NumberTextWorkload() {
  constexpr int kNumbers = 1000000;
  std::vector<RValue> arg(1);
  size_t bytes = 0;
  auto t = Clock::now();
  for (int i = 0; i < kNumbers; ++i) {
    SetRValueReal(&arg[0], i % 2 == 0 ? i : i * 0.37);
    RValue text = CallHandler(F_String, arg);
    bytes += static_cast<size_t>(text.pRefString->Length());
    FreeRValue(&text);
  }
  const double elapsed = Seconds(t);
  Check(bytes > kNumbers, "string()");
  std::printf("string() of 10^6 numbers: %.1f ms (%.0f ns each)\n", elapsed * 1e3, elapsed / kNumbers * 1e9);
}

void ContainerWorkloads() {
  constexpr int32_t kValues = 100000;
  CDsList list;
  auto t = Clock::now();
  for (int32_t i = 0; i < kValues; ++i) {
    RValue v;
    // Stays within 32 bits, as 99999 * 7919 is 791892081. Ten times as many values would overflow
    // and need the 64-bit step used in ArrayWorkloads. The values are again a permutation.
    SetRValueReal(&v, (i * 7919) % kValues);
    list.Add(&v);
  }
  std::printf("ds_list add of 10^5: %.1f ms\n", Seconds(t) * 1e3);
  // As no value repeats, looking for the last one (92081) forces FindIndex through the entire
  // list.
  RValue last;
  SetRValueReal(&last, list.m_Elements.items[kValues - 1].val);
  t = Clock::now();
  Check(list.FindIndex(&last) == kValues - 1, "find_index");
  std::printf("ds_list find_index over 10^5: %.2f ms\n", Seconds(t) * 1e3);
  t = Clock::now();
  list.Sort(1);
  std::printf("ds_list sort of 10^5: %.1f ms\n", Seconds(t) * 1e3);
  Check(list.m_Elements.items[0].val == 0, "sorted");
  t = Clock::now();
  // The dump is heap text owned by this function. It must last until DsReadDump has parsed it,
  // then goes back through MemoryManager::Free.
  char* text = DsWriteDump(DS_KIND_LIST, &list);
  const double write = Seconds(t);
  CDsList back;
  t = Clock::now();
  Check(DsReadDump(DS_KIND_LIST, &back, text, false) && back.m_Size == kValues, "read");
  std::printf("ds_list_write / read of 10^5: %.1f / %.1f ms\n", write * 1e3, Seconds(t) * 1e3);
  MemoryManager::Free(text);

  CDsGrid grid(1000, 1000);
  t = Clock::now();
  for (int32_t y = 0; y < 1000; ++y)
    for (int32_t x = 0; x < 1000; ++x) {
      RValue v;
      SetRValueReal(&v, x + y);
      grid.OpCell(0, DS_GRID_SET, x, y, &v);
    }
  double sum = 0;
  for (int32_t y = 0; y < 1000; ++y)
    for (int32_t x = 0; x < 1000; ++x) sum += grid.Get(x, y)->val;
  const double checked = Seconds(t);
  // Repeats the work on the cell array itself, past OpCell and Get. The index must stay below
  // width times height, here 10^6.
  t = Clock::now();
  for (int64_t i = 0; i < 1000000; ++i) {
    RValue v;
    SetRValueReal(&v, 1);
    RValue* cell = &grid.m_Cells[i];
    // Overwriting a cell does not release what it held, so the old value is freed first. v is then
    // handed over to the cell and not freed.
    FreeRValue(cell);
    *cell = v;
  }
  for (int64_t i = 0; i < 1000000; ++i) sum += grid.m_Cells[i].val;
  std::printf("ds_grid set/get of 10^6 cells, checked / unchecked: %.1f / %.1f ms\n", checked * 1e3, Seconds(t) * 1e3);
  // The checked pass adds 999,000,000 and the unchecked one 1,000,000. Using the sum also keeps
  // the reading loops from being optimised away.
  Check(sum > 0, "grid sum");

  CDsPriority priority;
  for (int32_t i = 0; i < 10000; ++i) {
    RValue v;
    SetRValueReal(&v, i);
    // 31 shares no factor with 10000, so each priority from 0 to 9999 occurs once, and only value
    // 0 has priority 0. That makes the expected minimum unique.
    priority.Add(&v, static_cast<double>((i * 31) % 10000));
  }
  t = Clock::now();
  const RValue* min = priority.FindMin();
  std::printf("ds_priority find_min over 10^4: %.3f ms\n", Seconds(t) * 1e3);
  Check(min != nullptr && min->val == 0, "find_min");
}

// Objects of a few members, one array of numbers and a nested object each,
// in arrays of 100, to about `bytes` of text.
std::string NestedJson(size_t bytes) {
  std::string text = "[";
  // The size is tested between groups only, so the text overshoots by up to one group of 100
  // objects. Ids run on across groups: group 2, item 5 gets id 205.
  for (int group = 0; text.size() < bytes; ++group) {
    if (group > 0) text += ',';
    text += '[';
    for (int i = 0; i < 100; ++i) {
      if (i > 0) text += ',';
      text += "{\"id\":" + std::to_string(group * 100 + i) + ",\"name\":\"item " + std::to_string(i) +
              "\",\"ok\":true,\"xs\":[1.5,2.5,3.5,4.5],\"inner\":{\"depth\":2,\"tag\":\"t\"}}";
    }
    text += ']';
  }
  return text + "]";
}

// json-c runs first on the same text as a baseline, and its printed length is the lower bound for
// the check on the stringified result.
void JsonWorkloads() {
  const std::string text = NestedJson(10u << 20);
  const double mb = text.size() / 1e6;
  std::printf("JSON, %.1f MB nested document\n", mb);

  auto t = Clock::now();
  // The document nests four levels deep: array, array, object, inner object. Length -1 tells
  // json-c that the text ends at its zero byte.
  json_tokener* tokener = json_tokener_new_ex(kJsonMaxDepth);
  json_object* tree = json_tokener_parse_ex(tokener, text.c_str(), -1);
  json_tokener_free(tokener);
  const double jsoncParse = Seconds(t);
  Check(tree != nullptr, "json-c parse");
  t = Clock::now();
  // The printed string belongs to the tree, so it is measured before json_object_put releases
  // both.
  const size_t printed = std::strlen(json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN));
  const double jsoncPrint = Seconds(t);
  json_object_put(tree);

  RValue value;
  t = Clock::now();
  Check(ParseJsonToRValue(&value, text.c_str()), "json_parse");
  const double parse = Seconds(t);
  Check(value.kind == VALUE_ARRAY && value.pArray->length > 0, "parsed array");
  t = Clock::now();
  // The time covers building a json-c tree from the value as well as printing it, while the json-c
  // figure covers printing alone.
  tree = RValueToJson(nullptr, &value);
  const size_t written = std::strlen(json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN));
  const double stringify = Seconds(t);
  json_object_put(tree);
  // Whole numbers come back as doubles ("1.0"), so the text only grows.
  Check(written >= printed, "stringified length");
  FreeRValue(&value);
  std::printf("  json_parse     %7.1f MB/s   json-c parse %7.1f MB/s\n", mb / parse, mb / jsoncParse);
  std::printf("  json_stringify %7.1f MB/s   json-c print %7.1f MB/s\n", mb / stringify, mb / jsoncPrint);
}

void CsvWorkload() {
  namespace fs = std::filesystem;
  // The process id in the name keeps two runs at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("kovra-csv-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "save");
  SetGameDirectory((root.string() + "/").c_str());
  SetSavePrePend((root / "save").string().append("/").c_str());
  std::string text;
  int rows = 0;
  while (text.size() < (10u << 20)) {
    // Five fields per row: the comma inside the quoted name does not split it, and the doubled
    // quotes stand for single ones, so the last field reads say "hi".
    text += std::to_string(rows) + ",\"name, quoted\",3.25,plain text field,\"say \"\"hi\"\"\"\r\n";
    ++rows;
  }
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before LoadCsv opens it.
  std::ofstream(root / "save" / "big.csv", std::ios::binary) << text;
  auto t = Clock::now();
  const int32_t grid = LoadCsv("big.csv");
  const double load = Seconds(t);
  // The index is tested first, and && then keeps DsGrid_Get from being called with a negative one.
  Check(grid >= 0 && DsGrid_Get(grid)->m_Height == rows && DsGrid_Get(grid)->m_Width == 5, "csv grid");
  DestroyDsGrid(grid);
  std::printf("load_csv of %.1f MB (%d rows): %.1f ms (%.1f MB/s)\n", text.size() / 1e6, rows, load * 1e3,
              text.size() / 1e6 / load);
  SetGameDirectory(nullptr);
  SetSavePrePend(nullptr);
  fs::remove_all(root);
}

}  // namespace

int main() {
  std::printf("ds_map, %d keys, %d buckets\n", kKeys, CDsMap::kDefaultBuckets);
  // Both kinds of key match those given to StdWorkload below. Multiples of 1.5 of this size are
  // exact in a double, so the numeric keys stay distinct.
  MapWorkload("strings", [](RValue* v, int i) {
    v->flags = 0;
    CreateRValueString(v, ("key" + std::to_string(i)).c_str());
  });
  StdWorkload<std::string>("strings", [](int i) { return "key" + std::to_string(i); });
  MapWorkload("numbers", [](RValue* v, int i) { SetRValueReal(v, i * 1.5); });
  StdWorkload<double>("numbers", [](int i) { return i * 1.5; });

  std::printf("typed buffers, 10^7 values\n");
  RValue byte;
  SetRValueReal(&byte, 200);
  BufferWorkload("u8", BUFFER_U8, &byte, 1);
  RValue real;
  SetRValueReal(&real, 1.25);
  BufferWorkload("f32", BUFFER_F32, &real, 4);
  RValue text;
  text.flags = 0;
  CreateRValueString(&text, "abcdefg");
  // Seven characters and a terminating zero make the 8 bytes per value.
  BufferWorkload("string", BUFFER_STRING, &text, 8);
  FreeRValue(&text);

  constexpr int32_t kCopy = 100 * 1024 * 1024;
  IBuffer source(kCopy, BUFFER_FIXED, 1);
  IBuffer destination(kCopy, BUFFER_FIXED, 1);
  // A mark in the last byte shows that the copy reached the end. The byte is stored through data
  // rather than Write, so usedSize is set by hand.
  source.data[kCopy - 1] = 42;
  source.usedSize = kCopy;
  auto t = Clock::now();
  Check(source.Copy(0, kCopy, &destination, 0, true) == kCopy, "copy");
  const double copy = Seconds(t);
  Check(destination.data[kCopy - 1] == 42, "copied bytes");
  std::printf("buffer_copy of 100 MB: %.1f ms (%.2f GB/s)\n", copy * 1e3, kCopy / copy / 1e9);

  ArrayWorkloads();
  // The last argument is the code points per piece. The multi-byte piece takes 1 + 2 + 1 + 1 + 3 +
  // 4 + 1 = 13 bytes for 7 code points.
  StringWorkloads("ASCII", "abcdefghijklmno,", 16);
  StringWorkloads("multi-byte", "h\xC3\xA9ll\xE2\x82\xAC\xF0\x9F\x98\x80,", 7);
  NumberTextWorkload();
  ContainerWorkloads();
  JsonWorkloads();
  CsvWorkload();
  FileWorkloads();
  return 0;
}
