/*
 * Calculates the expected values for transform tests and compares engine results with them. A
 * chain of Local levels, root first, is turned into matrices by TRS and multiplied by World, while
 * WorldRotation multiplies the quaternions on their own; LossyScale combines the two results. From
 * widens the engine's float values to double, so all later steps run in double. The comparison
 * functions take the engine value first and the expected one second, and return an AssertionResult
 * that names the values on failure. Nothing here keeps state, so the functions can be called in
 * any order.
 */
#pragma once
// An independent model of a transform chain in double precision: local matrices T * R * S composed
// as plain 4x4 products, the inverse by Gauss-Jordan elimination, and quaternion products. It
// shares no code with the engine's math.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

namespace oracle
{
struct Vec3
{
    double x = 0, y = 0, z = 0;
};

struct Quat
{
    // The default is the identity rotation, which WorldRotation uses as its starting value.
    double x = 0, y = 0, z = 0, w = 1;
};

// Column-major: element (row r, column c) at r + 4 * c.
struct Mat4
{
    // The braces set all elements to zero. Identity relies on this, as it writes only the
    // diagonal.
    std::array<double, 16> m{};
    double& operator()(int r, int c) { return m[r + 4 * c]; }
    double operator()(int r, int c) const { return m[r + 4 * c]; }
    static Mat4 Identity()
    {
        Mat4 i;
        for (int d = 0; d < 4; ++d)
            i(d, d) = 1;
        return i;
    }
};

// One level of a chain, with the same float values the engine transform holds.
struct Local
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale{1, 1, 1};
};

inline Vec3 From(const Vector3f& v) { return {v.x, v.y, v.z}; }
inline Quat From(const Quaternionf& q) { return {q.x, q.y, q.z, q.w}; }

inline Quat Multiply(const Quat& a, const Quat& b)
{
    // As rotations, a * b applies b first and then a, the same order as for the matrix product.
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

inline Quat AxisAngle(Vec3 axis, double angle)
{
    const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // Dividing by the length here lets callers pass an axis that is not normalized. A zero axis is
    // not allowed.
    const double s = std::sin(angle / 2) / length;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

// Rotation matrix of q as a rotation of vectors: v' = q v q*, derived from the vector form
// v' = v + 2w (u x v) + 2 u x (u x v) applied to the unit axes.
inline Mat4 Rotation(Quat q)
{
    // The input comes from floats or from a long product and may be slightly off unit length.
    // Without this step the matrix would contain a small scale.
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = {q.x / n, q.y / n, q.z / n, q.w / n};
    Mat4 r = Mat4::Identity();
    for (int c = 0; c < 3; ++c)
    {
        double v[3] = {0, 0, 0};
        v[c] = 1;
        const double u[3] = {q.x, q.y, q.z};
        // Example for a 90 degree turn about z, with u = (0, 0, 0.7071) and w = 0.7071: for the x
        // axis uv is (0, 0.7071, 0) and uuv is (-0.5, 0, 0), so the column becomes (1 - 1, 2 *
        // 0.5, 0) = (0, 1, 0).
        const double uv[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double uuv[3] = {u[1] * uv[2] - u[2] * uv[1], u[2] * uv[0] - u[0] * uv[2], u[0] * uv[1] - u[1] * uv[0]};
        for (int row = 0; row < 3; ++row)
            r(row, c) = v[row] + 2 * q.w * uv[row] + 2 * uuv[row];
    }
    return r;
}

inline Mat4 Multiply(const Mat4& a, const Mat4& b)
{
    Mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a(r, k) * b(k, c);
            out(r, c) = sum;
        }
    return out;
}

inline Mat4 TRS(const Local& local)
{
    Mat4 t = Mat4::Identity();
    t(0, 3) = local.position.x;
    t(1, 3) = local.position.y;
    t(2, 3) = local.position.z;
    Mat4 s = Mat4::Identity();
    s(0, 0) = local.scale.x;
    s(1, 1) = local.scale.y;
    s(2, 2) = local.scale.z;
    // Read from the right: a point is scaled, then rotated, then moved, so the position is not
    // affected by the level's own scale.
    return Multiply(t, Multiply(Rotation(From(local.rotation)), s));
}

// Root first.
inline Mat4 World(const std::vector<Local>& chain)
{
    // Each deeper level is multiplied on the right, so a point passes through the leaf's matrix
    // first and the root's last. An empty chain gives the identity.
    Mat4 world = Mat4::Identity();
    for (const Local& local : chain)
        world = Multiply(world, TRS(local));
    return world;
}

inline Quat WorldRotation(const std::vector<Local>& chain)
{
    // The product is not normalized on the way; Rotation and RotationNear do that with the result.
    Quat q;
    for (const Local& local : chain)
        q = Multiply(q, From(local.rotation));
    return q;
}

// Gauss-Jordan with partial pivoting.
inline Mat4 Inverse(const Mat4& in)
{
    double a[4][8];
    // The left half is the input and the right half the identity. Reducing the left half to the
    // identity turns the right half into the inverse.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? in(r, c) : (c - 4 == r ? 1 : 0);
    for (int k = 0; k < 4; ++k)
    {
        // Taking the largest element of the column avoids dividing by a zero or tiny diagonal
        // element. The input must be invertible: with a zero scale in the chain no usable pivot is
        // left.
        int pivot = k;
        for (int r = k + 1; r < 4; ++r)
            if (std::fabs(a[r][k]) > std::fabs(a[pivot][k]))
                pivot = r;
        for (int c = 0; c < 8; ++c)
            std::swap(a[k][c], a[pivot][c]);
        // Copied first, because the loop overwrites a[k][k] with 1 and the rest of the row would
        // then be divided by the wrong number.
        const double p = a[k][k];
        for (int c = 0; c < 8; ++c)
            a[k][c] /= p;
        for (int r = 0; r < 4; ++r)
            if (r != k)
            {
                // Copied for the same reason: the loop sets a[r][k] to zero. Rows above and below
                // k are both cleared, so no back substitution is needed.
                const double f = a[r][k];
                for (int c = 0; c < 8; ++c)
                    a[r][c] -= f * a[k][c];
            }
    }
    Mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out(r, c) = a[r][c + 4];
    return out;
}

inline Vec3 Point(const Mat4& m, const Vec3& p)
{
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
            m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
            m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)};
}

