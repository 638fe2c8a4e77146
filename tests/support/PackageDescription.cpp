/*
 * Turns a line-based text description of a small game into a package, drawing its images and
 * synthesising its sounds. Reader::Read walks the text once; the first word of a line selects a
 * method, which collects definitions in vectors and name maps or opens a block running to "end".
 * Write then assembles the code, stores its entry numbers in objects and rooms, and writes the
 * chunks through one PackageWriter. Names on description lines must be defined higher up, while
 * @names in code are looked up after the whole text is read and may point forward.
 */
#include "support/PackageDescription.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "support/ImageFiles.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunk.h"
#include "support/SequenceChunkWriter.h"
#include "support/SoundChunkWriter.h"
#include "support/SpriteChunkWriter.h"
#include "support/UILayerChunkWriter.h"
#include "support/WavFile.h"

namespace test {

namespace {

// One event kind in three forms: the word Event matches in the description, the form used inside
// the code entry's name, and the number stored with the object's event.
struct EventType {
  const char* word;
  const char* codeName;
  int32_t type;
};
// The rows are searched by word, so their order is free, but the type numbers are not row
// positions: no row has 11, and cleanup, the twelfth row, is 12.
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
    {"cleanup", "CleanUp", 12},
    {"gesture", "Gesture", 13},
};

// Code waiting to be assembled. It belongs to a script, a room or an object. Write tests script
// first, then room >= 0, and otherwise uses object as an index, so whoever opens a block must set
// the one that applies.
struct CodeBlock {
  // Line of the opening statement. The code's own lines are counted from the one after it, which
  // is how Resolve and Write turn a position in the text into a line of the description.
  int line;
  std::string name;  // the code entry's name
  std::string text;  // assembly
  int32_t object = -1, eventType = 0;
  // For a collision, Event replaces the object name given here by that object's index in decimal,
  // so that Write can parse the field as a number.
  std::string eventNumber;  // a number or an object name
  int32_t room = -1;  // room creation code
  bool script = false;
  bool constructor = false;
};

// Splits at white space and stops at the first word that starts with '#', so "room a 320 240 #
// main" gives four words. A '#' inside a word is kept. A blank or comment-only line gives an empty
// list.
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

// std::stod stops at the first character it cannot use, so the count of used characters is
// compared with the word's length: "1.5x" uses 3 of 4 and is refused. Overflow throws, which sets
// the count to 0 and ends in the same error.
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

// Base 0 lets the prefix choose the base: 0x1F is 31, 010 is octal 8 and 10 is ten. Trailing
// characters and an empty word are refused.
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

using Pixels = std::vector<uint32_t>;  // bytes R, G, B, A; top row first

// A sprite drawn at build time: its frames' pixels. A skeleton sprite has
// one frame, its atlas page, and the skeleton's JSON and atlas texts.
struct SpriteImage {
  std::string name;
  int32_t width = 0, height = 0;
  // Filled at once for a box or disc, but for art only when the "end" of the rows is reached;
  // until then the sprite is already registered with no frames.
  std::vector<Pixels> frames;
  bool skeleton = false;
  // An unset text means its json or atlas line has not come, which differs from a block that was
  // given but holds no lines. WriteImages demands that both are set.
  std::optional<std::string> json, atlas;
  int line = 0;  // the skeleton's line
};

// A tile set drawn at build time: tile 0 is the empty tile, the drawn
// tiles follow it in one row.
struct TileSetImage {
  std::string name;
  int32_t tileWidth, tileHeight;
  // Holds the drawn tiles only, so tile n of a tilemap is tiles[n - 1] and the count written out
  // is tiles.size() + 1.
  std::vector<Pixels> tiles;
};

// A sound synthesised at build time: the notes in turn, each an equal
// share of the length.
struct SoundTone {
  std::string name;
  float seconds;
  // ToneFile divides by the number of notes, so there must be at least one; Sound refuses a line
  // without any.
  std::vector<float> notes;  // Hz
};

// Rows of text that follow a line up to its "end" line (art, tile cells).
struct RowBlock {
  int line = 0;
  std::vector<std::string> rows;
  // Blank and comment lines between rows are skipped, so a row's line number cannot be worked out
  // from the first one.
  std::vector<int> lines;  // each row's line number
  std::function<void(const RowBlock&)> done;
};

// A filled box or disc of one colour (0xBBGGRR).
Pixels Shape(int32_t width, int32_t height, bool disc, uint32_t colour) {
  Pixels pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // Pixels are measured from the middle in half-widths and half-heights, so a disc in a non-square
  // image is an ellipse. In a 4 x 4 disc the corner has dx = dy = -1.5 / 2 = -0.75, and 0.5625 +
  // 0.5625 exceeds 1, so it stays clear, while its neighbour at 0.0625 + 0.5625 is drawn.
  const float cx = (width - 1) / 2.0f, cy = (height - 1) / 2.0f;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const float dx = (x - cx) / (width / 2.0f), dy = (y - cy) / (height / 2.0f);
      if (disc && dx * dx + dy * dy > 1.0f) continue;
      // Alpha is the top byte, so a drawn pixel is opaque and the ones passed over stay at 0,
      // fully see-through.
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 0xFF000000u | colour;
    }
  return pixels;
}

// A mono 16-bit WAV file at 22050 Hz; each note fades in and out over a
// few milliseconds so that the joins do not click.
std::vector<uint8_t> ToneFile(const SoundTone& s) {
  WavFile wav;
  wav.rate = 22050;
  const auto total = static_cast<size_t>(s.seconds * static_cast<float>(wav.rate));
  // The fade is at most a quarter of the note and at most 110 samples, about 5 ms at this rate.
  // For 0.5 seconds and two notes, total is 11025, each is 5512 and fade is 110. The lower limit
  // of 1 keeps each from being a zero divisor when there are more notes than samples.
  const size_t each = std::max<size_t>(1, total / s.notes.size()), fade = std::min<size_t>(each / 4, 110);
  for (size_t i = 0; i < total; ++i) {
    // The division can leave samples over: 11025 - 2 * 5512 is 1. The min gives that sample to the
    // last note, where at equals each.
    const size_t note = std::min(i / each, s.notes.size() - 1), at = i - note * each;
    // For a leftover sample this is 0, which makes it silent; the test also keeps the unsigned
    // subtraction from wrapping.
    const size_t left = each > at ? each - at : 0;
    // Rises from 0 to 1 over the first fade samples of a note and falls again over the last ones.
    // A note shorter than 4 samples has a fade of 0, which must not become a divisor.
    const double gain =
        fade == 0 ? 1.0 : std::min({1.0, static_cast<double>(at) / fade, static_cast<double>(left) / fade});
    // The phase runs on the sample index of the whole file, not of the note, so a note need not
    // start at a zero crossing; the fade covers the step.
    const double phase = 2 * M_PI * s.notes[note] * static_cast<double>(i) / wav.rate;
    // The factor 0.4 keeps the peak at 13107, well within 16 bits.
    const auto v = static_cast<int16_t>(std::lround(0.4 * 32767 * gain * std::sin(phase)));
    PutLE16(wav.pcm, static_cast<uint16_t>(v));
  }
  return wav.Bytes();
}

