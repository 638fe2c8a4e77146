// The path builtins of the resource group.
#include <cmath>

#include "support/ResourceFixture.h"

namespace {

using test::Real;

// Each test calls the builtins by name and then checks the result either through the getters or by
// reading the CPath itself with Points, so a setter is not judged by its own getter alone.
class PathBuiltins : public test::ResourceFixture {
 protected:
  // A new path with the points (x, y) at speed 100; its id.
  int32_t NewPath(std::initializer_list<std::pair<float, float>> points) {
    // path_add answers with a typed reference; its bare index is enough for the later calls, which
    // take a plain number as well.
    const RValue ref = Call("path_add", {});
    const int32_t id = RefIndexOf(&ref);
    for (const auto& p : points)
      Call("path_add_point", {test::Ref(RefKind::Path, id), Real(p.first), Real(p.second), Real(100)});
    return id;
  }
  std::vector<std::pair<float, float>> Points(int32_t id) {
    std::vector<std::pair<float, float>> out;
    // The path is read without a null check, so the id must name an existing path.
    const CPath* path = Path_Get(id);
    for (int32_t i = 0; i < path->m_pointCount; ++i) out.emplace_back(path->m_points[i].x, path->m_points[i].y);
    return out;
  }
  static void ExpectNear(const std::vector<std::pair<float, float>>& got,
                         const std::vector<std::pair<float, float>>& want) {
    // The fatal assert leaves only this helper, not the calling test; it keeps the loop from
    // reading past the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, want[i].first, 1e-4) << i;
      EXPECT_NEAR(got[i].second, want[i].second, 1e-4) << i;
    }
  }
};

TEST_F(PathBuiltins, ANewPathHasTheDefaultsAndSettersClampTheirValues) {
  const RValue ref = Call("path_add", {});
  ASSERT_EQ(GetRValueKind(&ref), VALUE_REF);
  EXPECT_EQ(RefTypeOf(&ref), RefKind::Path);
  // The first path takes slot 0 and its name is built from that index.
  EXPECT_EQ(Text("path_get_name", {Real(0)}), "__newpath0");
  EXPECT_EQ(Number("path_get_kind", {Real(0)}), 0.0);
  EXPECT_EQ(Number("path_get_closed", {Real(0)}), 1.0);
  EXPECT_EQ(Number("path_get_precision", {Real(0)}), 4.0);
  EXPECT_EQ(Number("path_get_number", {Real(0)}), 0.0);
  struct Case {
    const char* setter;
    double value;
    const char* getter;
    double stored;
  };
  // The rows run in order on one path. Precision is held to 0 to 8, so 12 becomes 8 and -3 becomes
  // 0, while a kind of 2 is stored as 0.
  const Case cases[] = {{"path_set_kind", 2, "path_get_kind", 0},
                        {"path_set_kind", 1, "path_get_kind", 1},
                        {"path_set_precision", 12, "path_get_precision", 8},
                        {"path_set_precision", -3, "path_get_precision", 0},
                        {"path_set_closed", 0, "path_get_closed", 0}};
  for (const Case& c : cases) {
    Call(c.setter, {Real(0), Real(c.value)});
    EXPECT_EQ(Number(c.getter, {Real(0)}), c.stored) << c.setter << " " << c.value;
  }
  EXPECT_EQ(Errors(), "");
}

TEST_F(PathBuiltins, PointQueriesGiveTheDefaultPointOutsideTheList) {
  const int32_t id = NewPath({{3, 4}});
  EXPECT_EQ(Number("path_get_point_x", {Real(id), Real(0)}), 3.0);
  // With one point, index 1 is the first past the end. The default point is (0, 0) at speed 1, and
  // no message is logged for it.
  EXPECT_EQ(Number("path_get_point_x", {Real(id), Real(1)}), 0.0);
  EXPECT_EQ(Number("path_get_point_speed", {Real(id), Real(1)}), 1.0);
  EXPECT_EQ(Number("path_get_point_y", {Real(id), Real(-1)}), 0.0);
  // No path: -1, and for an index past the table the range message.
  EXPECT_EQ(Number("path_get_point_x", {Real(5), Real(0)}), -1.0);
  EXPECT_EQ(Number("path_get_length", {Real(5)}), -1.0);
  // The maximum quoted is the number of slots, 1 here, not the highest index. The range errors are
  // joined by a bar.
  EXPECT_EQ(Errors(),
            "path_get_point_x argument 1 invalid reference to (path) - requested 5 max is 1|"
            "path_get_length argument 1 invalid reference to (path) - requested 5 max is 1");
}

