// Cameras: their matrices, following, the table of ids, saved games and the
// room lifecycle.
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Room/Room_Cameras.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Record.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "support/GraphicsFixture.h"
#include "support/BuiltinCall.h"
#include "support/GCTestSupport.h"
#include "support/RoomWorld.h"
#include "support/SlotWork.h"
#include "support/StateGuard.h"

namespace {

using gctest::InTable;

// Where a room point lands in clip space through the camera (before the y flip).
void ToClip(const CCamera& c, float x, float y, float* cx, float* cy) {
  // The point is a row vector with z = 0 and w = 1, so the translation sits in elements 12 to 15
  // and the third row plays no part.
  const float* m = c.viewProjectionMatrix;
  const float w = x * m[3] + y * m[7] + m[15];
  *cx = (x * m[0] + y * m[4] + m[12]) / w;
  *cy = (x * m[1] + y * m[5] + m[13]) / w;
}

class Cameras : public ::testing::Test {
 protected:
  // The camera table is global. Emptying it after each test lets the next one count on ids
  // starting at 0.
  void TearDown() override { Camera_DestroyAll(); }
  static CCamera* View(float x, float y, float w, float h) {
    CCamera* c = Camera_Create();
    c->viewX = x;
    c->viewY = y;
    c->viewWidth = w;
    c->viewHeight = h;
    // The fields are written directly, so nothing has recomputed the matrices until this call.
    c->Rebuild();
    return c;
  }
  test::StateGuard guard_;
};

TEST_F(Cameras, TheOrthographicBuildMapsTheRectangleOntoClipSpace) {
  const CCamera* c = View(100, 50, 640, 480);
  // Depth is scaled by 1 / 32000, independent of the view's size.
  EXPECT_EQ(c->projectionMatrix[10], 1.0f / 32000.0f);
  EXPECT_EQ(c->projectionMatrix[10], 3.125e-5f);
  EXPECT_FLOAT_EQ(c->projectionMatrix[0], 2.0f / 640.0f);
  EXPECT_FLOAT_EQ(c->projectionMatrix[5], 2.0f / 480.0f);
  float x, y;
  // The top left of the view lands at (-1, -1), as y is not yet flipped here; the opposite corner
  // is 100 + 640 = 740 and 50 + 480 = 530.
  ToClip(*c, 100, 50, &x, &y);
  EXPECT_NEAR(x, -1.0f, 1e-5);
  EXPECT_NEAR(y, -1.0f, 1e-5);
  ToClip(*c, 740, 530, &x, &y);
  EXPECT_NEAR(x, 1.0f, 1e-5);
  EXPECT_NEAR(y, 1.0f, 1e-5);
  EXPECT_EQ(c->axisAligned, 1);
  // The inverse takes clip space back to the room.
  const float* inv = c->inverseViewProjectionMatrix;
  // Row 3 of the inverse is where the clip-space origin lands, the centre of the view: 100 + 320 =
  // 420 and 50 + 240 = 290.
  EXPECT_NEAR(inv[12], 420.0f, 1e-3);
  EXPECT_NEAR(inv[13], 290.0f, 1e-3);

  // A new camera has no size: its projection stays the identity.
  const CCamera* empty = View(0, 0, 0, 0);
  // Indices 0, 5, 10 and 15, the multiples of 5, are the diagonal of a 4 x 4 matrix.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(empty->projectionMatrix[k], k % 5 == 0 ? 1.0f : 0.0f) << k;
}

TEST_F(Cameras, APerspectiveProjectionIsNotAxisAlignedAndRebuildsAsOne) {
  CCamera* c = View(0, 0, 200, 100);
  // Turning in the plane keeps the plain two-dimensional path.
  c->angle = 30;
  c->Rebuild();
  EXPECT_EQ(c->axisAligned, 1);

  // Element 11 is 1 and element 15 is 0, so w comes from z. That makes the matrix a perspective
  // one, and storing it clears axisAligned.
  float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
  c->SetProjMatrix(p);
  EXPECT_EQ(c->axisAligned, 0);
  c->angle = 0;
  c->viewX = 10;
  // Writing viewX marks nothing by itself; without this flag RebuildIfDirty would have no reason
  // to act.
  c->dirty = 1;
  c->RebuildIfDirty();
  EXPECT_EQ(c->dirty, 0);
  EXPECT_EQ(c->projectionMatrix[0], 2.0f);
  // The rebuild derives the vertical scale from the view's shape: 2 / (-100 / 200) = -4. The depth
  // term 32000 / 31999 fits a near plane of 1 and a far plane of 32000.
  EXPECT_FLOAT_EQ(c->projectionMatrix[5], 2.0f / (-100.0f / 200.0f));
  EXPECT_EQ(c->projectionMatrix[11], 1.0f);
  EXPECT_FLOAT_EQ(c->projectionMatrix[10], 32000.0f / 31999.0f);
  // The eye stands a view width in front of the centre.
  EXPECT_FLOAT_EQ(c->inverseViewMatrix[14], -200.0f);
}

TEST_F(Cameras, IdsAreSlotsAndTheLowestFreeOneIsReused) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Camera_Create()->id, i);
  // Slot 0 is freed while 1 and 2 are in use, so the next camera must take 0 rather than 3.
  Camera_Destroy(0);
  EXPECT_EQ(Camera_Find(0), nullptr);
  EXPECT_EQ(Camera_Create()->id, 0);
  EXPECT_EQ(CameraStore.capacity, 4);
  // A slot far past the table grows it to the slot plus 16.
  CCamera* far = Camera_Create();
  // This frees slot 3 again, which is why the fallback camera at the end of the test gets id 3.
  Camera_Destroy(far->id);
  // This camera is made outside Camera_Create, so Init has to run before it is put in the table.
  // Once inserted it belongs to the table and goes with the others in TearDown.
  CCamera* placed = static_cast<CCamera*>(MemoryManager::Alloc(sizeof(CCamera), __FILE__, __LINE__, true));
  placed->Init();
  Camera_Insert(placed, 40);
  // 40 + 16 = 56.
  EXPECT_EQ(CameraStore.capacity, 56);
  EXPECT_EQ(Camera_Find(40), placed);
  EXPECT_EQ(Camera_FindIndex(40), 40);
  EXPECT_EQ(Camera_FindIndex(-1), -1);
  // The fallback camera is an ordinary camera of the lowest free slot.
  EXPECT_EQ(Camera_GetFallback()->id, 3);
  EXPECT_EQ(Camera_GetFallback(), Camera_Find(3));
}