// Collects one description and writes it. Nothing is reset between reads, so a Reader serves for a
// single Read. An object, room or asset is referred to by its position in its vector, so entries
// are appended and never removed or reordered.
class Reader {
 public:
  explicit Reader(const RoomLayers& layers, std::function<void(PackageWriter&)> more = nullptr)
      : more_(std::move(more)), layers_(layers) {}
  Package Read(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int n = 0;
    // Points into blocks_. No line that could add a block is dispatched while it is set, so the
    // vector cannot grow and move the block away.
    CodeBlock* open = nullptr;
    while (std::getline(in, line)) {
      ++n;
      // The three kinds of block are tested before dispatch, so a line starting with "sprite"
      // inside one of them is content. Only one can be open at a time, because the lines that open
      // them are not dispatched until the current block ends.
      if (raw_ != nullptr) {
        // Compared as words, so indentation or a trailing comment does not hide the end line.
        // Other lines are kept whole, with '#' and blanks intact.
        if (Words(line) == std::vector<std::string>{"end"}) raw_ = nullptr;
        else *raw_ += line + "\n";
        continue;
      }
      if (open != nullptr) {
        if (Words(line) == std::vector<std::string>{"end"}) open = nullptr;
        else open->text += line + "\n";
        continue;
      }
      const std::vector<std::string> w = Words(line);
      if (rows_) {
        if (w == std::vector<std::string>{"end"}) {
          // The block is moved out before the reset, so its function and rows outlive rows_ while
          // done runs.
          const RowBlock block = std::move(*rows_);
          rows_.reset();
          block.done(block);
        } else if (w.size() > 1) {
          throw DescriptionError(n, "a row is one word");
        } else if (!w.empty()) {
          rows_->rows.push_back(w[0]);
          rows_->lines.push_back(n);
        }
        continue;
      }
      if (w.empty()) continue;
      // Game gets the raw line, since splitting would break up a name with spaces in it or cut it
      // at a '#'.
      if (w[0] == "game") Game(n, line);
      else if (w[0] == "object") Object(n, w);
      else if (w[0] == "colour") Colour(n, w);
      else if (w[0] == "sprite") Sprite(n, w);
      else if (w[0] == "skeleton") Skeleton(n, w);
      else if (w[0] == "json" || w[0] == "atlas") SkeletonText(n, w);
      else if (w[0] == "tileset") TileSet(n, w);
      else if (w[0] == "sound") Sound(n, w);
      else if (w[0] == "sequence") Sequence(n, w);
      else if (w[0] == "room") Room(n, w);
      else if (w[0] == "view") View(n, w);
      else if (w[0] == "layer") Layer(n, w);
      else if (w[0] == "element") Element(n, w);
      else if (w[0] == "instance") Instance(n, w);
      else if (w[0] == "uilayer") UILayer(n, w);
      else if (w[0] == "panel") Panel(n, w);
      else if (w[0] == "text") Text(n, w);
      else if (w[0] == "event") open = Event(n, w);
      else if (w[0] == "creation") open = Creation(n, w);
      else if (w[0] == "script") open = Script(n, w);
      else throw DescriptionError(n, "unknown line: " + w[0]);
    }
    // Text that runs out inside a block is reported at the line that opened the block.
    if (open != nullptr) throw DescriptionError(open->line, "code without its end line");
    if (rows_) throw DescriptionError(rows_->line, "rows without their end line");
    if (raw_ != nullptr) throw DescriptionError(rawLine_, "text without its end line");
    return Write();
  }

