/*
 * Converts between rotation forms and builds rotations from pairs of vectors. The 3x3 matrix is
 * the hub: QuaternionToEuler, the from-to functions and the look functions build one first and
 * then pass it to MatrixToEuler or MatrixToQuaternion. EulerToQuaternion alone goes straight to
 * its result. No state is kept between calls.
 */
#include "Runtime/Math/Rotation.h"

#include <cmath>

#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    WriteScaledRotation(q, 1.0f, 1.0f, 1.0f, m.m_Data, 3);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    // Stride 4 leaves elements 3, 7 and 11 to 15 unwritten; they are filled below, so m needs no
    // initial value.
    WriteScaledRotation(q, 1.0f, 1.0f, 1.0f, m.m_Data, 4);
    m.m_Data[3] = 0.0f;
    m.m_Data[7] = 0.0f;
    m.m_Data[11] = 0.0f;
    m.m_Data[12] = 0.0f;
    m.m_Data[13] = 0.0f;
    m.m_Data[14] = 0.0f;
    m.m_Data[15] = 1.0f;
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    // For a rotation the trace is 4w^2 - 1, so a positive one means |w| > 0.5 and the division by
    // s is well behaved. The identity has trace 3: s = 2, w = 1.
    if (trace > 0.0f)
    {
        float s = Sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Work from the largest diagonal element so the square root stays well above zero.
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // j and k follow i cyclically, so one set of formulas serves all three axes: i = 1 gives j
        // = 2, k = 0.
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;

        float s = Sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    // Takes out the length error left by rounding or by a matrix that is not quite orthonormal.
    q = q / Magnitude(q);
}

Quaternionf EulerToQuaternion(const Vector3f& euler)
{
    const float cx = std::cos(euler.x * 0.5f), sx = std::sin(euler.x * 0.5f);
    const float cy = std::cos(euler.y * 0.5f), sy = std::sin(euler.y * 0.5f);
    const float cz = std::cos(euler.z * 0.5f), sz = std::sin(euler.z * 0.5f);

    // qy * qx, then times qz.
    const Quaternionf p(sx * cy, cx * sy, -sx * sy, cx * cy);
    // The Hamilton product p * (0, 0, sz, cz) with its zero terms dropped.
    return Quaternionf(cz * p.x + sz * p.y, cz * p.y - sz * p.x, sz * p.w + cz * p.z, cz * p.w - sz * p.z);
}

void MakePositive(Vector3f& euler)
{
    const float kNegativeFlip = -0.0001f;
    const float kPositiveFlip = 6.2830853f; // 2pi - 0.0001
    const float kTurn = 6.2831855f;
    // At most one turn is added or removed, which is enough for asin and atan2 results: -pi/2
    // becomes 3pi/2. The small negative allowance keeps a rounding error such as -0.00001 from
    // jumping to almost a full turn.
    for (int i = 0; i < 3; ++i)
    {
        float& v = euler[i];
        if (v < kNegativeFlip)
            v += kTurn;
        else if (v > kPositiveFlip)
            v -= kTurn;
    }
}

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler)
{
    // m(1,2) = -sin(x) for the order Y * X * Z.
    const float s = m.Get(1, 2);
    bool general = false;
    // Beyond 0.999, cos(x) is below about 0.045, and the atan2 arguments, which are all scaled by
    // it, become too small to separate y from z.
    if (s > -0.999f && s < 0.999f)
    {
        euler.x = std::asin(-s);
        euler.y = std::atan2(m.Get(0, 2), m.Get(2, 2));
        euler.z = std::atan2(m.Get(1, 0), m.Get(1, 1));
        general = true;
    }
    else if (s <= -0.999f)
    {
        // x = +90 degrees: only y - z is determined; put it all into y.
        euler.x = 1.5707964f;
        euler.y = std::atan2(m.Get(0, 1), m.Get(0, 0));
        euler.z = 0.0f;
    }
    else
    {
        // x = -90 degrees: only y + z is determined.
        euler.x = -1.5707964f;
        euler.y = std::atan2(-m.Get(0, 1), m.Get(0, 0));
        euler.z = 0.0f;
    }
    MakePositive(euler);
    return general;
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    Vector3f euler;
    // The result flag is dropped, so a caller that must detect gimbal lock has to use
    // MatrixToEuler directly.
    MatrixToEuler(m, euler);
    return euler;
}