TEST_F(Cameras, ANewCamerasSlotTakesTheSameWorkHoweverManyCamerasThereAre) {
  // The three callbacks create a camera, destroy one and report how many looks the freed-slot
  // search has taken. Counting looks instead of time keeps the result independent of the machine's
  // speed.
  const test::IndexTable cameras{[] { return Camera_Create()->id; }, [](int32_t id) { Camera_Destroy(id); },
                                 [] { return CameraStore.freed.Looks(); }};
  test::ExpectLinearWork([&cameras](int32_t n) { return test::ChurnWork(cameras, n); }, 2000);
}

TEST_F(Cameras, DrawingWithoutViewsUsesTheDefaultCameraElseTheFallback) {
  // No default camera has been chosen yet, so this call has to supply the fallback and make it
  // current.
  const CCamera* fallback = Camera_ForWholeTarget(640, 480);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(CameraStore.current, fallback);
  EXPECT_EQ(fallback, CameraStore.fallback);
  EXPECT_FLOAT_EQ(fallback->projectionMatrix[5], 2.0f / 480.0f);
  CCamera* chosen = View(5, 5, 10, 10);
  g_DefaultCameraId = chosen->id;
  EXPECT_EQ(Camera_ForWholeTarget(320, 200), chosen);
  // The camera's own 5, 5, 10, 10 rectangle is overwritten with the whole target, 0, 0, 320, 200,
  // whose centre gives the 160 below.
  EXPECT_EQ(chosen->viewX, 0.0f);
  EXPECT_EQ(chosen->viewWidth, 320.0f);
  EXPECT_NEAR(chosen->inverseViewMatrix[12], 160.0f, 1e-4);
}