// diag(R^T * M) of the upper 3x3: the scale along the world rotation's axes.
inline Vec3 LossyScale(const std::vector<Local>& chain)
{
    // With shear, R^T * M also has elements off the diagonal, and these are dropped. Without
    // rotations the scales simply multiply: (2, 2, 2) above (1, 3, 1) gives (2, 6, 2).
    const Mat4 r = Rotation(WorldRotation(chain));
    const Mat4 m = World(chain);
    double d[3];
    for (int i = 0; i < 3; ++i)
    {
        d[i] = 0;
        for (int k = 0; k < 3; ++k)
            d[i] += r(k, i) * m(k, i);
    }
    return {d[0], d[1], d[2]};
}

inline double MaxAbs(const Mat4& m)
{
    double largest = 0;
    for (double e : m.m)
        largest = std::max(largest, std::fabs(e));
    return largest;
}
}

// Element-wise closeness with a tolerance relative to the largest element of the expectation.
inline testing::AssertionResult MatrixNear(const Matrix4x4f& actual, const oracle::Mat4& expected, double relative)
{
    // The floor of 1 keeps the tolerance from shrinking for small matrices. With relative 1e-5, a
    // largest element of 10 allows 1e-4 and one of 0.2 still allows 1e-5.
    const double tolerance = relative * std::max(1.0, oracle::MaxAbs(expected));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(actual.Get(r, c) - expected(r, c)) > tolerance)
                return testing::AssertionFailure() << "element (" << r << ", " << c << ") is " << actual.Get(r, c)
                                                   << ", expected " << expected(r, c) << " within " << tolerance;
    return testing::AssertionSuccess();
}

inline testing::AssertionResult Matrix3Near(const Matrix3x3f& actual, const oracle::Mat4& expected, double relative)
{
    // The largest element is taken over the whole 4x4 matrix, so a large translation widens the
    // tolerance although only the upper 3x3 is compared.
    const double tolerance = relative * std::max(1.0, oracle::MaxAbs(expected));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(actual.Get(r, c) - expected(r, c)) > tolerance)
                return testing::AssertionFailure() << "element (" << r << ", " << c << ") is " << actual.Get(r, c)
                                                   << ", expected " << expected(r, c) << " within " << tolerance;
    return testing::AssertionSuccess();
}

// The tolerance is absolute here, unlike in the matrix checks, so callers scale it themselves.
inline testing::AssertionResult VectorNear(const Vector3f& actual, const oracle::Vec3& expected, double tolerance)
{
    if (std::fabs(actual.x - expected.x) > tolerance || std::fabs(actual.y - expected.y) > tolerance ||
        std::fabs(actual.z - expected.z) > tolerance)
        return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                           << expected.x << ", " << expected.y << ", " << expected.z << ") within "
                                           << tolerance;
    return testing::AssertionSuccess();
}

// q and -q are the same rotation.
inline testing::AssertionResult RotationNear(const Quaternionf& actual, oracle::Quat expected, double tolerance)
{
    const double n = std::sqrt(expected.x * expected.x + expected.y * expected.y + expected.z * expected.z +
                               expected.w * expected.w);
    expected = {expected.x / n, expected.y / n, expected.z / n, expected.w / n};
    // A negative dot product means the two quaternions have opposite signs, and expected is then
    // flipped. Example: (0, 0, 0, -1) against (0, 0, 0, 1) gives -1 and matches. Only expected is
    // normalized, so an engine quaternion that is clearly not of unit length fails.
    const double dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    const double sign = dot < 0 ? -1 : 1;
    if (std::fabs(actual.x - sign * expected.x) > tolerance || std::fabs(actual.y - sign * expected.y) > tolerance ||
        std::fabs(actual.z - sign * expected.z) > tolerance || std::fabs(actual.w - sign * expected.w) > tolerance)
        return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", "
                                           << actual.w << ") vs (" << expected.x << ", " << expected.y << ", "
                                           << expected.z << ", " << expected.w << ")";
    return testing::AssertionSuccess();
}
