#pragma once
// Kernels that transform an interleaved vertex stream by one matrix and copy the remaining vertex
// data along, with plain C linkage; the mesh code reaches the _NEON members through a table
// (rows XYZ, XYZN, XYZNT; columns k = 0 ... 5). The _VFP members are their scalar twins.
//
// Name: s_TransformVertices_Strided_<channels>_<k>_<NEON|VFP>, where k is the number of extra
// 32-bit words copied per vertex.
// Input: in and inEnd delimit the stream (inEnd = in + vertexCount * inStride); the position is
// 3 floats at the vertex start, the normal (XYZN, XYZNT) the 3 floats right after it; extra points
// at the first extra word of the first vertex (not read when k = 0); tangentIn (XYZNT) at the first
// tangent (x, y, z, w). All input pointers advance by inStride.
// Output, packed per vertex: position (12 bytes), [normal (12 bytes)], k words, [tangent (16 bytes)]:
// 12 + 4k bytes (XYZ), 24 + 4k (XYZN), 40 + 4k (XYZNT).
// position' = matrix * (position, 1); normal' and tangent'.xyz = upper-left 3x3 times the input,
// not renormalised; tangent w and the extra words are copied bit for bit.
// Only whole vertices inside [in, inEnd) are processed: an empty range or a zero stride writes
// nothing, and nothing is written past the last output vertex. Any stride and any alignment.

#include <cstddef>

#include "Runtime/Math/Matrix4x4f.h"

extern "C" {

void s_TransformVertices_Strided_XYZ_0_NEON(const void* in, const void* inEnd, const void* extra,
                                            const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZ_0_VFP(const void* in, const void* inEnd, const void* extra,
                                           const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZ_1_NEON(const void* in, const void* inEnd, const void* extra,
                                            const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZ_1_VFP(const void* in, const void* inEnd, const void* extra,
                                           const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZ_2_NEON(const void* in, const void* inEnd, const void* extra,
                                            const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZ_2_VFP(const void* in, const void* inEnd, const void* extra,
                                           const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZ_3_NEON(const void* in, const void* inEnd, const void* extra,
                                            const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZ_3_VFP(const void* in, const void* inEnd, const void* extra,
                                           const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZ_4_NEON(const void* in, const void* inEnd, const void* extra,
                                            const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZ_4_VFP(const void* in, const void* inEnd, const void* extra,
                                           const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZ_5_NEON(const void* in, const void* inEnd, const void* extra,
                                            const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZ_5_VFP(const void* in, const void* inEnd, const void* extra,
                                           const Matrix4x4f* matrix, void* out, size_t inStride);

void s_TransformVertices_Strided_XYZN_0_NEON(const void* in, const void* inEnd, const void* extra,
                                             const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZN_0_VFP(const void* in, const void* inEnd, const void* extra,
                                            const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZN_1_NEON(const void* in, const void* inEnd, const void* extra,
                                             const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZN_1_VFP(const void* in, const void* inEnd, const void* extra,
                                            const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZN_2_NEON(const void* in, const void* inEnd, const void* extra,
                                             const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZN_2_VFP(const void* in, const void* inEnd, const void* extra,
                                            const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZN_3_NEON(const void* in, const void* inEnd, const void* extra,
                                             const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZN_3_VFP(const void* in, const void* inEnd, const void* extra,
                                            const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZN_4_NEON(const void* in, const void* inEnd, const void* extra,
                                             const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZN_4_VFP(const void* in, const void* inEnd, const void* extra,
                                            const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZN_5_NEON(const void* in, const void* inEnd, const void* extra,
                                             const Matrix4x4f* matrix, void* out, size_t inStride);
void s_TransformVertices_Strided_XYZN_5_VFP(const void* in, const void* inEnd, const void* extra,
                                            const Matrix4x4f* matrix, void* out, size_t inStride);

void s_TransformVertices_Strided_XYZNT_0_NEON(const void* in, const void* inEnd, const void* extra,
                                              const Matrix4x4f* matrix, void* out, size_t inStride,
                                              const void* tangentIn);
void s_TransformVertices_Strided_XYZNT_0_VFP(const void* in, const void* inEnd, const void* extra,
                                             const Matrix4x4f* matrix, void* out, size_t inStride,
                                             const void* tangentIn);
void s_TransformVertices_Strided_XYZNT_1_NEON(const void* in, const void* inEnd, const void* extra,
                                              const Matrix4x4f* matrix, void* out, size_t inStride,
                                              const void* tangentIn);
void s_TransformVertices_Strided_XYZNT_1_VFP(const void* in, const void* inEnd, const void* extra,
                                             const Matrix4x4f* matrix, void* out, size_t inStride,
                                             const void* tangentIn);
void s_TransformVertices_Strided_XYZNT_2_NEON(const void* in, const void* inEnd, const void* extra,
                                              const Matrix4x4f* matrix, void* out, size_t inStride,
                                              const void* tangentIn);
void s_TransformVertices_Strided_XYZNT_2_VFP(const void* in, const void* inEnd, const void* extra,
                                             const Matrix4x4f* matrix, void* out, size_t inStride,
                                             const void* tangentIn);
void s_TransformVertices_Strided_XYZNT_3_NEON(const void* in, const void* inEnd, const void* extra,
                                              const Matrix4x4f* matrix, void* out, size_t inStride,
                                              const void* tangentIn);
void s_TransformVertices_Strided_XYZNT_3_VFP(const void* in, const void* inEnd, const void* extra,
                                             const Matrix4x4f* matrix, void* out, size_t inStride,
                                             const void* tangentIn);
void s_TransformVertices_Strided_XYZNT_4_NEON(const void* in, const void* inEnd, const void* extra,
                                              const Matrix4x4f* matrix, void* out, size_t inStride,
                                              const void* tangentIn);
void s_TransformVertices_Strided_XYZNT_4_VFP(const void* in, const void* inEnd, const void* extra,
                                             const Matrix4x4f* matrix, void* out, size_t inStride,
                                             const void* tangentIn);
void s_TransformVertices_Strided_XYZNT_5_NEON(const void* in, const void* inEnd, const void* extra,
                                              const Matrix4x4f* matrix, void* out, size_t inStride,
                                              const void* tangentIn);
void s_TransformVertices_Strided_XYZNT_5_VFP(const void* in, const void* inEnd, const void* extra,
                                             const Matrix4x4f* matrix, void* out, size_t inStride,
                                             const void* tangentIn);
} // extern "C"