TEST_F(Cameras, DestroyingTheCurrentCameraForgetsIt) {
  const CCamera* c = Camera_Create();
  Camera_SetActive(c->id);
  EXPECT_EQ(CameraStore.current, c);
  // CameraStore.current points at the camera itself, so destroying the camera must clear it or it
  // would dangle.
  Camera_Destroy(c->id);
  EXPECT_EQ(CameraStore.current, nullptr);
  // No camera has id 7, and activating a missing id leaves none current.
  Camera_SetActive(7);
  EXPECT_EQ(CameraStore.current, nullptr);
}

TEST_F(Cameras, AnInvalidScriptReferenceIsReportedAndStoredAllTheSame) {
  test::BuiltinCaller reports;
  CCamera* c = Camera_Create();
  RValue text;
  SetRValueUndefined(&text);
  SetRValueString(&text, "oops");
  c->SetUpdateScript(&text);
  // The caller's string is released before the camera's field is examined, and the field must
  // still hold a string.
  FreeRValue(&text);
  EXPECT_EQ(reports.TakeErrors(), "camera_set_update_script :: invalid script reference");
  EXPECT_EQ(GetRValueKind(&c->updateScript), VALUE_STRING);
  RValue index;
  // A plain number is accepted as a script reference: it is stored as it is and nothing is
  // reported.
  SetRValueReal(&index, 4);
  c->SetBeginScript(&index);
  EXPECT_EQ(reports.TakeErrors(), "");
  EXPECT_EQ(c->beginScript.val, 4.0);
}

TEST_F(Cameras, RotatedRectBoundsTurnAboutThePivot) {
  // At angle 0 the pivot makes no difference, so an arbitrary (7, 7) still gives the plain
  // rectangle.
  const RotatedBounds flat = RotatedRectBounds(100, 50, 7, 7, 0.0f);
  EXPECT_EQ(flat.right, 100.0f);
  EXPECT_EQ(flat.bottom, 50.0f);
  // A quarter turn about the centre (50, 25) swaps the half sizes 50 and 25: x runs from 50 - 25
  // to 50 + 25, y from 25 - 50 to 25 + 50.
  const RotatedBounds r = RotatedRectBounds(100, 50, 50, 25, 90.0f);
  EXPECT_NEAR(r.left, 25.0f, 1e-4);
  EXPECT_NEAR(r.right, 75.0f, 1e-4);
  EXPECT_NEAR(r.top, -25.0f, 1e-4);
  EXPECT_NEAR(r.bottom, 75.0f, 1e-4);
}

// --- saved games ------------------------------------------------------------

