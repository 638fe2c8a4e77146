#include "Files/Function/Function_Conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Utf8.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_String.h"
#include "Files/Game/Game_Assets.h"
#include "Files/Game/Game_Load.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Time/TimeSource.h"

namespace {

constexpr int32_t kNoInstance = -4;

// "{k}" for k = 0, 1, ...: grows to the largest argument count seen, each
// text as long as its number needs.
std::vector<std::string>& Placeholders(int32_t count) {
  static std::vector<std::string> cache;
  while (static_cast<int32_t>(cache.size()) < count) cache.push_back("{" + std::to_string(cache.size()) + "}");
  return cache;
}

// The kind number ds_exists names a data-structure reference type by.
int32_t DsKindOf(RefKind type) {
  switch (type) {
    case RefKind::DsMap: return 1;
    case RefKind::DsList: return 2;
    case RefKind::DsStack: return 3;
    case RefKind::DsQueue: return 4;
    case RefKind::DsGrid: return 5;
    case RefKind::DsPriority: return 6;
    default: return 0;
  }
}

void SetText(RValue* result, const StringBuilder& text) { SetRValueString(result, text.Text()); }

}  // namespace

void FormatPlaceholders(StringBuilder& out, const char* format, const char* const* texts, int32_t count,
                        bool unescape) {
  out.Reserve(128);
  out.Append("");
  if (format == nullptr) return;
  if (count <= 0) {
    out.Append(format);
    return;
  }
  const std::vector<std::string>& placeholders = Placeholders(count);
  const char* run = format;
  const char* p = format;
  while (*p != 0) {
    if (*p == '{' || *p == '}') {
      int32_t k = 0;
      while (k < count && strncmp(p, placeholders[k].c_str(), placeholders[k].size()) != 0) ++k;
      if (k < count) {
        StringAppendBytes(out, run, static_cast<size_t>(p - run));
        out.Append(texts[k]);
        p += placeholders[k].size();
        run = p;
        continue;
      }
      if (unescape && p[1] == p[0]) {
        StringAppendBytes(out, run, static_cast<size_t>(p - run));
        StringAppendBytes(out, p, 1);
        p += 2;
        run = p;
        continue;
      }
    }
    p = Utf8Advance(p);
  }
  StringAppendBytes(out, run, static_cast<size_t>(p - run));
}

bool RefIsValid(RefKind type, int32_t index) {
  if (RefGroupOf(type) == RefGroup::Asset) return GetAssetName(index, RefAssetKind(type)) != nullptr;
  if (RefGroupOf(type) == RefGroup::DataStructure) {
    RValue args[2];
    SetRValueRef(&args[0], type, index);
    SetRValueReal(&args[1], DsKindOf(type));
    RValue live;
    SetRValueUndefined(&live);
    F_DsExists(&live, nullptr, nullptr, 2, args);
    return live.val != 0;
  }
  switch (type) {
    case RefKind::Instance:
      return index == kNoInstance || (index >= 100000 && static_cast<uint32_t>(index) <= GeneralInfo.lastInstanceId);
    case RefKind::Buffer: return index >= 0 && index < g_BufferTable.capacity;
    // These answer by the live record: surface and time-source ids are never
    // handed out twice, so a bound of a table would say nothing.
    case RefKind::VertexBuffer: return VertexBuffer_Get(index) != nullptr;
    case RefKind::VertexFormat: return VertexFormat_Get(index) != nullptr;
    case RefKind::Surface: return GR_Surface_Exists(index);
    case RefKind::TimeSource: return index >= 0 && TimeSource_Find(static_cast<uint32_t>(index)) != nullptr;
    case RefKind::ParticleSystemInstance: return ParticleSystem_Get(index) != nullptr;
    case RefKind::DbgRef:
    case RefKind::ParticleType:
      // Their tables are not part of this runner: nothing of these kinds exists.
      return false;
    default: return true;
  }
}


