// Matrix builders, the device matrices and the script matrix stack.
#include <cmath>
#include <cstring>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_3D.h"
#include "Files/Function/Function_3D_Handlers.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Platform/MathConstants.h"
#include "Platform/Matrix.h"

MatrixStack g_MatrixStack = {};

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Null stands for any value that is not an array. The pointer is borrowed from the argument, and
// no reference is taken here.
ScriptArray* ArrayOf(RValue* value) { return GetRValueKind(value) == VALUE_ARRAY ? value->pArray : nullptr; }

// The first 16 elements as single-precision numbers.
void ReadMatrix(const ScriptArray* array, float* out) {
  // There is no length check, so callers must first make sure that 16 elements exist.
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(RValueToReal(&array->items[i]));
}

// Accepts exactly 16 elements. It also takes the null that ArrayOf returns, so one test can cover
// a wrong type and a wrong size.
bool IsMatrix(const ScriptArray* array) { return array != nullptr && array->items != nullptr && array->length == 16; }

void Result(RValue* result, const float* m) { MakeRealArrayResult(result, m, 16); }

bool MatrixKind(RValue* args, int32_t* kind) {
  *kind = QVGI32(args, 0);
  // The number indexes g_MatrixBlock.m directly, so this test is what keeps a script value inside
  // the block.
  if (*kind >= kMatrixView && *kind <= kMatrixWorld) return true;
  QVError("Illegal matrix type");
  return false;
}

void Identity(float* m) { memcpy(m, kIdentity, sizeof kIdentity); }

}  // namespace

void F_MatrixGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t kind = 0;
  if (!MatrixKind(args, &kind)) return;
  // Returns the block as stored, so a projection held with its second column negated comes back
  // negated.
  Result(result, g_MatrixBlock.m[kind]);
}

void F_MatrixSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t kind = 0;
  if (!MatrixKind(args, &kind)) return;
  const ScriptArray* array = ArrayOf(&args[1]);
  if (array == nullptr) {
    QVError("Illegal argument type, expecting matrix");
    return;
  }
  if (!IsMatrix(array)) {
    QVError("Illegal matrix");
    return;
  }
  float m[16];
  ReadMatrix(array, m);
  if (kind == kMatrixWorld) {
    Graphics::SetMatrix(kMatrixWorld, m);
  } else if (kind == kMatrixProjection) {
    float view[16];
    // Copied before SetMatrix runs, so the view area is computed from the view that was current
    // when the script called.
    memcpy(view, g_MatrixBlock.m[kMatrixView], sizeof view);
    Graphics::SetMatrix(kMatrixProjection, m);
    GR_View_SetFromMatrices(view, m, nullptr, nullptr);
  } else {
    // Cameras keep their projections with the second column negated; the
    // view area wants the camera's own projection back.
    float projection[16];
    memcpy(projection, g_MatrixBlock.m[kMatrixProjection], sizeof projection);
    // Flips elements 1, 5, 9 and 13 of the local copy only; the projection in the block keeps its
    // sign.
    for (int r = 0; r < 4; ++r) projection[r * 4 + 1] = -projection[r * 4 + 1];
    Graphics::SetMatrix(kMatrixView, m);
    GR_View_SetFromMatrices(m, projection, nullptr, nullptr);
  }
}

void F_MatrixBuildIdentity(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { Result(result, kIdentity); }

void F_MatrixBuild(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 9) {
    QVError("Illegal argument count or type");
    return;
  }
  const float x = QVGF(args, 0), y = QVGF(args, 1), z = QVGF(args, 2);
  const float rx = QVGF(args, 3) * kDegToRadF, ry = QVGF(args, 4) * kDegToRadF, rz = QVGF(args, 5) * kDegToRadF;
  const float xs = QVGF(args, 6), ys = QVGF(args, 7), zs = QVGF(args, 8);
  const float sx = std::sin(rx), cx = std::cos(rx), sy = std::sin(ry), cy = std::cos(ry), sz = std::sin(rz),
              cz = std::cos(rz);
  // Vectors are rows, as in F_MatrixTransformVertex, so the translation sits in elements 12 to 14.
  // A point is turned about y, then x, then z, then scaled along the fixed axes and moved last.
  // The scale multiplies columns for that reason: with rz = 90 and ys = 2, the point (1, 0, 0)
  // lands on (0, -2, 0).
  const float m[16] = {(cy * cz + sx * sy * sz) * xs,
                       (sx * sy * cz - cy * sz) * ys,
                       cx * sy * zs,
                       0,
                       cx * sz * xs,
                       cx * cz * ys,
                       -sx * zs,
                       0,
                       (sx * cy * sz - sy * cz) * xs,
                       (sy * sz + sx * cy * cz) * ys,
                       cx * cy * zs,
                       0,
                       x,
                       y,
                       z,
                       1};
  Result(result, m);
}

