#include "support/PackageDescription.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "support/ImageFiles.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunk.h"
#include "support/SpriteChunkWriter.h"

namespace test {

namespace {

struct EventType {
  const char* word;
  const char* codeName;
  int32_t type;
};
constexpr EventType kEventTypes[] = {
    {"create", "Create", 0},
    {"destroy", "Destroy", 1},
    {"alarm", "Alarm", 2},
    {"step", "Step", 3},
    {"collision", "Collision", 4},
    {"keyboard", "Keyboard", 5},
    {"mouse", "Mouse", 6},
    {"other", "Other", 7},
    {"draw", "Draw", 8},
    {"keypress", "KeyPress", 9},
    {"keyrelease", "KeyRelease", 10},
    {"gesture", "Gesture", 13},
};

struct CodeBlock {
  int line;
  std::string name;  // the code entry's name
  std::string text;  // assembly
  int32_t object = -1, eventType = 0;
  std::string eventNumber;  // a number or an object name
  int32_t room = -1;  // room creation code
  bool script = false;
};

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) {
    if (w[0] == '#') break;
    words.push_back(w);
  }
  return words;
}

float Real(int line, const std::string& word) {
  size_t used = 0;
  double v = 0;
  try {
    v = std::stod(word, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != word.size()) throw DescriptionError(line, "not a number: " + word);
  return static_cast<float>(v);
}

int32_t Number(int line, const std::string& word) {
  size_t used = 0;
  int32_t v = 0;
  try {
    v = static_cast<int32_t>(std::stol(word, &used, 0));
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != word.size() || word.empty()) throw DescriptionError(line, "not a number: " + word);
  return v;
}

// A sprite drawn at build time: one frame per colour, a filled box or disc.
struct SpriteImage {
  std::string name;
  int32_t width, height;
  bool disc;
  std::vector<uint32_t> colours;  // 0xBBGGRR
};

class Reader {
 public:
  explicit Reader(const RoomLayers& layers, std::function<void(PackageWriter&)> more = nullptr)
      : more_(std::move(more)), layers_(layers) {}
  Package Read(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int n = 0;
    CodeBlock* open = nullptr;
    while (std::getline(in, line)) {
      ++n;
      if (open != nullptr) {
        if (Words(line) == std::vector<std::string>{"end"}) open = nullptr;
        else open->text += line + "\n";
        continue;
      }
      const std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      if (w[0] == "game") Game(n, line);
      else if (w[0] == "object") Object(n, w);
      else if (w[0] == "sprite") Sprite(n, w);
      else if (w[0] == "room") Room(n, w);
      else if (w[0] == "instance") Instance(n, w);
      else if (w[0] == "event") open = Event(n, w);
      else if (w[0] == "creation") open = Creation(n, w);
      else if (w[0] == "script") open = Script(n, w);
      else throw DescriptionError(n, "unknown line: " + w[0]);
    }
    if (open != nullptr) throw DescriptionError(open->line, "code without its end line");
    return Write();
  }

 private:
  void Game(int line, const std::string& text) {
    const size_t q = text.find('"'), e = text.rfind('"');
    if (q == std::string::npos || e == q) throw DescriptionError(line, "game wants a quoted name");
    name_ = text.substr(q + 1, e - q - 1);
  }
  void Sprite(int line, const std::vector<std::string>& w) {
    if (w.size() < 6 || (w[4] != "box" && w[4] != "disc"))
      throw DescriptionError(line, "sprite wants a name, a width, a height, box or disc and a colour a frame");
    if (spriteIds_.count(w[1]) != 0) throw DescriptionError(line, "sprite named twice: " + w[1]);
    SpriteImage s{w[1], Number(line, w[2]), Number(line, w[3]), w[4] == "disc", {}};
    if (s.width <= 0 || s.height <= 0 || s.width > 256 || s.height > 256)
      throw DescriptionError(line, "a sprite is 1 to 256 pixels wide and high");
    for (size_t k = 5; k < w.size(); ++k) s.colours.push_back(static_cast<uint32_t>(Number(line, w[k])) & 0xFFFFFF);
    spriteIds_[s.name] = static_cast<int32_t>(sprites_.size());
    sprites_.push_back(s);
  }
  void Object(int line, const std::vector<std::string>& w) {
    if (w.size() < 2) throw DescriptionError(line, "object wants a name");
    if (objectIds_.count(w[1]) != 0) throw DescriptionError(line, "object named twice: " + w[1]);
    ObjectDef o;
    o.name = w[1];
    for (size_t k = 2; k < w.size(); ++k) {
      if (w[k] == "persistent") o.persistent = true;
      else if (w[k] == "solid") o.solid = true;
      else if (w[k] == "invisible") o.visible = false;
      else if (w[k] == "parent" && k + 1 < w.size()) o.parent = ObjectId(line, w[++k]);
      else if (w[k] == "depth" && k + 1 < w.size()) o.depth = Number(line, w[++k]);
      else if (w[k] == "sprite" && k + 1 < w.size()) o.sprite = static_cast<uint32_t>(SpriteId(line, w[++k]));
      else if (w[k] == "physics" && k + 1 < w.size()) Physics(line, w[++k], &o);
      else if (w[k] == "density" && k + 1 < w.size()) o.density = Real(line, w[++k]);
      else if (w[k] == "restitution" && k + 1 < w.size()) o.restitution = Real(line, w[++k]);
      else throw DescriptionError(line, "unknown object setting: " + w[k]);
    }
    objectIds_[o.name] = static_cast<int32_t>(objects_.size());
    objects_.push_back(o);
  }
  // The object's physics shape over its sprite: a box of the whole frame or
  // the disc inside it.
  void Physics(int line, const std::string& shape, ObjectDef* o) {
    if (o->sprite == 0xFFFFFFFFu) throw DescriptionError(line, "physics wants the object's sprite first");
    const SpriteImage& image = sprites_.at(o->sprite);
    const auto w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    o->usesPhysics = true;
    o->awake = true;
    if (shape == "box") {
      o->shape = 1;
      o->points = {0, 0, w, 0, w, h, 0, h};
    } else if (shape == "circle") {
      o->shape = 0;
      o->points = {w / 2, h / 2, w / 2, 0};
    } else {
      throw DescriptionError(line, "physics wants box or circle");
    }
  }
  void Room(int line, const std::vector<std::string>& w) {
    if (w.size() < 4) throw DescriptionError(line, "room wants a name, a width and a height");
    if (roomIds_.count(w[1]) != 0) throw DescriptionError(line, "room named twice: " + w[1]);
    RoomDef r;
    r.name = w[1];
    r.width = static_cast<uint32_t>(Number(line, w[2]));
    r.height = static_cast<uint32_t>(Number(line, w[3]));
    for (size_t k = 4; k < w.size(); ++k) {
      if (w[k] == "persistent") r.persistent = 1;
      else if (w[k] == "speed" && k + 1 < w.size()) r.speed = static_cast<uint32_t>(Number(line, w[++k]));
      else if (w[k] == "physics") r.physics = 1;
      else if (w[k] == "gravity" && k + 2 < w.size()) {
        r.gravityX = Real(line, w[++k]);
        r.gravityY = Real(line, w[++k]);
      } else if (w[k] == "scale" && k + 1 < w.size()) r.pixelsToMetres = Real(line, w[++k]);
      else throw DescriptionError(line, "unknown room setting: " + w[k]);
    }
    roomIds_[r.name] = static_cast<int32_t>(rooms_.size());
    rooms_.push_back(r);
  }
  void Instance(int line, const std::vector<std::string>& w) {
    if (rooms_.empty()) throw DescriptionError(line, "instance before any room");
    if (w.size() != 4) throw DescriptionError(line, "instance wants an object, x and y");
    RoomInstanceDef i;
    i.object = ObjectId(line, w[1]);
    i.x = Number(line, w[2]);
    i.y = Number(line, w[3]);
    i.id = nextInstance_++;
    rooms_.back().instances.push_back(i);
    rooms_.back().creationOrder.push_back(i.id);
  }
  CodeBlock* Event(int line, const std::vector<std::string>& w) {
    if (w.size() < 3 || w.size() > 4) throw DescriptionError(line, "event wants an object, a type and a number");
    const EventType* type = nullptr;
    for (const EventType& t : kEventTypes)
      if (w[2] == t.word) type = &t;
    if (type == nullptr) throw DescriptionError(line, "unknown event type: " + w[2]);
    CodeBlock& b = blocks_.emplace_back();
    b.line = line;
    b.object = ObjectId(line, w[1]);
    b.eventType = type->type;
    b.eventNumber = w.size() == 4 ? w[3] : "0";
    int32_t number = type->type == 4 ? ObjectId(line, b.eventNumber) : Number(line, b.eventNumber);
    if (type->type == 4) b.eventNumber = std::to_string(number);
    b.name = "krl_Object_" + w[1] + "_" + type->codeName + "_" + (type->type == 4 ? w[3] : b.eventNumber);
    return &b;
  }
  CodeBlock* Creation(int line, const std::vector<std::string>& w) {
    if (rooms_.empty() || w.size() != 1) throw DescriptionError(line, "creation belongs to the room above it");
    CodeBlock& b = blocks_.emplace_back();
    b.line = line;
    b.room = static_cast<int32_t>(rooms_.size()) - 1;
    b.name = "krl_Room_" + rooms_.back().name + "_Create";
    return &b;
  }
  CodeBlock* Script(int line, const std::vector<std::string>& w) {
    if (w.size() != 2) throw DescriptionError(line, "script wants a name");
    if (scriptIds_.count(w[1]) != 0) throw DescriptionError(line, "script named twice: " + w[1]);
    scriptIds_[w[1]] = 100000 + static_cast<int32_t>(scriptIds_.size());
    CodeBlock& b = blocks_.emplace_back();
    b.line = line;
    b.script = true;
    b.name = "krl_Script_" + w[1];
    return &b;
  }
  int32_t SpriteId(int line, const std::string& name) const {
    const auto it = spriteIds_.find(name);
    if (it == spriteIds_.end()) throw DescriptionError(line, "no sprite named " + name);
    return it->second;
  }
  int32_t ObjectId(int line, const std::string& name) const {
    const auto it = objectIds_.find(name);
    if (it == objectIds_.end()) throw DescriptionError(line, "no object named " + name);
    return it->second;
  }

  // "text" operands become string indices, @name the index of an object or room.
  std::string Resolve(const CodeBlock& b) {
    std::string out;
    std::istringstream in(b.text);
    std::string line;
    int n = b.line;
    while (std::getline(in, line)) {
      ++n;
      std::string done;
      for (size_t k = 0; k < line.size();) {
        const char c = line[k];
        if (c == ';' || (c == '/' && k + 1 < line.size() && line[k + 1] == '/')) {
          done += line.substr(k);
          break;
        }
        if (c == '"') {
          const size_t e = line.find('"', k + 1);
          if (e == std::string::npos) throw DescriptionError(n, "unterminated text");
          done += std::to_string(writer_.addString(line.substr(k + 1, e - k - 1)));
          k = e + 1;
        } else if (c == '@' && k + 1 < line.size() && line[k + 1] == '@') {
          // "@@name@@" is a function name of the runtime's own, kept as it is.
          const size_t e = line.find("@@", k + 2);
          if (e == std::string::npos) throw DescriptionError(n, "unterminated @@ name");
          done += line.substr(k, e + 2 - k);
          k = e + 2;
        } else if (c == '@') {
          size_t e = k + 1;
          while (e < line.size() && (std::isalnum(static_cast<unsigned char>(line[e])) || line[e] == '_')) ++e;
          const std::string name = line.substr(k + 1, e - k - 1);
          if (objectIds_.count(name) != 0) done += std::to_string(objectIds_.at(name));
          else if (roomIds_.count(name) != 0) done += std::to_string(roomIds_.at(name));
          else if (scriptIds_.count(name) != 0) done += std::to_string(scriptIds_.at(name));
          else if (spriteIds_.count(name) != 0) done += std::to_string(spriteIds_.at(name));
          else throw DescriptionError(n, "no object, room, script or sprite named " + name);
          k = e;
        } else {
          done += c;
          ++k;
        }
      }
      out += done + "\n";
    }
    return out;
  }

  // Every frame side by side on one texture page, an entry and a box-collision record a sprite.
  void WriteSprites() {
    if (sprites_.empty()) return;
    int32_t width = 0, height = 0;
    for (const SpriteImage& s : sprites_) {
      width += s.width * static_cast<int32_t>(s.colours.size());
      height = std::max(height, s.height);
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    std::vector<PageEntryDesc> entries;
    std::vector<SpriteRecordDesc> records;
    int32_t left = 0;
    for (const SpriteImage& s : sprites_) {
      SpriteRecordDesc r;
      r.name = s.name;
      r.width = s.width;
      r.height = s.height;
      r.bbox[2] = s.width - 1;
      r.bbox[3] = s.height - 1;
      r.collisionKind = 0;
      for (uint32_t colour : s.colours) {
        const float cx = (s.width - 1) / 2.0f, cy = (s.height - 1) / 2.0f;
        for (int32_t y = 0; y < s.height; ++y)
          for (int32_t x = 0; x < s.width; ++x) {
            const float dx = (x - cx) / (s.width / 2.0f), dy = (y - cy) / (s.height / 2.0f);
            if (s.disc && dx * dx + dy * dy > 1.0f) continue;
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(left + x)] =
                0xFF000000u | colour;
          }
        PageEntryDesc e;
        e.x = static_cast<int16_t>(left);
        e.w = e.cropWidth = e.width = static_cast<int16_t>(s.width);
        e.h = e.cropHeight = e.height = static_cast<int16_t>(s.height);
        r.entries.push_back("tpe" + std::to_string(entries.size()));
        entries.push_back(e);
        left += s.width;
      }
      records.push_back(r);
    }
    WritePageEntries(writer_, entries);
    test::WriteSprites(writer_, records);
    WriteTexturePage(writer_, PngFile(pixels, width, height), width, height);
  }

  Package Write() {
    for (const CodeBlock& b : blocks_) {
      Program p;
      try {
        p = Assembler().allowUnboundNames().assemble(Resolve(b));
      } catch (const AsmError& e) {
        throw DescriptionError(b.line + e.line(), e.message());
      }
      const int32_t code = writer_.addProgram(b.name, p);
      if (b.script) writer_.addScript(b.name, static_cast<uint32_t>(code));
      else if (b.room >= 0) rooms_[static_cast<size_t>(b.room)].creationCode = code;
      else objects_[static_cast<size_t>(b.object)].events.push_back({b.eventType, std::stoi(b.eventNumber), code});
    }
    if (rooms_.empty()) throw DescriptionError(0, "a game needs a room");
    for (const auto& [room, layers] : layers_) {
      const auto at = roomIds_.find(room);
      if (at == roomIds_.end()) throw DescriptionError(0, "layers for no room named " + room);
      rooms_[static_cast<size_t>(at->second)].layers = layers;
    }
    writer_.linkReferences();
    writer_.header().name = writer_.header().displayName = name_;
    for (size_t r = 0; r < rooms_.size(); ++r) writer_.header().roomOrder.push_back(static_cast<uint32_t>(r));
    writer_.header().lastInstanceId = static_cast<uint32_t>(nextInstance_);
    WriteSprites();
    WriteObjectChunk(writer_, objects_, 17);
    WriteRoomChunk(writer_, rooms_);
    if (more_) more_(writer_);
    return writer_.build();
  }

  PackageWriter writer_;
  std::function<void(PackageWriter&)> more_;
  std::string name_ = "game";
  std::vector<ObjectDef> objects_;
  std::vector<RoomDef> rooms_;
  std::vector<SpriteImage> sprites_;
  std::map<std::string, int32_t> objectIds_, roomIds_, scriptIds_, spriteIds_;
  std::vector<CodeBlock> blocks_;
  int32_t nextInstance_ = 100001;
  const RoomLayers& layers_;
};

}  // namespace

Package ReadPackageDescription(const std::string& text, const RoomLayers& layers) { return Reader(layers).Read(text); }

Package ReadPackageDescription(const std::string& text, const std::function<void(PackageWriter&)>& more) {
  return Reader({}, more).Read(text);
}

Package ReadPackageDescription(const std::string& text, const RoomLayers& layers,
                               const std::function<void(PackageWriter&)>& more) {
  return Reader(layers, more).Read(text);
}

}  // namespace test
