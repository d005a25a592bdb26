#pragma once
// CPU skinning kernels with plain C linkage, called by the mesh code's skinning dispatcher.
//
// Arguments (bones, in, inEnd, influences, out): in and inEnd delimit the input vertices
// (inEnd = in + vertexCount * vertexSize); influences holds one record per vertex for the bone
// count in the name (an int32_t bone index for one bone, BoneInfluence2 for two, BoneInfluence
// for four); out receives as many vertices, in the same layout.
//
// Vertex layouts (input and output alike, packed): position (3 floats), [normal (3 floats)],
// 2 copied 32-bit words (4 with _Copy4Ints), [tangent (x, y, z, sign w)]:
//   (none)                 position, normal, 2 words             32 bytes
//   _Copy4Ints             position, normal, 4 words             40 bytes
//   _NoNormals             position, 2 words                     20 bytes
//   _NoNormals_Copy4Ints   position, 4 words                     28 bytes
//   _Tangents              position, normal, 2 words, tangent    48 bytes
//   _Tangents_Copy4Ints    position, normal, 4 words, tangent    56 bytes
//
// Per vertex: M = bones[index] (one bone) or the weighted sum of the bone matrices over all 16
// elements (weights used as stored); position' = M * (position, 1); normal' and tangent'.xyz are
// the upper-left 3x3 of M times the input, not renormalised; tangent w and the copied words are
// moved bit for bit. Only whole vertices inside [in, inEnd) are processed: an empty range writes
// nothing. in and out may be the same buffer. The _NEON members are the four-lane build that
// callers use; the _VFP members are their scalar twins. No alignment beyond 4 bytes is needed.

#include <cstdint>

#include "Runtime/Math/BoneInfluence.h"
#include "Runtime/Math/Matrix4x4f.h"

extern "C" {

void s_SkinVertices_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                         const int32_t* influences, void* out);
void s_SkinVertices_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                        const int32_t* influences, void* out);
void s_SkinVertices_Copy4Ints_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                   const int32_t* influences, void* out);
void s_SkinVertices_Copy4Ints_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                  const int32_t* influences, void* out);
void s_SkinVertices_NoNormals_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                   const int32_t* influences, void* out);
void s_SkinVertices_NoNormals_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                  const int32_t* influences, void* out);
void s_SkinVertices_NoNormals_Copy4Ints_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                             const int32_t* influences, void* out);
void s_SkinVertices_NoNormals_Copy4Ints_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                            const int32_t* influences, void* out);
void s_SkinVertices_Tangents_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                  const int32_t* influences, void* out);
void s_SkinVertices_Tangents_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                 const int32_t* influences, void* out);
void s_SkinVertices_Tangents_Copy4Ints_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                            const int32_t* influences, void* out);
void s_SkinVertices_Tangents_Copy4Ints_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                           const int32_t* influences, void* out);

void s_SkinVertices2Bones_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                               const BoneInfluence2* influences, void* out);
void s_SkinVertices2Bones_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                              const BoneInfluence2* influences, void* out);
void s_SkinVertices2Bones_Copy4Ints_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                         const BoneInfluence2* influences, void* out);
void s_SkinVertices2Bones_Copy4Ints_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                        const BoneInfluence2* influences, void* out);
void s_SkinVertices2Bones_NoNormals_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                         const BoneInfluence2* influences, void* out);
void s_SkinVertices2Bones_NoNormals_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                        const BoneInfluence2* influences, void* out);
void s_SkinVertices2Bones_NoNormals_Copy4Ints_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                                   const BoneInfluence2* influences, void* out);
void s_SkinVertices2Bones_NoNormals_Copy4Ints_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                                  const BoneInfluence2* influences, void* out);
void s_SkinVertices2Bones_Tangents_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                        const BoneInfluence2* influences, void* out);
void s_SkinVertices2Bones_Tangents_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                       const BoneInfluence2* influences, void* out);
void s_SkinVertices2Bones_Tangents_Copy4Ints_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                                  const BoneInfluence2* influences, void* out);
void s_SkinVertices2Bones_Tangents_Copy4Ints_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                                 const BoneInfluence2* influences, void* out);

void s_SkinVertices4Bones_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                               const BoneInfluence* influences, void* out);
void s_SkinVertices4Bones_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                              const BoneInfluence* influences, void* out);
void s_SkinVertices4Bones_Copy4Ints_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                         const BoneInfluence* influences, void* out);
void s_SkinVertices4Bones_Copy4Ints_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                        const BoneInfluence* influences, void* out);
void s_SkinVertices4Bones_NoNormals_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                         const BoneInfluence* influences, void* out);
void s_SkinVertices4Bones_NoNormals_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                        const BoneInfluence* influences, void* out);
void s_SkinVertices4Bones_NoNormals_Copy4Ints_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                                   const BoneInfluence* influences, void* out);
void s_SkinVertices4Bones_NoNormals_Copy4Ints_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                                  const BoneInfluence* influences, void* out);
void s_SkinVertices4Bones_Tangents_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                        const BoneInfluence* influences, void* out);
void s_SkinVertices4Bones_Tangents_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                       const BoneInfluence* influences, void* out);
void s_SkinVertices4Bones_Tangents_Copy4Ints_NEON(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                                  const BoneInfluence* influences, void* out);
void s_SkinVertices4Bones_Tangents_Copy4Ints_VFP(const Matrix4x4f* bones, const void* in, const void* inEnd,
                                                 const BoneInfluence* influences, void* out);
} // extern "C"
