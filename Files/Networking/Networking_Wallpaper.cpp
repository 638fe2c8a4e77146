/*
 * Builds the live wallpaper's config and subscription data as script structs and exchanges them
 * with the companion as JSON. Each lives in a holder struct of the form {type, value}, which the
 * setter functions create and the Apply functions later update, running an event so that instances
 * can react. The built-in variables show scripts only the inner value. Definition and
 * subscriptions are sent from stored text, while the config is serialised afresh from its holder
 * at each send. Updates do nothing until the matching setter has made a holder.
 */
#include "Files/Networking/Networking_Wallpaper.h"

#include <json-c/json.h>

#include <cstring>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Json.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Object/Object_Event.h"
#include "Files/ScriptObject/GC_GlobalRoots.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace {

constexpr char kStructClass[] = "___struct___";

// The texts the link sends again whenever the companion reconnects.
std::string s_ConfigJson;
std::string s_DefinitionJson;
std::string s_SubscriptionsJson;
void (*s_SetMouseHook)(bool) = nullptr;

// An empty struct the caller owns through *out.
QVObjectBase* NewStruct(RValue* out) {
  QVObjectBase* object = QVObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  out->v64 = 0;
  out->flags = 0;
  out->pObj = object;
  out->kind = VALUE_OBJECT;
  // On failure *out becomes undefined rather than an object with a null pointer, so callers can
  // pass it to FreeRValue either way.
  if (object == nullptr) {
    SetRValueUndefined(out);
    return nullptr;
  }
  JS_InitStructObject(out);
  object->m_class = kStructClass;
  return object;
}

// {type: <type>, value: <value>}, held in *out.
QVObjectBase* NewMessage(RValue* out, const char* type, const RValue* value) {
  QVObjectBase* object = NewStruct(out);
  if (object == nullptr) return nullptr;
  QVObjectBase::AddString(object, "type", type);
  QVObjectBase::AddRValue(object, "value", value, ERV_Default);
  return object;
}

std::string ToJson(const RValue* value) {
  json_object* tree = RValueToJson(nullptr, value);
  // The returned text belongs to the tree, so it has to be copied into the string before
  // json_object_put releases the tree.
  std::string text = json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
  json_object_put(tree);
  return text;
}

const char* TextOf(const RValue* v) {
  if (v == nullptr || GetRValueKind(v) != VALUE_STRING || v->pRefString == nullptr) return nullptr;
  return v->pRefString->Text();
}

void SendText(const std::string& text) {
  // Empty text means that nothing has been stored yet, so sends made before a setter has run are
  // dropped quietly.
  if (LiveWallpaperMode == 0 || g_NetworkManager == nullptr || text.empty()) return;
  g_NetworkManager->Send(text.data(), static_cast<int32_t>(text.size()));
}

// Turns the definition's list into plain members, with sections as nested structs: a section named
// "audio" whose child is named "volume" with value 0.5 becomes {audio: {volume: 0.5}}. A null list
// gives an empty struct and counts as success. On false the target may be partly filled, and the
// caller has to discard it.
bool FromDefinition(QVObjectBase* target, const ScriptArray* items) {
  for (int32_t i = 0; items != nullptr && i < items->length; ++i) {
    const RValue* item = &items->items[i];
    if (GetRValueKind(item) != VALUE_OBJECT || item->pObj == nullptr) {
      QVError("Error in LiveWallpaper config definition. Array members should be objects.");
      return false;
    }
    const char* type = TextOf(QVObjectBase::FindMember(item->pObj, "type"));
    const char* name = TextOf(QVObjectBase::FindMember(item->pObj, "name"));
    const RValue* value = QVObjectBase::FindMember(item->pObj, "value");
    const RValue* children = QVObjectBase::FindMember(item->pObj, "children");
    // An unset value counts as absent, so the item is skipped below instead of being reported as
    // an unsupported kind.
    if (value != nullptr && GetRValueKind(value) == VALUE_UNSET) value = nullptr;
    if (children != nullptr && GetRValueKind(children) == VALUE_UNSET) children = nullptr;
    if (type != nullptr && strcmp(type, "section") == 0 && children != nullptr) {
      if (GetRValueKind(children) != VALUE_ARRAY) {
        QVError("Error in LiveWallpaper config definition. Expected array in children property in section.");
        return false;
      }
      RValue section;
      QVObjectBase* nested = NewStruct(&section);
      const bool ok = nested != nullptr && FromDefinition(nested, children->pArray);
      // A section without a name builds and checks its items but keeps none.
      if (ok && name != nullptr) QVObjectBase::AddRValue(target, name, &section, ERV_Default);
      FreeRValue(&section);
      if (!ok) return false;
      continue;
    }
    if (name == nullptr || value == nullptr) continue;
    RValue copy;
    // Booleans are stored as reals, so the config holds a number where the definition had true or
    // false.
    switch (GetRValueKind(value)) {
      case VALUE_REAL:
      case VALUE_BOOL: SetRValueReal(&copy, value->val); break;
      case VALUE_STRING: SetRValueString(&copy, TextOf(value)); break;
      case VALUE_INT32:
      case VALUE_INT64: CopyPlainRValue(&copy, value); break;
      default:
        QVError("Error in LiveWallpaper config definition. Unsupported value of property '%s' of kind '%i'.", name,
                static_cast<int32_t>(GetRValueKind(value)));
        return false;
    }
    QVObjectBase::AddRValue(target, name, &copy, ERV_Default);
    FreeRValue(&copy);
  }
  return true;
}