TEST_F(PathBuiltins, TransformsWorkAboutTheCentreOfTheBoundingBox) {
  // The box spans x from 0 to 10, so mirroring maps x to 10 - x and leaves y alone.
  const int32_t mirror = NewPath({{0, 0}, {10, 0}, {10, 20}});
  Call("path_mirror", {Real(mirror)});
  ExpectNear(Points(mirror), {{10, 0}, {0, 0}, {0, 20}});
  const int32_t rotate = NewPath({{0, 0}, {10, 0}});
  // The centre is (5, 0). The first point's offset (-5, 0) turns into (0, 5), which is
  // counterclockwise on a screen whose y grows downwards.
  Call("path_rotate", {Real(rotate), Real(90)});
  ExpectNear(Points(rotate), {{5, 5}, {5, -5}});
  const int32_t rescale = NewPath({{0, 0}, {10, 10}});
  // About the centre (5, 5) with factor 2: 5 + (0 - 5) * 2 = -5 and 5 + (10 - 5) * 2 = 15.
  Call("path_rescale", {Real(rescale), Real(2), Real(2)});
  ExpectNear(Points(rescale), {{-5, -5}, {15, 15}});
  const int32_t flip = NewPath({{0, 0}, {0, 10}});
  Call("path_flip", {Real(flip)});
  ExpectNear(Points(flip), {{0, 10}, {0, 0}});
  Call("path_shift", {Real(flip), Real(3), Real(-1)});
  ExpectNear(Points(flip), {{3, 9}, {3, -1}});
  // The flip and the shift moved the coordinates but kept the speed.
  EXPECT_EQ(Path_Get(flip)->m_points[0].speed, 100.0f);
}

TEST_F(PathBuiltins, PointEditsIgnoreIndicesOutsideTheList) {
  const int32_t id = NewPath({{0, 0}, {1, 1}});
  Call("path_insert_point", {Real(id), Real(3), Real(9), Real(9), Real(100)});
  Call("path_change_point", {Real(id), Real(2), Real(9), Real(9), Real(100)});
  Call("path_delete_point", {Real(id), Real(-1)});
  ExpectNear(Points(id), {{0, 0}, {1, 1}});
  // Inserting before index 1 gives (0, 0), (5, 5), (1, 1); deleting index 0 then leaves the last
  // two.
  Call("path_insert_point", {Real(id), Real(1), Real(5), Real(5), Real(100)});
  Call("path_delete_point", {Real(id), Real(0)});
  ExpectNear(Points(id), {{5, 5}, {1, 1}});
  Call("path_reverse", {Real(id)});
  ExpectNear(Points(id), {{1, 1}, {5, 5}});
  // Source and target are the same path, so the number of points to copy must be fixed before the
  // list grows: 2 become 4.
  Call("path_append", {Real(id), Real(id)});
  ExpectNear(Points(id), {{1, 1}, {5, 5}, {1, 1}, {5, 5}});
  Call("path_clear_points", {Real(id)});
  EXPECT_EQ(Number("path_get_number", {Real(id)}), 0.0);
  EXPECT_EQ(Errors(), "");
}

TEST_F(PathBuiltins, DuplicateDeleteAndAssignReportTheirFailures) {
  const int32_t id = NewPath({{1, 2}});
  const RValue copy = Call("path_duplicate", {Real(id)});
  // Unlike path_add, duplicating gives a plain number and not a reference.
  ASSERT_EQ(GetRValueKind(&copy), VALUE_REAL);
  EXPECT_EQ(copy.val, 1.0);
  ExpectNear(Points(1), {{1, 2}});
  EXPECT_EQ(Text("path_get_name", {Real(1)}), "__newpath1");
  EXPECT_EQ(Number("path_delete", {Real(id)}), 1.0);
  EXPECT_EQ(Number("path_exists", {Real(id)}), 0.0);
  EXPECT_EQ(Text("path_get_name", {Real(id)}), "<undefined>");
  // A failed copy gives -1, never an index that names a path.
  EXPECT_EQ(Number("path_duplicate", {Real(id)}), -1.0);
  EXPECT_EQ(Number("path_delete", {Real(id)}), 0.0);
  // Assigning a path to itself logs two messages, the specific one and the general one; a missing
  // source logs the general one alone.
  Call("path_assign", {Real(1), Real(1)});
  Call("path_assign", {Real(1), Real(0)});
  Call("path_append", {Real(0), Real(1)});
  Call("path_append", {Real(1), Real(0)});
  EXPECT_EQ(Errors(),
            "Trying to duplicate non-existing path.|Trying to delete non-existing path.|"
            "ERROR: Can not assign a path to itself!|Error assigning a path.|Error assigning a path.|"
            "Appending to non-existing path.|Appending a non-existing path.");
  // An empty target slot gets a path of its own.
  Call("path_add_point", {Real(1), Real(7), Real(7), Real(100)});
  // Path 1 now holds (1, 2) and (7, 7), hence the two points expected in the copy.
  Call("path_assign", {Real(0), Real(1)});
  EXPECT_EQ(Number("path_exists", {Real(0)}), 1.0);
  EXPECT_EQ(Number("path_get_number", {Real(0)}), 2.0);
  // Path 1 exists, so it is the kind of the reference and not its index that gives 0.
  EXPECT_EQ(Number("path_exists", {test::Ref(RefKind::Sprite, 1)}), 0.0);  // a sprite reference
}

}  // namespace