TEST_F(Cameras, SavedCamerasComeBackAtTheirIdsReplacingTheTable) {
  CCamera* a = View(10, 20, 300, 200);
  a->speedX = 4;
  a->borderY = 9;
  a->angle = 15;
  a->target = 100004;
  RValue script;
  // The end script is a number and the update script below is a method, because the two fare
  // differently in a save: the number returns as 2 and the method as -1.
  SetRValueReal(&script, 2);
  a->SetEndScript(&script);
  RValue method;
  CreateRValueFunctionObject(&method);
  a->SetUpdateScript(&method);
  FreeRValue(&method);
  // This camera takes id 1 and is destroyed again below, which leaves a gap, so the save holds ids
  // 0 and 2 and loading must not close them up.
  Camera_Create();
  View(0, 0, 64, 64);
  Camera_Destroy(1);
  IBuffer* saved = new IBuffer(1024, BUFFER_GROW, 1);
  Camera_SaveAll(saved);
  // The value is copied out because loading replaces the whole table, after which a must not be
  // used.
  const float viewMatrix5 = a->viewMatrix[5];

  // These fill ids 1 and 3 to 6. Id 4 must survive the dry run and be gone after the real load.
  for (int i = 0; i < 5; ++i) Camera_Create();
  saved->Seek(BUFFER_SEEK_START, 0);
  ASSERT_TRUE(Camera_LoadAll(saved, false));  // the dry run changes nothing
  EXPECT_NE(Camera_Find(4), nullptr);
  // The dry run has read through the section, so the buffer must be rewound before the real load.
  saved->Seek(BUFFER_SEEK_START, 0);
  ASSERT_TRUE(Camera_LoadAll(saved));
  std::vector<int32_t> ids;
  // The scan goes by slot, so the ids come out in rising order whatever order they were loaded in.
  for (int32_t i = 0; i < CameraStore.capacity; ++i)
    if (CameraStore.cameras[i] != nullptr) ids.push_back(CameraStore.cameras[i]->id);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));
  const CCamera* back = Camera_Find(0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->viewX, 10.0f);
  EXPECT_EQ(back->viewHeight, 200.0f);
  EXPECT_EQ(back->speedX, 4.0f);
  EXPECT_EQ(back->borderY, 9.0f);
  EXPECT_EQ(back->angle, 15.0f);
  EXPECT_EQ(back->target, 100004);
  EXPECT_EQ(back->viewMatrix[5], viewMatrix5);
  EXPECT_EQ(back->endScript.val, 2.0);
  EXPECT_EQ(back->updateScript.val, -1.0);  // methods are not saved
  EXPECT_EQ(Camera_Find(2)->viewWidth, 64.0f);

  // A section cut short is refused by the dry run.
  IBuffer* cut = new IBuffer(64, BUFFER_GROW, 1);
  saved->Seek(BUFFER_SEEK_START, 0);
  // Only the first 200 bytes are copied. The buffer is then rewound, so the refusal comes from the
  // missing data and not from reading at the end.
  cut->WriteBytes(saved->data, 1, 200);
  cut->Seek(BUFFER_SEEK_START, 0);
  EXPECT_FALSE(Camera_LoadAll(cut, false));
  EXPECT_NE(Camera_Find(2), nullptr);
  delete cut;
  // So is a camera id outside the saved table.
  IBuffer* wild = new IBuffer(1024, BUFFER_GROW, 1);
  // A section is put together by hand: two leading numbers, both 1, and then one camera record.
  Record_PutS32(wild, 1);
  Record_PutS32(wild, 1);
  CCamera* first = Camera_Find(0);
  // The id is changed just long enough to be serialised and then put back, as the table relies on
  // a camera's id being its slot.
  first->id = 1 << 30;
  first->Serialise(wild);
  first->id = 0;
  wild->Seek(BUFFER_SEEK_START, 0);
  EXPECT_FALSE(Camera_LoadAll(wild, false));
  delete wild;
  delete saved;
}

// --- scripts and the collector ----------------------------------------------

class CameraScripts : public gctest::CollectorTest {
 protected:
  void TearDown() override {
    // The cameras go first, while the root set they were used with still exists, and the
    // collector's own teardown comes last.
    Camera_DestroyAll();
    GC_DestroyRootSet();
    CollectorTest::TearDown();
  }
};