// Replaces the holder's value with a struct and runs the event that tells
// the instances.
void Apply(QVObjectBase* holder, const RValue* value, int32_t event) {
  if (holder == nullptr) return;
  if (value == nullptr || GetRValueKind(value) != VALUE_OBJECT || value->pObj == nullptr) {
    QVError("Error in LiveWallpaper config update. Expected object as argument.");
    return;
  }
  // The new struct replaces the old one whole; members the update lacks are gone, not kept. The
  // event comes last so that instances reading the variable see the new value.
  const RValue* current = QVObjectBase::FindMember(holder, "value");
  if (current == nullptr || GetRValueKind(current) != VALUE_OBJECT) return;
  PushContextStack(holder);
  QVObjectBase::AddRValue(holder, "value", value, ERV_Default);
  PopContextStack();
  RunEventOnAllInstances(EVENT_OTHER, event);
}

bool GetHolderValue(RValue* out, QVObjectBase* holder) {
  out->flags = 0;
  const RValue* value = holder != nullptr ? QVObjectBase::FindMember(holder, "value") : nullptr;
  if (value == nullptr || GetRValueKind(value) != VALUE_OBJECT) {
    SetRValueBool(out, false);
    return false;
  }
  out->v64 = 0;
  // This is the holder's own struct, not a copy: what a script changes in it changes the live
  // config, and the next Wallpaper_SendConfig sends it.
  out->pObj = value->pObj;
  out->kind = VALUE_OBJECT;
  return true;
}

bool GetConfig(CInstance*, int32_t, RValue* out) { return GetHolderValue(out, g_WallpaperConfig); }
bool GetSubscriptionData(CInstance*, int32_t, RValue* out) { return GetHolderValue(out, g_WallpaperSubscriptionData); }

}  // namespace

void Wallpaper_RegisterVariables() {
  BuiltinVariable_Add("wallpaper_config", GetConfig, nullptr);
  BuiltinVariable_Add("wallpaper_subscription_data", GetSubscriptionData, nullptr);
}

void Wallpaper_SetMouseHookSink(void (*setHook)(bool)) { s_SetMouseHook = setHook; }

void F_WallpaperSetConfig(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1 || GetRValueKind(&args[0]) != VALUE_ARRAY) {
    QVError("Error in LiveWallpaper config definition. Expected array.");
    return;
  }
  RValue config;
  QVObjectBase* built = NewStruct(&config);
  // The definition is checked in full before any global changes, so a bad one leaves the previous
  // config and its stored texts as they were.
  if (built == nullptr || !FromDefinition(built, args[0].pArray)) {
    FreeRValue(&config);
    QVError("Error parsing LiveWallpaper initial config.");
    return;
  }
  RValue definition;
  NewMessage(&definition, "config_definition", &args[0]);
  s_DefinitionJson = ToJson(&definition);
  FreeRValue(&definition);
  RValue holder;
  g_WallpaperConfig = NewMessage(&holder, "config", &config);
  // Only the bare values are stored, without the type and value wrapper, because
  // WallpaperConfig_Reset parses this text and hands it to Apply as the new value.
  s_ConfigJson = ToJson(&config);
  FreeRValue(&holder);
  FreeRValue(&config);
  // This runs outside wallpaper mode too, so a game can read its defaults there. The config is
  // sent after the event, from the live holder.
  RunEventOnAllInstances(EVENT_OTHER, EVENT_OTHER_WALLPAPER_CONFIG);
  if (LiveWallpaperMode != 0) {
    SendText(s_DefinitionJson);
    Wallpaper_SendConfig();
  }
}

