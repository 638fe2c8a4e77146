#include "Files/Object/Object_Event.h"

CurrentEventRecord CurrentEvent;
int64_t EventPassCounter = 0;

namespace {

struct KeyName {
  int32_t code;
  const char* name;
};

// Virtual-key codes of the keys that have a name of their own.
constexpr KeyName kKeyNames[] = {
    {0, "<no key>"},        {1, "<any key>"},       {8, "<Backspace>"},     {9, "<Tab>"},
    {13, "<Enter>"},        {16, "<Shift>"},        {17, "<Ctrl>"},         {18, "<Alt>"},
    {19, "<Pause>"},        {20, "<Caps Lock>"},    {27, "<Escape>"},       {32, "<Space>"},
    {33, "<Page Up>"},      {34, "<Page Down>"},    {35, "<End>"},          {36, "<Home>"},
    {37, "<Left>"},         {38, "<Up>"},           {39, "<Right>"},        {40, "<Down>"},
    {45, "<Insert>"},       {46, "<Delete>"},       {96, "<Keypad 0>"},     {97, "<Keypad 1>"},
    {98, "<Keypad 2>"},     {99, "<Keypad 3>"},     {100, "<Keypad 4>"},    {101, "<Keypad 5>"},
    {102, "<Keypad 6>"},    {103, "<Keypad 7>"},    {104, "<Keypad 8>"},    {105, "<Keypad 9>"},
    {106, "<Keypad *>"},    {107, "<Keypad +>"},    {109, "<Keypad ->"},    {110, "<Keypad .>"},
    {111, "<Keypad />"},    {112, "<F1>"},          {113, "<F2>"},          {114, "<F3>"},
    {115, "<F4>"},          {116, "<F5>"},          {117, "<F6>"},          {118, "<F7>"},
    {119, "<F8>"},          {120, "<F9>"},          {121, "<F10>"},         {122, "<F11>"},
    {123, "<F12>"},
};

// "0-key" .. "9-key" then "A-key" .. "Z-key", laid out so the text for a code
// can be returned without a shared buffer.
struct CharKeyNames {
  char text[36][6];
  constexpr CharKeyNames() : text{} {
    for (int i = 0; i < 36; ++i) {
      text[i][0] = static_cast<char>(i < 10 ? '0' + i : 'A' + (i - 10));
      text[i][1] = '-';
      text[i][2] = 'k';
      text[i][3] = 'e';
      text[i][4] = 'y';
      text[i][5] = '\0';
    }
  }
};
constexpr CharKeyNames kCharKeyNames;

}  // namespace

const char* KeyCodeToName(int32_t keyCode) {
  if (keyCode >= '0' && keyCode <= '9') return kCharKeyNames.text[keyCode - '0'];
  if (keyCode >= 'A' && keyCode <= 'Z') return kCharKeyNames.text[10 + keyCode - 'A'];
  for (const KeyName& k : kKeyNames)
    if (k.code == keyCode) return k.name;
  return "<unknown>";
}

namespace {
EventRunner g_EventRunner = nullptr;
int32_t g_EventNesting = 0;
}  // namespace

void Event_SetRunner(EventRunner runner) { g_EventRunner = runner; }

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number) {
  if (g_EventRunner == nullptr || self == nullptr || g_EventNesting >= kEventNestingLimit) return;
  const CurrentEventRecord saved = CurrentEvent;
  CurrentEvent.type = type;
  CurrentEvent.number = number;
  CurrentEvent.object = objectIndex;
  CurrentEvent.action = 0;
  ++g_EventNesting;
  try {
    g_EventRunner(self, other, objectIndex, type, number);
  } catch (...) {
    --g_EventNesting;
    CurrentEvent = saved;
    throw;
  }
  --g_EventNesting;
  CurrentEvent = saved;
}