TEST_F(CameraScripts, AMethodScriptLivesAsLongAsItsCamera) {
  GC_CreateRootSet();
  CCamera* c = Camera_Create();
  EXPECT_EQ(c->scriptObject, nullptr);
  RValue method;
  CreateRValueFunctionObject(&method);
  // The pointer serves only as a key for InTable. After the last collection the object is gone, so
  // it must not be followed.
  QVObjectBase* function = method.pObj;
  c->SetUpdateScript(&method);
  // The test gives up its own value, so from here on the camera alone keeps the function alive
  // through its holder object.
  FreeRValue(&method);
  ASSERT_NE(c->scriptObject, nullptr);
  const void* holder = c->scriptObject;
  GC_Collect(4);
  EXPECT_TRUE(InTable(function));
  EXPECT_TRUE(InTable(holder));
  // With the camera gone nothing refers to the holder or the function, and the next collection
  // must remove both.
  Camera_Destroy(c->id);
  GC_Collect(4);
  EXPECT_FALSE(InTable(function));
  EXPECT_FALSE(InTable(holder));
}

int s_UpdateRuns = 0;
int32_t s_EventObjectDuringUpdate = 0;
void CountUpdate(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  ++s_UpdateRuns;
  // The event's object is recorded during the call, because FollowTarget puts the old value back
  // before the test can look.
  s_EventObjectDuringUpdate = CurrentEvent.object;
}

TEST_F(CameraScripts, AnUpdateScriptRunsInsteadOfFollowingAndNamesTheCameraInReports) {
  GC_CreateRootSet();
  // A first camera takes id 0, so the camera under test has id 1 and cannot be confused with a
  // zero left in the event.
  Camera_Create();
  CCamera* c = Camera_Create();
  c->viewWidth = c->viewHeight = 10;
  c->speedX = c->speedY = -1;
  RValue method;
  CreateRValueFunctionObject(&method);
  // The function object is pointed at a native function, so the script can run without any
  // compiled script code.
  static_cast<FunctionObject*>(method.pObj)->m_builtin = reinterpret_cast<void*>(&CountUpdate);
  c->SetUpdateScript(&method);
  FreeRValue(&method);
  s_UpdateRuns = 0;
  // An arbitrary value that the run must replace with the camera's id and restore afterwards.
  CurrentEvent.object = 17;
  c->dirty = 1;
  c->FollowTarget();
  EXPECT_EQ(s_UpdateRuns, 1);
  EXPECT_EQ(s_EventObjectDuringUpdate, 1);
  EXPECT_EQ(CurrentEvent.object, 17);
  EXPECT_EQ(c->dirty, 0);  // rebuilt after the script
  RValue none;
  // -1 means no script. RunScript then answers false and the run count stays at 1, and a null
  // pointer gives the same answer.
  SetRValueReal(&none, -1);
  c->SetUpdateScript(&none);
  EXPECT_FALSE(c->RunScript(&c->updateScript));
  EXPECT_FALSE(c->RunScript(nullptr));
  EXPECT_EQ(s_UpdateRuns, 1);
}

void DestroyRunningCamera(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  ++s_UpdateRuns;
  // During an update script the event's object is the id of the running camera, so this destroys
  // the very camera whose FollowTarget is still on the stack.
  Camera_Destroy(CurrentEvent.object);
}

// An update script may destroy its own camera: the follow step answers
// that it is gone and touches it no more.
TEST_F(CameraScripts, AnUpdateScriptThatDestroysItsCameraLeavesNoneToRebuild) {
  GC_CreateRootSet();
  CCamera* c = Camera_Create();
  // The id is copied now because c points to freed memory once FollowTarget returns.
  const int32_t id = c->id;
  RValue method;
  CreateRValueFunctionObject(&method);
  static_cast<FunctionObject*>(method.pObj)->m_builtin = reinterpret_cast<void*>(&DestroyRunningCamera);
  c->SetUpdateScript(&method);
  FreeRValue(&method);
  s_UpdateRuns = 0;
  c->dirty = 1;
  // The null answer is how a caller learns that the camera is gone. Without it the rebuild would
  // write to the freed camera, which is still marked dirty.
  EXPECT_EQ(c->FollowTarget(), nullptr);
  EXPECT_EQ(s_UpdateRuns, 1);
  EXPECT_EQ(Camera_Find(id), nullptr);
}