void F_MatrixBuildLookat(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  float v[9];
  for (int i = 0; i < 9; ++i) v[i] = QVGF(args, i);
  float m[16];
  // The nine numbers are passed as three consecutive vectors, in argument order.
  MatrixBuildLookAt(m, v, v + 3, v + 6);
  Result(result, m);
}

void F_MatrixBuildProjectionOrtho(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float w = QVGF(args, 0), h = QVGF(args, 1), zn = QVGF(args, 2), zf = QVGF(args, 3);
  float m[16] = {};
  // These values would divide by zero below. The script gets an identity matrix and no error,
  // unlike the perspective builder, which reports a zero width or height.
  if (w == 0 || h == 0 || zn == zf) {
    Identity(m);
  } else {
    m[0] = 2 / w;
    m[5] = 2 / h;
    // Depth maps zn to 0 and zf to 1. With zn = 1 and zf = 101 this is 0.01 and element 14 is
    // -0.01, so z = 101 gives 1.01 - 0.01 = 1.
    m[10] = 1 / (zf - zn);
    m[14] = zn / (zn - zf);
    m[15] = 1;
  }
  Result(result, m);
}

namespace {
// The perspective projections share their depth terms.
void PerspectiveDepth(float* m, float zn, float zf) {
  // Callers must rule out zn == zf first. With 1 and 101 this is 1.01 and element 14 is -1.01: z =
  // 1 gives depth 0, and z = 101 gives 101, which the divide by w turns into 1.
  m[10] = zf / (zf - zn);
  // Copies z into the output w, which makes the later divide shrink distant points; element 15
  // must then be 0.
  m[11] = 1;
  m[14] = -zn * zf / (zf - zn);
  m[15] = 0;
}
}  // namespace

void F_MatrixBuildProjectionPerspective(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float w = QVGF(args, 0), h = QVGF(args, 1), zn = QVGF(args, 2), zf = QVGF(args, 3);
  if (w == 0 || h == 0) {
    QVError("matrix_build_projection_perspective() - can't have width or height of zero");
    return;
  }
  float m[16] = {};
  if (zn == zf) {
    Identity(m);
  } else {
    // Width and height are measured at the near plane: x = w / 2 at z = zn gives zn, and dividing
    // by w = zn gives 1.
    m[0] = 2 * zn / w;
    m[5] = 2 * zn / h;
    PerspectiveDepth(m, zn, zf);
  }
  Result(result, m);
}

void F_MatrixBuildProjectionPerspectiveFov(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float fov = QVGF(args, 0), aspect = QVGF(args, 1), zn = QVGF(args, 2), zf = QVGF(args, 3);
  if (fov == 0 || aspect == 0) {
    QVError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    return;
  }
  float m[16];
  MatrixBuildPerspectiveFov(m, fov * kDegToRadF, aspect, zn, zf);
  Result(result, m);
}

void F_MatrixMultiply(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 2 && argc != 3) {
    QVError("Illegal argument count expected 2 or 3 got %d", argc);
    return;
  }
  const ScriptArray* a = ArrayOf(&args[0]);
  const ScriptArray* b = ArrayOf(&args[1]);
  if (a == nullptr || b == nullptr) {
    QVError("Illegal argument type expected array");
    return;
  }
  if (!IsMatrix(a) || !IsMatrix(b)) {
    QVError("Illegal matrix expected array with 16 elements");
    return;
  }
  // Both inputs are copied out before anything is written, so the third argument may be the same
  // array as either of them.
  float ma[16], mb[16], p[16];
  ReadMatrix(a, ma);
  ReadMatrix(b, mb);
  MatrixMultiply(p, ma, mb);
  if (argc == 2) {
    Result(result, p);
    return;
  }
  // Written in place: every variable holding the array sees the product.
  ScriptArray* out = ArrayOf(&args[2]);
  if (!IsMatrix(out)) {
    QVError("matrix_multiply::Illegal result matrix, expecting an array with 16 elements");
    return;
  }
  for (int i = 0; i < 16; ++i) {
    // The element may hold something other than a number, so its old value is released before it
    // is overwritten.
    FreeRValue(&out->items[i]);
    SetRValueReal(&out->items[i], p[i]);
  }
}