void F_WallpaperSetSubscriptions(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (LiveWallpaperMode == 0) return;
  // Anything but an array counts as an empty list: the mouse hook is switched off and an empty
  // subscription list is sent.
  const ScriptArray* names = argc >= 1 && GetRValueKind(&args[0]) == VALUE_ARRAY ? args[0].pArray : nullptr;
  RValue list;
  list.v64 = 0;
  list.flags = 0;
  list.pArray = AllocScriptArray();
  list.kind = VALUE_ARRAY;
  bool mouse = false;
  // All names are checked before anything takes effect, so a bad entry leaves the hook and the
  // stored text untouched. The second loop relies on this and passes each name to strcmp without a
  // null test.
  for (int32_t i = names != nullptr ? names->length - 1 : -1; i >= 0; --i) {
    const char* name = TextOf(&names->items[i]);
    if (name == nullptr) {
      FreeRValue(&list);
      QVError("Error in LiveWallpaper subscriptions definition. Array members should be strings.");
      return;
    }
  }
  for (int32_t i = 0; names != nullptr && i < names->length; ++i) {
    const char* name = TextOf(&names->items[i]);
    // A repeated "desktop_mouse" switches the hook on once, yet each occurrence still goes into
    // the list at its own index.
    if (strcmp(name, "desktop_mouse") == 0 && !mouse) {
      mouse = true;
      if (s_SetMouseHook != nullptr) s_SetMouseHook(true);
    }
    RValue copy;
    SetRValueString(&copy, name);
    SetVariableArrayElement(&list, &copy, nullptr, i);
    FreeRValue(&copy);
  }
  if (!mouse && s_SetMouseHook != nullptr) s_SetMouseHook(false);
  // For one subscription the message has the shape {type: "subscriptions", value: {subscriber:
  // "win_runner", subscriptions: ["desktop_mouse"]}}.
  RValue inner;
  QVObjectBase* body = NewStruct(&inner);
  if (body != nullptr) {
    QVObjectBase::AddString(body, "subscriber", "win_runner");
    QVObjectBase::AddRValue(body, "subscriptions", &list, ERV_Default);
  }
  RValue message;
  NewMessage(&message, "subscriptions", &inner);
  s_SubscriptionsJson = ToJson(&message);
  FreeRValue(&message);
  FreeRValue(&inner);
  FreeRValue(&list);
  // The data starts as an empty struct because Apply ignores updates while the holder's value is
  // not an object. Calling the setter again discards data received before.
  RValue empty;
  NewStruct(&empty);
  RValue holder;
  g_WallpaperSubscriptionData = NewMessage(&holder, "subscription_data", &empty);
  FreeRValue(&holder);
  FreeRValue(&empty);
  Wallpaper_SendSubscriptions();
}

void WallpaperConfig_Apply(const RValue* value) { Apply(g_WallpaperConfig, value, EVENT_OTHER_WALLPAPER_CONFIG); }

void WallpaperSubscriptionData_Apply(const RValue* value) {
  Apply(g_WallpaperSubscriptionData, value, EVENT_OTHER_WALLPAPER_SUBSCRIPTION);
}

// Parsing the stored text builds a new struct, so changes made to the live config since the setter
// ran cannot leak into the restored values.
void WallpaperConfig_Reset() {
  RValue initial;
  SetRValueUndefined(&initial);
  if (ParseJsonToRValue(&initial, s_ConfigJson.empty() ? nullptr : s_ConfigJson.c_str())) {
    WallpaperConfig_Apply(&initial);
  } else {
    QVError("JSON parse error of LiveWallpaper config update.");
  }
  FreeRValue(&initial);
  Wallpaper_SendConfig();
}

void Wallpaper_SendDefinition() { SendText(s_DefinitionJson); }

void Wallpaper_SendConfig() {
  if (g_WallpaperConfig == nullptr) return;
  // This value only borrows the holder, so it is not passed to FreeRValue as the owned ones are.
  RValue holder;
  holder.v64 = 0;
  holder.flags = 0;
  holder.pObj = g_WallpaperConfig;
  holder.kind = VALUE_OBJECT;
  SendText(ToJson(&holder));
}

void Wallpaper_SendSubscriptions() { SendText(s_SubscriptionsJson); }

// Afterwards both variables read as false, and the send functions do nothing until a setter runs
// again. The mouse hook sink stays installed.
void Wallpaper_Reset() {
  g_WallpaperConfig = nullptr;
  g_WallpaperSubscriptionData = nullptr;
  s_ConfigJson.clear();
  s_DefinitionJson.clear();
  s_SubscriptionsJson.clear();
}