// --- the graphics layer ------------------------------------------------------

class AppliedCameras : public test::GraphicsFixture {
 protected:
  void TearDown() override {
    // Cameras are destroyed before the graphics fixture is torn down.
    Camera_DestroyAll();
    test::GraphicsFixture::TearDown();
  }
  test::StateGuard guard_;
};

TEST_F(AppliedCameras, ApplyUploadsTheProjectionWithYNegatedAndSetsTheView) {
  ASSERT_TRUE(Open());
  CCamera* c = Camera_Create();
  c->viewX = 32;
  c->viewY = 16;
  c->viewWidth = 320;
  c->viewHeight = 240;
  c->dirty = 1;
  c->Apply();
  EXPECT_EQ(c->dirty, 0);
  // Only the uploaded copy is flipped: element 5 is -2 / 240 there and stays 2 / 240 in the
  // camera, so applying it twice does not flip it back.
  EXPECT_FLOAT_EQ(g_MatrixBlock.m[kMatrixProjection][5], -2.0f / 240.0f);
  EXPECT_FLOAT_EQ(g_MatrixBlock.m[kMatrixProjection][0], 2.0f / 320.0f);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(g_MatrixBlock.m[kMatrixView][k], c->viewMatrix[k]) << k;
  // The 2D view rectangle must come out as the one the camera was given, within rounding.
  EXPECT_NEAR(g_View2D.x, 32.0f, 1e-3);
  EXPECT_NEAR(g_View2D.y, 16.0f, 1e-3);
  EXPECT_NEAR(g_View2D.w, 320.0f, 1e-3);
  EXPECT_NEAR(g_View2D.h, 240.0f, 1e-3);
  // The camera's own projection is left as built.
  EXPECT_FLOAT_EQ(c->projectionMatrix[5], 2.0f / 240.0f);
}

// --- following ----------------------------------------------------------------

struct FollowCase {
  const char* name;
  uint32_t roomWidth, roomHeight;
  // The instance's position, then the view's starting rectangle with one border and one speed for
  // both axes, then the expected corner. A speed of -1 means no limit.
  int32_t instanceX, instanceY;
  float x, y, w, h, border, speed;
  float wantX, wantY;
};

class FollowingCameras : public test::RoomWorld {
 protected:
  void TearDown() override {
    Camera_DestroyAll();
    RoomWorld::TearDown();
  }
};

