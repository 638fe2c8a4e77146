#pragma once
// Loads packages whose objects a test describes (the chunk itself is
// written by ObjectChunkWriter.h).
#include <string>
#include <vector>

#include "Files/Object/Object_Type.h"
#include "support/PackageFixture.h"
#include "support/Assembler.h"
#include "support/ObjectChunkWriter.h"
#include "support/PackageWriter.h"

namespace test {

// Loads packages whose objects a test describes; the object table goes with
// the package.
class ObjectPackageFixture : public PackageFixture {
 protected:
  void TearDown() override {
    Object_FreeAll();
    PackageFixture::TearDown();
  }
  // The package's code entries: two (0 and 1) that events may name, unless
  // the test added its own to writer_ first.
  bool LoadObjects(const std::vector<ObjectDef>& objects, int version = 17) {
    writer_.header().version = version;
    if (codeCount_ == 0) {
      writer_.addCode("krl_Object_a_Step_0", {0});
      writer_.addCode("krl_Object_a_Draw_0", {0});
    }
    WriteObjectChunk(writer_, objects, version);
    return Load(writer_);
  }
  // A code entry built from assembly text; returns its code index.
  int32_t AddCode(const std::string& name, const std::string& assembly) {
    ++codeCount_;
    return writer_.addProgram(name, Assembler().assemble(assembly));
  }
  PackageWriter writer_;
  int32_t codeCount_ = 0;

  static ObjectDef Named(const std::string& name, int32_t parent = -1, std::vector<ObjectEventDef> events = {}) {
    ObjectDef o;
    o.name = name;
    o.parent = parent;
    o.events = std::move(events);
    return o;
  }
};

}  // namespace test