void F_MatrixTransformVertex(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const ScriptArray* array = ArrayOf(&args[0]);
  if (array == nullptr) {
    QVError("Illegal argument type");
    return;
  }
  // Sixteen elements are read: a shorter array would be read past its end.
  if (array->items == nullptr || array->length < 16) {
    QVError("Illegal matrix");
    return;
  }
  float m[16];
  ReadMatrix(array, m);
  const float x = QVGF(args, 1), y = QVGF(args, 2), z = QVGF(args, 3);
  // Without a w the point is treated as having w = 1, and no fourth component is returned. A
  // matrix that moves by (10, 0, 0) takes (1, 2, 3) to (11, 2, 3); with an explicit w of 0 the
  // move drops out and the result is (1, 2, 3, 0).
  if (argc >= 5) {
    const float w = QVGF(args, 4);
    const float v[4] = {x * m[0] + y * m[4] + z * m[8] + w * m[12], x * m[1] + y * m[5] + z * m[9] + w * m[13],
                        x * m[2] + y * m[6] + z * m[10] + w * m[14], x * m[3] + y * m[7] + z * m[11] + w * m[15]};
    MakeRealArrayResult(result, v, 4);
    return;
  }
  const float v[3] = {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                      x * m[2] + y * m[6] + z * m[10] + m[14]};
  MakeRealArrayResult(result, v, 3);
}

void F_MatrixInverse(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 1) {
    QVError("matrix_inverse: Illegal argument count expected 1 got %d", argc);
    return;
  }
  const ScriptArray* array = ArrayOf(&args[0]);
  if (array == nullptr) {
    QVError("matrix_inverse: Illegal argument type expected array");
    return;
  }
  if (!IsMatrix(array)) {
    QVError("matrix_inverse: Illegal matrix expected array with 16 elements");
    return;
  }
  float m[16];
  ReadMatrix(array, m);
  // Inverts the local copy in place, so the script's own array is unchanged.
  if (!MatrixInverse(m)) return;  // singular: undefined, no message
  Result(result, m);
}

void F_MatrixStackPush(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  MatrixStack& s = g_MatrixStack;
  // The top runs from 0 to 50. At 50 the next write would land in entries[51], one past the end of
  // the array.
  if (s.top >= MatrixStack::kLevels) {
    QVError("matrix_stack_push() - stack is full");
    return;
  }
  if (argc < 1) {
    memcpy(s.entries[s.top + 1], s.entries[s.top], sizeof s.entries[0]);
    ++s.top;
    return;
  }
  // The argument is checked before the level is raised, so a refused push
  // leaves the stack as it was.
  const ScriptArray* array = ArrayOf(&args[0]);
  if (array == nullptr) {
    QVError("matrix_stack_push() - argument must be matrix");
    return;
  }
  if (!IsMatrix(array)) {
    QVError("matrix_stack_push() - matrix not valid");
    return;
  }
  float m[16];
  ReadMatrix(array, m);
  // The new matrix goes on the left of the current top, and the product lands in the next slot, so
  // the level below survives for the pop.
  MatrixMultiply(s.entries[s.top + 1], m, s.entries[s.top]);
  ++s.top;
}

void F_MatrixStackPop(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  MatrixStack& s = g_MatrixStack;
  // Popping the bottom entry is not an error: the index goes to -1, is put back to 0, and the
  // entry becomes identity. A pop from level 3 just exposes level 2 again.
  if (--s.top < 0) {
    s.top = 0;
    Identity(s.entries[0]);
  }
}

void F_MatrixStackSet(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The count is tested first so that args[0] is not read when the script passed nothing.
  const ScriptArray* array = argc == 1 ? ArrayOf(&args[0]) : nullptr;
  if (array == nullptr) {
    QVError("matrix_stack_set() - expects matrix");
    return;
  }
  if (!IsMatrix(array)) {
    QVError("matrix_stack_set() - Illegal matrix");
    return;
  }
  // Replaces the top outright, where a push would multiply with it.
  ReadMatrix(array, g_MatrixStack.entries[g_MatrixStack.top]);
}

void F_MatrixStackClear(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  // Entries above the bottom keep their old numbers. That does no harm, because a push fills its
  // slot before raising the top to it.
  g_MatrixStack.top = 0;
  Identity(g_MatrixStack.entries[0]);
}

void F_MatrixStackTop(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  Result(result, g_MatrixStack.entries[g_MatrixStack.top]);
}

void F_MatrixStackIsEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  // Looks at the level only, so a bottom entry changed by F_MatrixStackSet still counts as empty.
  SetRValueReal(result, g_MatrixStack.top == 0 ? 1.0 : 0.0);
}