TEST_F(FollowingCameras, TheTargetIsFollowedWithinBordersRoomAndSpeed) {
  // The view moves just far enough to hold the target plus its border: 250 - 100 = 150 without
  // one, 250 + 10 - 100 = 160 with a border of 10. The room limit comes after that: 450 - 100 =
  // 350 is cut to 400 - 100 = 300. A view wider than the room ends on its right edge, 200 - 320 =
  // -120.
  const FollowCase cases[] = {
      {"no borders: onto the nearest edge", 1000, 1000, 250, 50, 0, 0, 100, 100, 0, -1, 150, 0},
      {"borders inside the view", 1000, 1000, 250, 250, 100, 100, 100, 100, 10, -1, 160, 160},
      {"the target inside the borders", 1000, 1000, 150, 150, 100, 100, 100, 100, 10, -1, 100, 100},
      {"twice the border fills the view: centred", 1000, 1000, 300, 300, 0, 0, 100, 100, 50, -1, 250, 250},
      {"a view wider than the room", 200, 150, 100, 100, 0, 0, 320, 240, 16, -1, -120, -90},
      {"kept inside the room", 400, 400, 450, 5, 0, 0, 100, 100, 0, -1, 300, 0},
      {"speed limits each update", 1000, 1000, 500, 500, 0, 0, 100, 100, 0, 5, 5, 5},
      {"speed 0 never moves", 1000, 1000, 500, 500, 0, 0, 100, 100, 0, 0, 0, 0},
  };
  test::RoomDef room;
  room.instances = {test::RoomInstanceDef{}};
  test::ObjectDef o;
  o.name = "obj";
  ASSERT_TRUE(LoadWorld({o}, {room}));
  CRoom* running = Enter(0);
  const std::vector<CInstance*> active = Active(running);
  ASSERT_EQ(active.size(), 1u);
  CInstance* instance = active[0];
  for (const FollowCase& k : cases) {
    SCOPED_TRACE(k.name);
    // The running room is resized in place, so one loaded world serves every case.
    running->width = static_cast<int32_t>(k.roomWidth);
    running->height = static_cast<int32_t>(k.roomHeight);
    instance->i_x = static_cast<float>(k.instanceX) + 0.75f;  // followed by its whole part
    instance->i_y = static_cast<float>(k.instanceY);
    CCamera* c = Camera_Create();
    c->viewX = k.x;
    c->viewY = k.y;
    c->viewWidth = k.w;
    c->viewHeight = k.h;
    c->borderX = c->borderY = k.border;
    c->speedX = c->speedY = k.speed;
    // 0 is the index of the only object, so the camera follows that object's instance; further
    // down the instance's own id is used instead.
    c->target = 0;
    c->FollowTarget();
    EXPECT_EQ(c->viewX, k.wantX);
    EXPECT_EQ(c->viewY, k.wantY);
    // The matrices follow the rectangle.
    EXPECT_NEAR(c->inverseViewMatrix[12], k.wantX + k.w / 2, 1e-3);
    // The instance's id finds the same instance.
    c->target = instance->i_id;
    c->FollowTarget();
    // The second update moves a speed-limited camera another 5, from 5 to 10. The others have
    // already arrived, or cannot move, and stay put.
    EXPECT_EQ(c->viewX, k.speed > 0 ? k.wantX + k.speed : k.wantX);
    Camera_Destroy(c->id);
  }
  // A destroyed target is not followed.
  CCamera* c = Camera_Create();
  c->viewWidth = c->viewHeight = 10;
  c->speedX = c->speedY = -1;
  c->target = 0;
  // The flagged instance is the object's only one, so no target remains and the view keeps its
  // place. The flag is cleared afterwards, before the world is torn down.
  instance->i_flags |= INSTANCE_DESTROYED;
  c->FollowTarget();
  EXPECT_EQ(c->viewX, 0.0f);
  instance->i_flags &= ~INSTANCE_DESTROYED;
}

TEST_F(FollowingCameras, RoomCamerasDieWithTheirRoomUnlessTheRoomIsPersistent) {
  test::RoomDef room;
  room.flags = 1;
  room.views = {test::RoomViewDef{}};
  test::ObjectDef o;
  o.name = "obj";
  ASSERT_TRUE(LoadWorld({o}, {room}));
  // The room's template and the running room own different cameras for the same view. Ending the
  // room may destroy only the running one's.
  const int32_t templateCamera = Room_Get(0)->views[0]->cameraId;
  CRoom* running = Enter(0);
  const int32_t roomCamera = running->views[0]->cameraId;
  ASSERT_NE(roomCamera, templateCamera);
  EXPECT_EQ(Camera_Find(roomCamera)->roomCamera, 1);
  Camera_RoomInit();
  EXPECT_NE(CameraStore.scriptInstance, nullptr);
  // The camera of view 0 is found at index 1 of this array.
  EXPECT_EQ(CameraStore.viewCameras[1], Camera_Find(roomCamera));

  // Keeping the room spares its camera, but Camera_RoomEnd still clears the script instance and
  // the view cameras, as checked below.
  Camera_SetRoomKeep(running->views, kRoomViewCount, true);
  Camera_RoomEnd();
  EXPECT_NE(Camera_Find(roomCamera), nullptr);
  EXPECT_EQ(CameraStore.scriptInstance, nullptr);
  EXPECT_EQ(CameraStore.viewCameras[1], nullptr);

  // The previous Camera_RoomEnd cleared the per-room state, so it is set up again before ending
  // the room without the keep mark.
  Camera_RoomInit();
  Camera_SetRoomKeep(running->views, kRoomViewCount, false);
  Camera_RoomEnd();
  EXPECT_EQ(Camera_Find(roomCamera), nullptr);
  EXPECT_NE(Camera_Find(templateCamera), nullptr);
}