void MakeStringFromArgs(RValue* result, int32_t argc, RValue* args, bool unescape) {
  if (argc < 1) {
    SetRValueString(result, "");
    return;
  }
  if (GetRValueKind(&args[0]) != VALUE_STRING) {
    StringBuilder text;
    text.Append("");
    text.FromRValue(&args[0]);
    SetText(result, text);
    return;
  }
  if (argc == 1) {
    AssignRValue(result, &args[0]);
    return;
  }
  // QVGS may hand out scratch text: each stays valid for the whole call.
  std::vector<const char*> texts;
  texts.reserve(static_cast<size_t>(argc - 1));
  for (int32_t i = 1; i < argc; ++i) texts.push_back(QVGS(args, i));
  StringBuilder out;
  FormatPlaceholders(out, QVGS(args, 0), texts.data(), argc - 1, unescape);
  SetText(result, out);
}

void F_Real(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, GetRValueKind(&args[0]) == VALUE_REAL ? args[0].val : RValueToReal(&args[0]));
}

void F_Bool(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueBool(result, RValueToBool(&args[0]));
}

void F_Int64(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueInt64(result, RValueToInt64(&args[0]));
}

void F_Ptr(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int64_t p = RValueToPtr(&args[0]);
  FreeRValue(result);
  result->v64 = p;
  result->flags = 0;
  result->kind = VALUE_PTR;
}

void F_HandleParse(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* s = QVGS(args, 0);
  if (strncmp(s, "ref ", 4) != 0) return;
  const char* name = s + 4;
  const char* space = strchr(name, ' ');
  if (space == nullptr) return;
  const size_t nameLength = static_cast<size_t>(space - name);
  const RefType* type = nullptr;
  for (const RefType& t : g_RefTypes)
    if (strlen(t.name) == nameLength && memcmp(t.name, name, nameLength) == 0) type = &t;
  if (type == nullptr) return;
  const char* indexText = space + 1;
  const char* indexEnd = strchr(indexText, ' ');
  const std::string digits(indexText,
                           indexEnd != nullptr ? static_cast<size_t>(indexEnd - indexText) : strlen(indexText));
  int32_t index = atoi(digits.c_str());
  const char first = digits.empty() ? 0 : digits[0];
  const bool numeric = (first >= '0' && first <= '9') || first == '+' || first == '-';
  if (index == 0 && !numeric && RefGroupOf(type->id) == RefGroup::Asset) {
    int32_t kind = 0;
    index = Audio_Find(digits.c_str(), &kind);
  }
  if (!RefIsValid(type->id, index)) index = type->id == RefKind::Instance ? kNoInstance : -1;
  SetRValueRef(result, type->id, index);
}

void F_String(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  MakeStringFromArgs(result, argc, args, true);
}

void F_StringRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  MakeStringFromArgs(result, argc, args, false);
}

void F_StringExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (GetRValueKind(&args[0]) != VALUE_STRING) {
    QVError("string_ext :: argument 0 is not a string");
    return;
  }
  if (GetRValueKind(&args[1]) != VALUE_ARRAY) {
    QVError("string_ext :: argument 1 is not an array");
    return;
  }
  ScriptArray* array = args[1].pArray;
  std::vector<const char*> texts;
  for (int32_t i = 0; array != nullptr && i < array->length; ++i) texts.push_back(QVGS(array->items, i));
  StringBuilder out;
  FormatPlaceholders(out, QVGS(args, 0), texts.data(), static_cast<int32_t>(texts.size()), true);
  SetText(result, out);
}

void F_StringFormat(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (GetRValueKind(&args[0]) == VALUE_STRING) {
    SetRValueString(result, QVGS(args, 0));
    return;
  }
  const double v = QVGR(args, 0);
  const int32_t t = std::max(QVGSize(args, 1), 0);
  const int32_t d = std::max(QVGSize(args, 2), 0);
  const int64_t width = d > 0 ? int64_t{t} + d + 1 : t;
  // A string's length is a signed 32-bit count; a double's integer part has
  // at most 309 digits and a sign.
  const int64_t longest = std::max<int64_t>(width, int64_t{311} + d) + 1;
  if (longest >= INT32_MAX) {
    QVError("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(longest));
    SetRValueString(result, "");
    return;
  }
  // The text is as long as the number and the width need.
  const int needed = snprintf(nullptr, 0, "%*.*f", static_cast<int>(std::min<int64_t>(width, INT32_MAX)), d, v);
  if (needed < 0) {
    SetRValueString(result, "");
    return;
  }
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  snprintf(text.data(), text.size(), "%*.*f", static_cast<int>(std::min<int64_t>(width, INT32_MAX)), d, v);
  SetRValueString(result, text.c_str());
}