void FromToRotation(const Vector3f& from, const Vector3f& to, Matrix3x3f& m)
{
    const float e = Dot(from, to);
    // For nearly equal vectors v . v tends to zero, and h below would approach 0 / 0.
    if (static_cast<double>(e) > 0.999999)
    {
        m.SetIdentity();
        return;
    }

    if (static_cast<double>(e) < -0.999999)
    {
        // Opposite vectors: turn half a revolution about an axis perpendicular to from.
        Vector3f left(0.0f, from.z, -from.y);
        // A from along the X axis makes the first candidate vanish; the second is then close to
        // the Z axis.
        if (static_cast<double>(Dot(left, left)) < 0.000001)
            left = Vector3f(-from.z, 0.0f, from.x);
        left = Normalize(left);
        const Vector3f up = Cross(left, from);

        // Keeps up and reverses from and left. With from = (1, 0, 0), left is (0, 0, 1) and up is
        // (0, 1, 0), giving the diagonal (-1, 1, -1).
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m.Get(r, c) = up[r] * up[c] - from[r] * from[c] - left[r] * left[c];
        return;
    }

    // e * I + h * v * v^T + [v]x, with v = from x to and h = (1 - e) / (v . v).
    const Vector3f v = Cross(from, to);
    // For unit vectors h equals 1 / (1 + e). Turning X onto Y has e = 0, v = (0, 0, 1) and h = 1,
    // so m(1,0) = 1 and m(0,1) = -1.
    const float h = (1.0f - e) / Dot(v, v);
    m.Get(0, 0) = e + h * v.x * v.x;
    m.Get(0, 1) = h * v.x * v.y - v.z;
    m.Get(0, 2) = h * v.x * v.z + v.y;
    m.Get(1, 0) = h * v.x * v.y + v.z;
    m.Get(1, 1) = e + h * v.y * v.y;
    m.Get(1, 2) = h * v.y * v.z - v.x;
    m.Get(2, 0) = h * v.x * v.z - v.y;
    m.Get(2, 1) = h * v.y * v.z + v.x;
    m.Get(2, 2) = e + h * v.z * v.z;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    FromToRotation(from, to, m);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    if (fromLength < kMathEpsilon || toLength < kMathEpsilon)
        return Quaternionf::identity;
    return FromToQuaternion(from / fromLength, to / toLength);
}

bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& m)
{
    const float viewLength = Magnitude(view);
    if (viewLength < 0.00001f)
        return false;
    const Vector3f z = view / viewLength;

    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    if (xLength < 0.00001f)
        return false;
    x = x / xLength;

    const Vector3f y = Cross(z, x);
    // z and x are perpendicular unit vectors, so y should have length 1. The negated test also
    // rejects NaN, which the earlier comparisons let through.
    if (!(Abs(Dot(y, y) - 1.0f) < 0.000001f))
        return false;

    m.SetBasis(x, y, z);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& q)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(view, up, m))
        return false;
    MatrixToQuaternion(m, q);
    return true;
}

bool LookRotationOrTurnToQuaternion(const Vector3f& view, const Vector3f& up, float minLength, Quaternionf& q)
{
    if (LookRotationToQuaternion(view, up, q))
        return true;
    const float length = Magnitude(view);
    // Negated so that a NaN length fails too. With minLength at or above zero, this also keeps the
    // division below from dividing by zero.
    if (!(length > minLength))
        return false;
    Matrix3x3f m;
    FromToRotation(Vector3f(0.0f, 0.0f, 1.0f), view / length, m);
    MatrixToQuaternion(m, q);
    return true;
}
