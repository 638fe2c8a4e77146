// json_parse of a text (the input after its first byte, up to a NUL). First
// byte: bit 0 the strict trailing-text option, bit 1 json_parse's
// plain-strings argument, bit 2 json_stringify's pretty argument. The parser
// reads the text from a block of exactly its size, so a read past its end is
// caught. What parses stringifies to a text that parses again, and from the
// second text on each reads back to as much text.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzTarget.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Function/Function_Json.h"
#include "Files/Option/Option_Main.h"
#include "support/ObjectTestSupport.h"

namespace {

// ParseJsonToRValue over a copy of text in a block of exactly its size.
bool ParseExact(const std::string& text) {
  std::unique_ptr<char, decltype(&std::free)> exact(static_cast<char*>(std::malloc(text.size() + 1)), &std::free);
  std::memcpy(exact.get(), text.c_str(), text.size() + 1);
  RValue out;
  const bool parsed = ParseJsonToRValue(&out, exact.get());
  FreeRValue(&out);
  return parsed;
}

// json_parse(text, undefined, plain) into out.
void Parse(RValue* out, const std::string& text, bool plain) {
  RValue args[3] = {objtest::String(text.c_str()), objtest::Undefined(), objtest::Number(plain ? 1 : 0)};
  F_JsonParse(out, nullptr, nullptr, 3, args);
  FreeRValue(&args[0]);
}

// json_stringify(value, pretty).
std::string Stringify(RValue* value, bool pretty) {
  RValue args[2] = {*value, objtest::Number(pretty ? 1 : 0)};
  RValue result;
  SetRValueUndefined(&result);
  F_JsonStringify(&result, nullptr, nullptr, 2, args);
  const char* text = RValueStringText(&result);
  std::string out = text != nullptr ? text : "";
  FreeRValue(&result);
  return out;
}

void ResetJsonState() {
  Options_SetDefaults();
  objtest::ResetObjectLayer();
}

}  // namespace

KOVRA_FUZZ_TARGET(jsonparse) {
  if (size < 1) return;
  const bool plain = (data[0] & 2) != 0, pretty = (data[0] & 4) != 0;
  GameOptions.strictJson = (data[0] & 1) != 0;
  const std::string raw(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text = raw.substr(0, raw.find('\0'));
  fuzz::Guarded([&] {
    if (!ParseExact(text)) return;
    RValue first;
    SetRValueUndefined(&first);
    Parse(&first, text, plain);
    const std::string written = Stringify(&first, pretty);
    FreeRValue(&first);
    // The first text may change kinds (an int64 in the integer range writes
    // as a JSON int, which reads back as a real); from then on what is
    // written reads back the same.
    std::string texts[2];
    std::string from = written;
    for (std::string& to : texts) {
      FUZZ_CHECK(ParseExact(from));
      RValue value;
      SetRValueUndefined(&value);
      Parse(&value, from, plain);
      to = Stringify(&value, pretty);
      FreeRValue(&value);
      from = to;
    }
    // A struct writes its members in its map's slot order, which the order
    // they were added in may change: only the size is kept.
    FUZZ_CHECK(texts[1].size() == texts[0].size());
  });
  ResetJsonState();
}