// The 2D view cache: one entry per rectangle, hit by later calls; past 16
// rectangles the least recently stamped entry gives way.
TEST_F(Cameras, TwoDimensionalViewsComeFromACacheOfRectangles) {
  // The cache is global, so it is emptied before and after to keep entries of other tests out of
  // the count.
  Camera_ClearView2DCache();
  const uint64_t savedFrame = g_BatchFrameNumber;
  g_BatchFrameNumber = 5;
  CCamera* c = Camera_Create();
  for (int32_t k = 0; k < 3; ++k) c->SetView2D(10, 20, 64, 48, 0);
  int32_t used = 0;
  // A stamp of -1 marks an unused entry. The three equal calls must have filled just one.
  for (const View2DCacheEntry& e : g_View2DCache) used += e.stamp != -1 ? 1 : 0;
  EXPECT_EQ(used, 1);
  float cx = 0, cy = 0;
  ToClip(*c, 10, 20, &cx, &cy);
  EXPECT_NEAR(cx, -1.0f, 1e-5f);
  // A hit gives back the rectangle's matrices, whatever the camera held.
  c->SetView2D(0, 0, 100, 100, 0);
  // The tiny difference in x must still count as the first rectangle. A miss would add a third
  // entry, and the 14 rectangles below would no longer fill the cache to exactly 16.
  c->SetView2D(10.000001f, 20, 64, 48, 0);
  EXPECT_FLOAT_EQ(c->viewX, 10.0f);
  ToClip(*c, 74, 68, &cx, &cy);
  EXPECT_NEAR(cx, 1.0f, 1e-5f);
  EXPECT_NEAR(cy, 1.0f, 1e-5f);
  // A full cache: the entry with the smallest stamp gives way to the 17th
  // rectangle (entry 0 was used again this frame, entry 1 was not).
  g_BatchFrameNumber = 6;
  for (int32_t k = 0; k < 14; ++k) c->SetView2D(static_cast<float>(k), 0, 8, 8, 0);
  // This hit restamps entry 0 with frame 6, which leaves entry 1 as the only one still at 5 and so
  // the one to be replaced.
  c->SetView2D(10, 20, 64, 48, 0);
  ASSERT_EQ(g_View2DCache[1].x, 0.0f);
  ASSERT_EQ(g_View2DCache[1].stamp, 5);
  c->SetView2D(500, 0, 8, 8, 0);
  EXPECT_EQ(g_View2DCache[1].x, 500.0f);
  EXPECT_EQ(g_View2DCache[1].stamp, 6);
  EXPECT_EQ(g_View2DCache[0].x, 10.0f);
  // The frame number is global and is put back for the tests that follow.
  g_BatchFrameNumber = savedFrame;
  Camera_ClearView2DCache();
}

TEST_F(Cameras, AnEmptyTwoDimensionalViewHasTheIdentityProjection) {
  Camera_ClearView2DCache();
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Each size is 0 in one direction only. The usual scale of 2 / size would divide by zero there,
  // so one empty side is enough to give the identity.
  for (const auto& size : {std::pair<float, float>{64, 0}, std::pair<float, float>{0, 48}}) {
    CCamera* c = Camera_Create();
    c->SetView2D(0, 0, size.first, size.second, 0);
    for (int32_t k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(c->projectionMatrix[k], identity[k]) << k;
  }
  Camera_ClearView2DCache();
}

}  // namespace