 private:
  void Game(int line, const std::string& text) {
    // Takes what lies between the first quote and the last, so quotes inside the name are kept.
    // With a single quote on the line both searches find the same place.
    const size_t q = text.find('"'), e = text.rfind('"');
    if (q == std::string::npos || e == q) throw DescriptionError(line, "game wants a quoted name");
    name_ = text.substr(q + 1, e - q - 1);
  }
  void Colour(int line, const std::vector<std::string>& w) {
    if (w.size() != 3 || w[1].size() != 1 || w[1] == ".")
      throw DescriptionError(line, "colour wants a letter other than '.' and a colour");
    // Art looks its letters up when the block ends, so a colour must stand above the art that uses
    // it, and defining a letter again changes only later art.
    palette_[w[1][0]] = 0xFF000000u | (static_cast<uint32_t>(Number(line, w[2])) & 0xFFFFFF);
  }
  // A name no asset of any kind has taken yet.
  void NewAsset(int line, const std::string& kind, const std::string& name) const {
    // Sprites, tile sets, sounds and sequences share one set of names, since @name in code gives a
    // name without a kind. Skeletons count as sprites.
    if (spriteIds_.count(name) + tileSetIds_.count(name) + soundIds_.count(name) + sequenceIds_.count(name) != 0)
      throw DescriptionError(line, kind + " named twice: " + name);
  }
  void Sprite(int line, const std::vector<std::string>& w) {
    // Both forms keep the kind in the fifth word. After "art" comes at most a scale; after box or
    // disc comes a colour for each frame, so "sprite a 16 16 box 0xFF 0xFF00" has two frames.
    const bool art = w.size() >= 5 && w.size() <= 6 && w[4] == "art";
    if (!art && (w.size() < 6 || (w[4] != "box" && w[4] != "disc")))
      throw DescriptionError(line, "sprite wants a name, a width, a height, box or disc and a colour a frame, or art");
    NewAsset(line, "sprite", w[1]);
    SpriteImage s;
    s.name = w[1];
    s.width = Number(line, w[2]);
    s.height = Number(line, w[3]);
    if (s.width <= 0 || s.height <= 0 || s.width > 256 || s.height > 256)
      throw DescriptionError(line, "a sprite is 1 to 256 pixels wide and high");
    spriteIds_[s.name] = static_cast<int32_t>(sprites_.size());
    sprites_.push_back(s);
    if (!art) {
      for (size_t k = 5; k < w.size(); ++k)
        sprites_.back().frames.push_back(
            Shape(s.width, s.height, w[4] == "disc", static_cast<uint32_t>(Number(line, w[k])) & 0xFFFFFF));
      return;
    }
    const int32_t scale = w.size() == 6 ? Number(line, w[5]) : 1;
    // The callback keeps the position rather than a reference, which would dangle if sprites_ were
    // to reallocate.
    const size_t at = sprites_.size() - 1;
    OpenArt(line, s.width, s.height, scale,
            [this, at](std::vector<Pixels> frames) { sprites_[at].frames = std::move(frames); });
  }
  // A skeleton sprite: its atlas page drawn from art rows (one frame); its
  // JSON and atlas texts follow on their own lines.
  void Skeleton(int line, const std::vector<std::string>& w) {
    if ((w.size() != 5 && w.size() != 6) || w[4] != "art")
      throw DescriptionError(line, "skeleton wants a name, the page's width and height, art and a scale");
    NewAsset(line, "sprite", w[1]);
    SpriteImage s;
    s.name = w[1];
    s.width = Number(line, w[2]);
    s.height = Number(line, w[3]);
    if (s.width <= 0 || s.height <= 0 || s.width > 1024 || s.height > 1024)
      throw DescriptionError(line, "a skeleton's page is 1 to 1024 pixels wide and high");
    s.skeleton = true;
    // Kept for WriteImages, which can tell only after the whole text whether the json and atlas
    // blocks came.
    s.line = line;
    spriteIds_[s.name] = static_cast<int32_t>(sprites_.size());
    sprites_.push_back(s);
    const size_t at = sprites_.size() - 1;
    const int32_t width = s.width, height = s.height;
    OpenArt(line, s.width, s.height, w.size() == 6 ? Number(line, w[5]) : 1,
            [this, at, line, width, height](std::vector<Pixels> frames) {
              // Art accepts any whole number of frames, so the limit to one is checked here: for a
              // 64 x 64 page at scale 1, 128 rows would make two.
              if (frames.size() != 1)
                throw DescriptionError(line, "a skeleton's page is " + std::to_string(width) + " x " +
                                                 std::to_string(height) + " pixels, one frame");
              sprites_[at].frames = std::move(frames);
            });
  }
  // "json <skeleton>" or "atlas <skeleton>": the text, as the package
  // carries it, in the lines up to "end".
  void SkeletonText(int line, const std::vector<std::string>& w) {
    if (w.size() != 2) throw DescriptionError(line, w[0] + " wants the skeleton it belongs to");
    const auto it = spriteIds_.find(w[1]);
    if (it == spriteIds_.end() || !sprites_[static_cast<size_t>(it->second)].skeleton)
      throw DescriptionError(line, "no skeleton named " + w[1]);
    SpriteImage& s = sprites_[static_cast<size_t>(it->second)];
    std::optional<std::string>& text = w[0] == "json" ? s.json : s.atlas;
    if (text) throw DescriptionError(line, w[0] + " given twice for " + w[1]);
    // Set before a line is read, so a second block of the same kind is caught and a block without
    // lines counts as given.
    text.emplace();
    // Stays valid while it is set, because Read dispatches no line that could grow sprites_ until
    // the block ends.
    raw_ = &*text;
    rawLine_ = line;
  }
  void TileSet(int line, const std::vector<std::string>& w) {
    if ((w.size() != 5 && w.size() != 6) || w[4] != "art")
      throw DescriptionError(line, "tileset wants a name, a tile width and height, art and a scale");
    NewAsset(line, "tile set", w[1]);
    TileSetImage t{w[1], Number(line, w[2]), Number(line, w[3]), {}};
    if (t.tileWidth <= 0 || t.tileHeight <= 0 || t.tileWidth > 256 || t.tileHeight > 256)
      throw DescriptionError(line, "a tile is 1 to 256 pixels wide and high");
    tileSetIds_[t.name] = static_cast<int32_t>(tileSets_.size());
    tileSets_.push_back(t);
    const size_t at = tileSets_.size() - 1;
    // The art's frames are the tiles, numbered from 1 in the order they are drawn.
    OpenArt(line, t.tileWidth, t.tileHeight, w.size() == 6 ? Number(line, w[5]) : 1,
            [this, at](std::vector<Pixels> tiles) { tileSets_[at].tiles = std::move(tiles); });
  }
  // Art rows: a palette letter a pixel ('.' is see-through), each drawn as
  // a scale x scale block; the frames follow each other, height / scale
  // rows each.
  void OpenArt(int line, int32_t width, int32_t height, int32_t scale, std::function<void(std::vector<Pixels>)> take) {
    // Blocks of scale pixels must fill the image exactly. A 16 x 16 sprite at scale 2 has rows of
    // 8 letters and 8 rows a frame; scale 3 would leave a remainder and is refused, and so would
    // any scale above the size.
    if (scale <= 0 || width % scale != 0 || height % scale != 0)
      throw DescriptionError(line, "the art's scale divides its width and height");
    rows_ = RowBlock{
        line, {}, {}, [this, width, height, scale, take](const RowBlock& b) { take(Art(b, width, height, scale)); }};
  }
  std::vector<Pixels> Art(const RowBlock& b, int32_t width, int32_t height, int32_t scale) const {
    const auto across = static_cast<size_t>(width / scale), down = static_cast<size_t>(height / scale);
    // No rows is tested separately, because 0 % down is 0 and would pass as zero frames.
    if (b.rows.empty() || b.rows.size() % down != 0)
      throw DescriptionError(b.line, "art wants " + std::to_string(down) + " rows a frame");
    std::vector<Pixels> frames(b.rows.size() / down,
                               Pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0));
    for (size_t r = 0; r < b.rows.size(); ++r) {
      const std::string& row = b.rows[r];
      if (row.size() != across)
        throw DescriptionError(b.lines[r], "an art row is " + std::to_string(across) + " letters");
      // Rows run on from frame to frame. With 8 rows a frame and scale 2, r = 9 falls in frame 1
      // and, being the second row there, starts at pixel row 2.
      Pixels& frame = frames[r / down];
      const size_t top = (r % down) * static_cast<size_t>(scale);
      for (size_t c = 0; c < across; ++c) {
        uint32_t colour = 0;
        if (row[c] != '.') {
          const auto it = palette_.find(row[c]);
          if (it == palette_.end()) throw DescriptionError(b.lines[r], std::string("no colour for ") + row[c]);
          colour = it->second;
        }
        for (size_t y = top; y < top + static_cast<size_t>(scale); ++y)
          for (size_t x = c * static_cast<size_t>(scale); x < (c + 1) * static_cast<size_t>(scale); ++x)
            frame[y * static_cast<size_t>(width) + x] = colour;
      }
    }
    return frames;
  }
  void Sound(int line, const std::vector<std::string>& w) {
    if (w.size() < 4) throw DescriptionError(line, "sound wants a name, seconds and a note at least");
    NewAsset(line, "sound", w[1]);
    SoundTone t{w[1], Real(line, w[2]), {}};
    // Written as a negated range so that NaN, which std::stod accepts as "nan", is refused too.
    if (!(t.seconds > 0.0f && t.seconds <= 10.0f)) throw DescriptionError(line, "a sound lasts up to 10 seconds");
    for (size_t k = 3; k < w.size(); ++k) {
      t.notes.push_back(Real(line, w[k]));
      // 11025 is half the sample rate used in ToneFile, the limit of the pitches those samples can
      // carry.
      if (!(t.notes.back() > 0.0f && t.notes.back() < 11025.0f))
        throw DescriptionError(line, "a note is above 0 and below 11025 Hz");
    }
    soundIds_[t.name] = static_cast<int32_t>(sounds_.size());
    sounds_.push_back(t);
  }
  // A sequence of one graphic track: the sprite moving in a straight line
  // from the first point to the second over the length (frames at 60 a
  // second).
  void Sequence(int line, const std::vector<std::string>& w) {
    if (w.size() != 8) throw DescriptionError(line, "sequence wants a name, a length, a sprite and two points");
    NewAsset(line, "sequence", w[1]);
    SequenceDesc s;
    s.name = w[1];
    s.length = Real(line, w[2]);
    s.playbackSpeed = 60.0f;
    // The last position key stands at length - 1, so a length below 1 would put it before the
    // first key.
    if (!(s.length >= 1.0f)) throw DescriptionError(line, "a sequence lasts a frame at least");
    // Two nested tracks: the graphic track shows the sprite for the whole length, and the position
    // track under it carries the movement.
    TrackDesc graphic = Track("GraphicTrack", w[3]);
    ChannelDesc sprite;
    sprite.index = SpriteId(line, w[3]);
    graphic.keys = {KeyDesc{0.0f, s.length, 0, {sprite}}};
    TrackDesc position = Track("RealTrack", "position");
    position.subType = 14;
    position.interpolation = 1;
    // Makes one key holding a point as two channels; y is channel 1, and x keeps the descriptor's
    // default channel.
    auto point = [&](float at, const std::string& x, const std::string& y) {
      ChannelDesc cx, cy;
      cx.real = Real(line, x);
      cy.channel = 1;
      cy.real = Real(line, y);
      return KeyDesc{at, 1.0f, 0, {cx, cy}};
    };
    // The second point is reached on the last frame, counted from 0: a length of 60 puts the keys
    // at 0 and 59.
    position.keys = {point(0.0f, w[4], w[5]), point(s.length - 1.0f, w[6], w[7])};
    graphic.children = {position};
    s.tracks = {graphic};
    sequenceIds_[s.name] = static_cast<int32_t>(sequences_.size());
    sequences_.push_back(s);
  }
  void Object(int line, const std::vector<std::string>& w) {
    if (w.size() < 2) throw DescriptionError(line, "object wants a name");
    if (objectIds_.count(w[1]) != 0) throw DescriptionError(line, "object named twice: " + w[1]);
    ObjectDef o;
    o.name = w[1];
    // Settings may come in any order, except that physics needs sprite to its left. A setting
    // whose value is missing fails its k + 1 test and ends as an unknown setting.
    for (size_t k = 2; k < w.size(); ++k) {
      if (w[k] == "persistent") o.persistent = true;
      else if (w[k] == "managed") o.managed = true;
      else if (w[k] == "solid") o.solid = true;
      else if (w[k] == "invisible") o.visible = false;
      else if (w[k] == "parent" && k + 1 < w.size()) o.parent = ObjectId(line, w[++k]);
      else if (w[k] == "depth" && k + 1 < w.size()) o.depth = Number(line, w[++k]);
      else if (w[k] == "sprite" && k + 1 < w.size()) o.sprite = static_cast<uint32_t>(SpriteId(line, w[++k]));
      else if (w[k] == "mask" && k + 1 < w.size()) o.mask = SpriteId(line, w[++k]);
      else if (w[k] == "physics" && k + 1 < w.size()) Physics(line, w[++k], &o);
      else if (w[k] == "density" && k + 1 < w.size()) o.density = Real(line, w[++k]);
      else if (w[k] == "restitution" && k + 1 < w.size()) o.restitution = Real(line, w[++k]);
      else throw DescriptionError(line, "unknown object setting: " + w[k]);
    }
    // Registered only after the settings are read, so an object cannot name itself as parent, and
    // a parent has a lower index than its children.
    objectIds_[o.name] = static_cast<int32_t>(objects_.size());
    objects_.push_back(o);
  }
  // The object's physics shape over its sprite: a box of the whole frame or
  // the disc inside it.
  void Physics(int line, const std::string& shape, ObjectDef* o) {
    // 0xFFFFFFFF stands for no sprite. The shape is measured from the sprite, so there must be one
    // by now.
    if (o->sprite == 0xFFFFFFFFu) throw DescriptionError(line, "physics wants the object's sprite first");
    const SpriteImage& image = sprites_.at(o->sprite);
    const auto w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    o->usesPhysics = true;
    o->awake = true;
    if (shape == "box") {
      o->shape = 1;
      // Corners as x, y pairs, going round the frame from the top left.
      o->points = {0, 0, w, 0, w, h, 0, h};
    } else if (shape == "circle") {
      o->shape = 0;
      // The centre comes first, then half the width: a 32 x 32 sprite gives 16, 16, 16, 0.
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
    // Later view, layer, element, instance and creation lines apply to rooms_.back(), so they must
    // come before the next room line.
    roomIds_[r.name] = static_cast<int32_t>(rooms_.size());
    rooms_.push_back(r);
    // A new room has no instances layer yet. Without this its instances would be filed under a
    // layer index that belongs to the room before.
    instanceLayer_ = -1;
  }
  // The room's first view, following an object when one is named.
  void View(int line, const std::vector<std::string>& w) {
    if (rooms_.empty() || w.size() < 3) throw DescriptionError(line, "view wants its room above, a width and a height");
    RoomViewDef v;
    v.w = v.portW = Number(line, w[1]);
    v.h = v.portH = Number(line, w[2]);
    v.hspeed = v.vspeed = -1;
    for (size_t k = 3; k < w.size(); ++k) {
      if (w[k] == "follow" && k + 1 < w.size()) v.object = ObjectId(line, w[++k]);
      else if (w[k] == "clear") rooms_.back().flags |= 2;
      else if (w[k] == "border" && k + 2 < w.size()) {
        v.hborder = Number(line, w[++k]);
        v.vborder = Number(line, w[++k]);
      } else throw DescriptionError(line, "unknown view setting: " + w[k]);
    }
    // Assigned, not appended: a second view line for the room replaces the first, though flags it
    // has set remain.
    rooms_.back().views = {v};
    rooms_.back().flags |= 1;
  }
  void Layer(int line, const std::vector<std::string>& w) {
    if (rooms_.empty() || w.size() < 4)
      throw DescriptionError(line, "layer wants its room above, a name, a kind and a depth");
    RoomLayerDef l;
    l.name = w[1];
    // The counter runs on through the whole description, so the ids given here do not repeat
    // between rooms.
    l.id = nextLayer_++;
    l.depth = Number(line, w[3]);
    size_t k = 4;
    if (w[2] == "background") {
      l.kind = 1;
      for (; k < w.size(); ++k) {
        if (w[k] == "colour" && k + 1 < w.size())
          l.bgColour = 0xFF000000u | (static_cast<uint32_t>(Number(line, w[++k])) & 0xFFFFFF);
        else if (w[k] == "sprite" && k + 1 < w.size()) l.bgSprite = SpriteId(line, w[++k]);
        else if (w[k] == "tiled") l.bgHTiled = l.bgVTiled = 1;
        else throw DescriptionError(line, "unknown background setting: " + w[k]);
      }
    } else if (w[2] == "tilemap") {
      if (w.size() != 7) throw DescriptionError(line, "a tilemap layer wants a tile set, a width and a height");
      l.kind = 4;
      l.tileSet = TileSetId(line, w[4]);
      l.mapWidth = Number(line, w[5]);
      l.mapHeight = Number(line, w[6]);
      if (l.mapWidth <= 0 || l.mapHeight <= 0 || l.mapWidth > 1024 || l.mapHeight > 1024)
        throw DescriptionError(line, "a tilemap is 1 to 1024 cells wide and high");
      // Marks the words as used, so that the check for leftover words below passes.
      k = w.size();
      // The layer is pushed only at the end of this method, so the present size is the index it
      // will have. Indices are captured because a pointer would not survive growth of either
      // vector.
      const size_t room = rooms_.size() - 1, at = rooms_.back().layers.size();
      rows_ = RowBlock{line, {}, {}, [this, room, at](const RowBlock& b) { Cells(b, &rooms_[room].layers[at]); }};
    } else if (w[2] == "assets") {
      l.kind = 3;
    } else if (w[2] == "instances") {
      l.kind = 2;
      // Instances after this line go to this layer, again by the index it is about to get. A
      // second instances layer in the same room takes over from there.
      instanceLayer_ = static_cast<int32_t>(rooms_.back().layers.size());
    } else {
      throw DescriptionError(line, "layer kinds are background, tilemap, assets and instances");
    }
    // Assets and instances layers leave k at 4, so a word after their depth is refused here.
    if (k < w.size()) throw DescriptionError(line, "unknown layer setting: " + w[k]);
    rooms_.back().layers.push_back(l);
  }
  // Tilemap rows: a letter a cell, '.' the empty tile, 1 to 9 and then a to z
  // the tile set's tiles.
  void Cells(const RowBlock& b, RoomLayerDef* l) {
    if (b.rows.size() != static_cast<size_t>(l->mapHeight))
      throw DescriptionError(b.line, "the tilemap wants " + std::to_string(l->mapHeight) + " rows");
    const TileSetImage& set = tileSets_[static_cast<size_t>(l->tileSet)];
    for (size_t r = 0; r < b.rows.size(); ++r) {
      const int row_line = b.lines[r];
      if (b.rows[r].size() != static_cast<size_t>(l->mapWidth))
        throw DescriptionError(row_line, "a tilemap row is " + std::to_string(l->mapWidth) + " cells");
      for (char c : b.rows[r]) {
        uint32_t tile = 0;
        // '9' is 9, 'a' is 10 and 'z' is 35, so a map can reach the first 35 drawn tiles of a set.
        if (c >= '1' && c <= '9') tile = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'z') tile = static_cast<uint32_t>(c - 'a' + 10);
        else if (c != '.') throw DescriptionError(row_line, std::string("not a tile: ") + c);
        // Tile 0 is not stored in the set, so tile numbers run up to and including tiles.size().
        if (tile > set.tiles.size())
          throw DescriptionError(row_line, "no tile " + std::to_string(tile) + " in " + set.name);
        // Appended row by row, so the cell at column x of row y ends up at y * mapWidth + x.
        l->cells.push_back(tile);
      }
    }
  }
  // A sprite or a sequence placed on the room's last layer (an assets layer).
  void Element(int line, const std::vector<std::string>& w) {
    // Only the newest layer is looked at, so elements have to follow their assets layer before
    // another layer line comes.
    if (rooms_.empty() || rooms_.back().layers.empty() || rooms_.back().layers.back().kind != 3)
      throw DescriptionError(line, "an element belongs to the assets layer above it");
    if (w.size() != 5 || (w[1] != "sprite" && w[1] != "sequence"))
      throw DescriptionError(line, "element wants sprite or sequence, a name and x and y");
    RoomLayerDef& l = rooms_.back().layers.back();
    RoomSpriteDef e;
    e.x = Number(line, w[3]);
    e.y = Number(line, w[4]);
    if (w[1] == "sprite") {
      e.index = SpriteId(line, w[2]);
      // Sprites and sequences are counted together, so a sprite followed by a sequence gives
      // graphic_1 and sequence_2.
      e.name = "graphic_" + std::to_string(l.sprites.size() + l.sequences.size() + 1);
      l.sprites.push_back(e);
    } else {
      const auto it = sequenceIds_.find(w[2]);
      if (it == sequenceIds_.end()) throw DescriptionError(line, "no sequence named " + w[2]);
      e.index = it->second;
      e.name = "sequence_" + std::to_string(l.sprites.size() + l.sequences.size() + 1);
      l.sequences.push_back(e);
    }
  }
  // UI layers: a layer, the panels (nodes) under it or under a panel named
  // before, and texts in a panel; the game sets the texts.
  void UILayer(int line, const std::vector<std::string>& w) {
    if (w.size() < 3) throw DescriptionError(line, "uilayer wants a name and gui, display or room");
    for (const UILayerDesc& l : uiLayers_)
      if (l.name == w[1]) throw DescriptionError(line, "uilayer named twice: " + w[1]);
    UILayerDesc l;
    l.name = w[1];
    if (w[2] == "gui") l.space = 1;
    else if (w[2] == "display") l.space = 2;
    else if (w[2] == "room") l.space = 0;
    else throw DescriptionError(line, "uilayer wants gui, display or room");
    ContainerSettings(line, w, 3, false, &l.root);
    uiLayers_.push_back(l);
    // The layer's root is also an entry in panels_, so panels and texts can name a layer or a
    // panel in the same way. WriteUILayers later replaces the root in uiLayers_ with the tree
    // built from this entry.
    panels_.push_back({l.root, -1, static_cast<int32_t>(uiLayers_.size() - 1)});
    panelIds_[l.name] = static_cast<int32_t>(panels_.size() - 1);
  }
  void Panel(int line, const std::vector<std::string>& w) {
    if (w.size() < 3) throw DescriptionError(line, "panel wants a name and the layer or panel it is in");
    if (panelIds_.count(w[1]) != 0) throw DescriptionError(line, "panel named twice: " + w[1]);
    const int32_t parent = PanelId(line, w[2]);
    UINodeDesc node;
    node.name = w[1];
    // Unit 3 is auto, as in Length, and holds until a width or height is given.
    node.width.unit = node.height.unit = 3;
    ContainerSettings(line, w, 3, true, &node);
    // The parent was found by name, so it stands earlier in the list, which rules out cycles. The
    // layer index is passed down from it.
    panels_.push_back({node, parent, panels_[static_cast<size_t>(parent)].layer});
    panelIds_[w[1]] = static_cast<int32_t>(panels_.size() - 1);
  }
  void Text(int line, const std::vector<std::string>& w) {
    if (w.size() < 3) throw DescriptionError(line, "text wants a name and its panel");
    const int32_t panel = PanelId(line, w[2]);
    UIElementDesc e;
    e.type = 6;
    e.name = w[1];
    e.index = -1;
    for (size_t k = 3; k < w.size(); ++k) {
      if (w[k] == "colour" && k + 1 < w.size())
        e.colour = 0xFF000000u | (static_cast<uint32_t>(Number(line, w[++k])) & 0xFFFFFF);
      else throw DescriptionError(line, "unknown text setting: " + w[k]);
    }
    panels_[static_cast<size_t>(panel)].node.elements.push_back(e);
  }
  int32_t PanelId(int line, const std::string& name) const {
    const auto at = panelIds_.find(name);
    if (at == panelIds_.end()) throw DescriptionError(line, "no uilayer or panel named " + name);
    return at->second;
  }
  // A length: N points, N% or auto.
  static UILengthDesc Length(int line, const std::string& word) {
    // The second value is the unit: "50%" gives {50, 2}, "12" gives {12, 1} and auto is unit 3.
    if (word == "auto") return {0.0f, 3};
    if (!word.empty() && word.back() == '%') return {Real(line, word.substr(0, word.size() - 1)), 2};
    return {Real(line, word), 1};
  }
  static uint8_t Named(int line, const std::string& what, const std::string& word,
                       const std::vector<std::pair<const char*, uint8_t>>& names) {
    for (const auto& [name, value] : names)
      if (word == name) return value;
    throw DescriptionError(line, "unknown " + what + ": " + word);
  }
  static void ContainerSettings(int line, const std::vector<std::string>& w, size_t from, bool sized,
                                UINodeDesc* n) {
    // sized is false for a UI layer's root, so width and height fall through to the error there.
    // The same word can have two numbers: flex-start is 0 for justify but 1 for align.
    for (size_t k = from; k < w.size(); ++k) {
      if (w[k] == "row") n->flexDirection = 2;
      else if (w[k] == "column") n->flexDirection = 0;
      else if (w[k] == "padding" && k + 1 < w.size()) n->padding = Length(line, w[++k]);
      else if (w[k] == "justify" && k + 1 < w.size())
        n->justifyContent = Named(line, "justify", w[++k],
                                  {{"flex-start", 0}, {"center", 1}, {"flex-end", 2}, {"space-between", 3},
                                   {"space-around", 4}, {"space-evenly", 5}});
      else if (w[k] == "align" && k + 1 < w.size())
        n->alignItems = Named(line, "align", w[++k],
                              {{"auto", 0}, {"flex-start", 1}, {"center", 2}, {"flex-end", 3}, {"stretch", 4}});
      else if (sized && w[k] == "width" && k + 1 < w.size()) n->width = Length(line, w[++k]);
      else if (sized && w[k] == "height" && k + 1 < w.size()) n->height = Length(line, w[++k]);
      else throw DescriptionError(line, "unknown panel setting: " + w[k]);
    }
  }
  // The panels' flat list as the layers' trees.
  UINodeDesc PanelTree(int32_t at) const {
    // Works on a copy and scans the whole list for children, which keep their order in the text.
    // The recursion ends because a child has a higher index than its parent.
    UINodeDesc node = panels_[static_cast<size_t>(at)].node;
    for (size_t k = 0; k < panels_.size(); ++k)
      if (panels_[k].parent == at) node.nodes.push_back(PanelTree(static_cast<int32_t>(k)));
    return node;
  }
  void WriteUILayers() {
    if (uiLayers_.empty()) return;
    for (size_t k = 0; k < panels_.size(); ++k)
      if (panels_[k].parent < 0) uiLayers_[static_cast<size_t>(panels_[k].layer)].root = PanelTree(static_cast<int32_t>(k));
    AddUILayerChunk(writer_, uiLayers_);
  }
  void Instance(int line, const std::vector<std::string>& w) {
    if (rooms_.empty()) throw DescriptionError(line, "instance before any room");
    if (w.size() != 4) throw DescriptionError(line, "instance wants an object, x and y");
    RoomInstanceDef i;
    i.object = ObjectId(line, w[1]);
    i.x = Number(line, w[2]);
    i.y = Number(line, w[3]);
    // Counts on from 100001 across rooms, so no two instances share an id. Write stores the next
    // unused number in the header.
    i.id = nextInstance_++;
    rooms_.back().instances.push_back(i);
    rooms_.back().creationOrder.push_back(i.id);
    // With no instances layer above it in the room, an instance is listed only in the room itself.
    if (instanceLayer_ >= 0) rooms_.back().layers[static_cast<size_t>(instanceLayer_)].instances.push_back(i.id);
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
    // A missing number means 0. A collision needs the word, since it is looked up as the name of
    // the other object.
    b.eventNumber = w.size() == 4 ? w[3] : "0";
    int32_t number = type->type == 4 ? ObjectId(line, b.eventNumber) : Number(line, b.eventNumber);
    if (type->type == 4) b.eventNumber = std::to_string(number);
    // The entry's name keeps the other object's name, while the event stores its index. "event
    // player collision wall", with wall at index 1, gives krl_Object_player_Collision_wall and the
    // number "1"; "event player alarm 2" gives krl_Object_player_Alarm_2.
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
    if (w.size() != 2 && !(w.size() == 3 && w[2] == "constructor"))
      throw DescriptionError(line, "script wants a name (and \"constructor\" for one)");
    if (scriptIds_.count(w[1]) != 0) throw DescriptionError(line, "script named twice: " + w[1]);
    // Since C++17 the right side is evaluated before the subscript inserts the name, so the first
    // script gets 100000 and the second 100001. Write calls addScript in the same order, which
    // keeps these numbers in step with it.
    scriptIds_[w[1]] = 100000 + static_cast<int32_t>(scriptIds_.size());
    CodeBlock& b = blocks_.emplace_back();
    b.line = line;
    b.script = true;
    b.constructor = w.size() == 3;
    b.name = "krl_Script_" + w[1];
    return &b;
  }
  int32_t SpriteId(int line, const std::string& name) const {
    // Looked up while the line is read, so the sprite has to be defined higher up; the same holds
    // for tile sets and for objects below.
    const auto it = spriteIds_.find(name);
    if (it == spriteIds_.end()) throw DescriptionError(line, "no sprite named " + name);
    return it->second;
  }
  int32_t TileSetId(int line, const std::string& name) const {
    const auto it = tileSetIds_.find(name);
    if (it == tileSetIds_.end()) throw DescriptionError(line, "no tile set named " + name);
    return it->second;
  }
  int32_t ObjectId(int line, const std::string& name) const {
    const auto it = objectIds_.find(name);
    if (it == objectIds_.end()) throw DescriptionError(line, "no object named " + name);
    return it->second;
  }

  // "text" operands become string indices, @name the index of an object or room.
  std::string Resolve(const CodeBlock& b) {
    // Works character by character and writes one output line for each input line, so line numbers
    // in assembler errors still match the description.
    std::string out;
    std::istringstream in(b.text);
    std::string line;
    int n = b.line;
    while (std::getline(in, line)) {
      ++n;
      std::string done;
      for (size_t k = 0; k < line.size();) {
        const char c = line[k];
        // Comments are copied untouched, so a quote or an @ in them neither adds a string nor
        // causes an error.
        if (c == ';' || (c == '/' && k + 1 < line.size() && line[k + 1] == '/')) {
          done += line.substr(k);
          break;
        }
        if (c == '"') {
          const size_t e = line.find('"', k + 1);
          if (e == std::string::npos) throw DescriptionError(n, "unterminated text");
          // The text is taken as it stands up to the next quote, with no escape for a quote inside
          // it. An @ within it is not looked up, as k jumps past the closing quote.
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
          // The first map that knows the name wins, and NewAsset does not compare assets with
          // objects, rooms or scripts: if an object and a sprite share a name, @name is the
          // object.
          if (objectIds_.count(name) != 0) done += std::to_string(objectIds_.at(name));
          else if (roomIds_.count(name) != 0) done += std::to_string(roomIds_.at(name));
          else if (scriptIds_.count(name) != 0) done += std::to_string(scriptIds_.at(name));
          else if (spriteIds_.count(name) != 0) done += std::to_string(spriteIds_.at(name));
          else if (tileSetIds_.count(name) != 0) done += std::to_string(tileSetIds_.at(name));
          else if (soundIds_.count(name) != 0) done += std::to_string(soundIds_.at(name));
          else if (sequenceIds_.count(name) != 0) done += std::to_string(sequenceIds_.at(name));
          else throw DescriptionError(n, "no object, room, script, sprite, tile set, sound or sequence named " + name);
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

  // Every sprite frame and tile set side by side on one texture page, an
  // entry a frame and a tile set, and box-collision records. A skeleton's
  // atlas page is a texture page of its own after it: the skeleton's
  // texture coordinates span the whole page.
  void WriteImages() {
    if (sprites_.empty() && tileSets_.empty()) return;
    // The page is measured before it is drawn. Two 16 x 16 frames and a set of three 8 x 8 tiles
    // need 2 * 16 + (3 + 1) * 8 = 64 by 16 pixels.
    int32_t width = 0, height = 0;
    for (const SpriteImage& s : sprites_) {
      if (s.skeleton) continue;
      width += s.width * static_cast<int32_t>(s.frames.size());
      height = std::max(height, s.height);
    }
    for (const TileSetImage& t : tileSets_) {
      width += t.tileWidth * static_cast<int32_t>(t.tiles.size() + 1);
      height = std::max(height, t.tileHeight);
    }
    // A game whose only images are skeletons puts nothing on the shared page, which still gets one
    // clear pixel.
    width = std::max(width, 1);
    height = std::max(height, 1);
    Pixels page(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // Page 0 is reserved for the shared page so that entries can refer to it; its image is stored
    // last, once the pixels are in place.
    std::vector<TexturePageDesc> pages(1);
    std::vector<PageEntryDesc> entries;
    int32_t left = 0;
    // Copies to the current left edge and then moves it on, so the entry for the same pixels has
    // to be made before this is called.
    auto place = [&](const Pixels& pixels, int32_t w, int32_t h) {
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          page[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(left + x)] =
              pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      left += w;
    };
    // Returns the entry's label, "tpe" and its index, by which the sprite and tile set records
    // refer to it.
    auto entry = [&](int32_t x, int32_t w, int32_t h, size_t onPage) {
      PageEntryDesc e;
      e.x = static_cast<int16_t>(x);
      e.w = e.cropWidth = e.width = static_cast<int16_t>(w);
      e.h = e.cropHeight = e.height = static_cast<int16_t>(h);
      e.page = static_cast<int16_t>(onPage);
      entries.push_back(e);
      return "tpe" + std::to_string(entries.size() - 1);
    };
    std::vector<SpriteRecordDesc> records;
    for (const SpriteImage& s : sprites_) {
      if (s.skeleton) {
        if (!s.json || !s.atlas)
          throw DescriptionError(s.line, "skeleton " + s.name + " wants its json and atlas lines");
        SpriteRecordDesc r = SkeletonSpriteDesc(s.name, *s.json, *s.atlas);
        r.width = s.width;
        r.height = s.height;
        r.bbox[2] = s.width - 1;
        r.bbox[3] = s.height - 1;
        // pages.size() is the index the skeleton's page gets from the push below, so the entry
        // must be made first.
        r.entries = {entry(0, s.width, s.height, pages.size())};
        r.skeletonPages = {{static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height), 0}};
        pages.push_back({PngFile(s.frames.at(0), s.width, s.height), s.width, s.height});
        records.push_back(r);
        continue;
      }
      SpriteRecordDesc r;
      r.name = s.name;
      r.width = s.width;
      r.height = s.height;
      // The box's far edges are inclusive, so a 16 pixel wide frame ends at 15.
      r.bbox[2] = s.width - 1;
      r.bbox[3] = s.height - 1;
      r.collisionKind = 0;
      for (const Pixels& frame : s.frames) {
        r.entries.push_back(entry(left, s.width, s.height, 0));
        place(frame, s.width, s.height);
      }
      records.push_back(r);
    }
    std::vector<BackgroundRecordDesc> backgrounds;
    for (const TileSetImage& t : tileSets_) {
      BackgroundRecordDesc b;
      b.name = t.name;
      // One more than the drawn tiles, for the empty tile 0, which is placed first as clear
      // pixels.
      const auto count = static_cast<uint32_t>(t.tiles.size() + 1);
      // A single entry spans the whole row of tiles; it is made while left is still where the
      // empty tile will go.
      b.entry = entry(left, t.tileWidth * static_cast<int32_t>(count), t.tileHeight, 0);
      b.tileWidth = static_cast<uint32_t>(t.tileWidth);
      b.tileHeight = static_cast<uint32_t>(t.tileHeight);
      b.separatorX = b.separatorY = 0;
      b.columns = count;
      b.frames = 1;
      b.tileFrames.clear();
      for (uint32_t k = 0; k < count; ++k) b.tileFrames.push_back(k);
      place(Pixels(static_cast<size_t>(t.tileWidth) * static_cast<size_t>(t.tileHeight), 0), t.tileWidth, t.tileHeight);
      for (const Pixels& tile : t.tiles) place(tile, t.tileWidth, t.tileHeight);
      backgrounds.push_back(b);
    }
    WritePageEntries(writer_, entries);
    if (!records.empty()) test::WriteSprites(writer_, records);
    if (!backgrounds.empty()) WriteBackgrounds(writer_, backgrounds);
    pages[0] = {PngFile(page, width, height), width, height};
    WriteTexturePages(writer_, pages);
  }

  // The sounds in the default audio group, each file a synthesised WAV.
  void WriteSounds() {
    if (sounds_.empty()) return;
    std::vector<SoundEntry> entries;
    std::vector<std::vector<uint8_t>> files;
    for (const SoundTone& t : sounds_) {
      SoundEntry e;
      e.name = t.name;
      // Taken before the file is pushed, so it is the position of this sound's data in files.
      e.dataIndex = static_cast<int32_t>(files.size());
      e.duration = t.seconds;
      entries.push_back(e);
      files.push_back(ToneFile(t));
    }
    WriteSoundChunk(writer_, entries);
    WriteAudioGroupChunk(writer_, {{"audiogroup_default", "audiogroup_default.dat"}});
    WriteAudioDataChunk(writer_, files);
  }

  // The order matters. Code is assembled first, because its entry numbers go into rooms_ and
  // objects_ before those are written, and its programs must be in the writer before
  // linkReferences. more_ comes last, so it gets a writer that already has the other chunks.
  Package Write() {
    for (const CodeBlock& b : blocks_) {
      Program p;
      try {
        p = Assembler().allowUnboundNames().assemble(Resolve(b));
      } catch (const AsmError& e) {
        throw DescriptionError(b.line + e.line(), e.message());
      }
      const int32_t code = writer_.addProgram(b.name, p);
      // The script entry's top bit marks a constructor.
      if (b.script) writer_.addScript(b.name, static_cast<uint32_t>(code) | (b.constructor ? 0x80000000u : 0u));
      else if (b.room >= 0) rooms_[static_cast<size_t>(b.room)].creationCode = code;
      else objects_[static_cast<size_t>(b.object)].events.push_back({b.eventType, std::stoi(b.eventNumber), code});
    }
    if (rooms_.empty()) throw DescriptionError(0, "a game needs a room");
    for (const auto& [room, layers] : layers_) {
      const auto at = roomIds_.find(room);
      if (at == roomIds_.end()) throw DescriptionError(0, "layers for no room named " + room);
      std::vector<RoomLayerDef>& into = rooms_[static_cast<size_t>(at->second)].layers;
      // Appended, so the positions of the layers from the text do not change.
      into.insert(into.end(), layers.begin(), layers.end());
    }
    writer_.linkReferences();
    writer_.header().name = writer_.header().displayName = name_;
    for (size_t r = 0; r < rooms_.size(); ++r) writer_.header().roomOrder.push_back(static_cast<uint32_t>(r));
    writer_.header().lastInstanceId = static_cast<uint32_t>(nextInstance_);
    WriteImages();
    WriteSounds();
    if (!sequences_.empty()) WriteSequenceChunk(writer_, sequences_);
    WriteObjectChunk(writer_, objects_, 17);
    WriteRoomChunk(writer_, rooms_);
    WriteUILayers();
    if (more_) more_(writer_);
    return writer_.build();
  }

  PackageWriter writer_;
  // May be empty; otherwise it lets the caller add to the writer just before the package is built.
  std::function<void(PackageWriter&)> more_;
  std::string name_ = "game";
  std::vector<ObjectDef> objects_;
  std::vector<RoomDef> rooms_;
  std::vector<SpriteImage> sprites_;
  std::vector<TileSetImage> tileSets_;
  std::vector<SoundTone> sounds_;
  std::vector<SequenceDesc> sequences_;
  std::map<char, uint32_t> palette_;
  std::optional<RowBlock> rows_;
  std::string* raw_ = nullptr;  // the skeleton text being read
  int rawLine_ = 0;
  int32_t instanceLayer_ = -1;  // the current room's instances layer
  int32_t nextLayer_ = 1;
  // The numbers are positions in the vector of the same kind, except in scriptIds_, where they
  // start at 100000. Skeletons are in spriteIds_.
  std::map<std::string, int32_t> objectIds_, roomIds_, scriptIds_, spriteIds_, tileSetIds_, soundIds_, sequenceIds_;
  std::vector<CodeBlock> blocks_;
  struct PanelEntry {
    UINodeDesc node;
    int32_t parent;  // -1: the layer's root
    int32_t layer;
  };
  std::vector<UILayerDesc> uiLayers_;
  std::vector<PanelEntry> panels_;
  std::map<std::string, int32_t> panelIds_;  // layers' roots and panels
  int32_t nextInstance_ = 100001;
  // Held by reference, so the caller's layers must live until Read has returned.
  const RoomLayers& layers_;
};

}  // namespace

Package ReadPackageDescription(const std::string& text, const RoomLayers& layers) { return Reader(layers).Read(text); }

Package ReadPackageDescription(const std::string& text, const std::function<void(PackageWriter&)>& more) {
  // The empty layers are a temporary that lives to the end of this full expression. Read has to be
  // called within it, since the Reader keeps only a reference.
  return Reader({}, more).Read(text);
}

Package ReadPackageDescription(const std::string& text, const RoomLayers& layers,
                               const std::function<void(PackageWriter&)>& more) {
  return Reader(layers, more).Read(text);
}

}  // namespace test
