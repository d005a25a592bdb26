// Reads math cases from standard input, one per line ("<operation> <numbers...>"), and writes one
// result line per case. math_oracle_test.py generates the cases and checks the results against
// numpy. Booleans are written as 1 or 0 before the values they qualify.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Frustum.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
// A cursor over the numbers of one input line. Every reader takes its values from the front and
// moves m_Index on, so the order of the calls in Run is the argument order of each operation.
class Args
{
public:
    explicit Args(std::vector<float> values) : m_Values(std::move(values)) {}

    // Once the numbers run out this yields 0, so a short line is filled up with zeros and not
    // reported.
    float Float() { return m_Index < m_Values.size() ? m_Values[m_Index++] : 0.0f; }
    // Counts travel as floats like everything else, and the fraction is cut off.
    int Int() { return static_cast<int>(Float()); }
    Vector3f Vec3()
    {
        // The components are read into named locals because declarators are evaluated left to
        // right. Calling Float() three times inside the constructor's argument list would leave
        // the order open and could swap x, y and z.
        const float x = Float(), y = Float(), z = Float();
        return Vector3f(x, y, z);
    }
    Quaternionf Quat()
    {
        const float x = Float(), y = Float(), z = Float(), w = Float();
        return Quaternionf(x, y, z, w);
    }
    Matrix4x4f Mat4()
    {
        Matrix4x4f m;
        // Elements arrive in the storage order of m_Data, the same order in which Out writes them.
        for (float& v : m.m_Data)
            v = Float();
        return m;
    }
    Matrix3x3f Mat3()
    {
        Matrix3x3f m;
        for (float& v : m.m_Data)
            v = Float();
        return m;
    }
    AABB Box()
    {
        // Centre first, then half size, in separate statements so that the two reads keep their
        // order.
        const Vector3f c = Vec3();
        const Vector3f e = Vec3();
        return AABB(c, e);
    }
    std::vector<Plane> Planes(int count)
    {
        // A zero or negative count gives an empty list and consumes no numbers.
        std::vector<Plane> planes(count > 0 ? count : 0);
        for (Plane& p : planes)
        {
            // Four numbers per plane: the normal, then d.
            p.normal = Vec3();
            p.d = Float();
        }
        return planes;
    }

private:
    std::vector<float> m_Values;
    size_t m_Index = 0;
};

// Collects the numbers of one result line, separated by single spaces. The Add overloads all end
// in the one for a single float, so formatting is decided in one place, and each returns *this to
// allow chaining.
class Out
{
public:
    Out& Bool(bool b) { return Add(b ? 1.0f : 0.0f); }
    Out& Add(float v)
    {
        char buffer[32];
        // Nine significant digits are enough to recover any float exactly, so the text loses
        // nothing. The longest outputs, such as -1.17549435e-38, fit easily in 32 characters.
        std::snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(v));
        if (!m_Text.empty())
            m_Text += ' ';
        m_Text += buffer;
        return *this;
    }
    Out& Add(const float* v, int n)
    {
        for (int i = 0; i < n; ++i)
            Add(v[i]);
        return *this;
    }
    Out& Add(const Vector3f& v) { return Add(v.GetPtr(), 3); }
    Out& Add(const Quaternionf& q) { return Add(q.GetPtr(), 4); }
    Out& Add(const Matrix4x4f& m) { return Add(m.m_Data, 16); }
    Out& Add(const Matrix3x3f& m) { return Add(m.m_Data, 9); }
    Out& Add(const AABB& b) { return Add(b.m_Center).Add(b.m_Extent); }
    const std::string& Text() const { return m_Text; }

private:
    std::string m_Text;
};

// Filled into outputs that a failing operation must leave untouched.
constexpr float kSentinel = 7.0f;

// Runs one operation, reading its arguments from a and appending its results to out. It returns
// false for an unknown name, or when the two quaternion products of qmul differ, and main then
// prints an error line and drops whatever out holds.
bool Run(const std::string& op, Args& a, Out& out)
{
    if (op == "mul4")
    {
        Matrix4x4f lhs = a.Mat4();
        const Matrix4x4f rhs = a.Mat4();
        out.Add(lhs.MultiplyInPlace(rhs));
    }
    else if (op == "mul4self")
    {
        // The matrix is both the destination and the right operand, so the product must not read
        // elements it has already overwritten.
        Matrix4x4f m = a.Mat4();
        out.Add(m.MultiplyInPlace(m));
    }
    else if (op == "mulaff")
    {
        const Matrix4x4f lhs = a.Mat4();
        const Matrix4x4f rhs = a.Mat4();
        Matrix4x4f result;
        MultiplyAffineMatrices(lhs, rhs, result);
        out.Add(result);
    }
    else if (op == "mul3")
    {
        Matrix3x3f lhs = a.Mat3();
        const Matrix3x3f rhs = a.Mat3();
        out.Add(lhs.MultiplyInPlace(rhs));
    }
    else if (op == "invfull" || op == "invfullself" || op == "invaff")
    {
        const Matrix4x4f in = a.Mat4();
        Matrix4x4f result;
        // With the result filled beforehand, a failed inversion that writes nothing prints sixteen
        // 7s, and any stray write stands out.
        for (float& v : result.m_Data)
            v = kSentinel;
        bool ok;
        if (op == "invfull")
            ok = Matrix4x4f::InvertFull(in, result);
        else if (op == "invaff")
            ok = Matrix4x4f::InvertAffine(in, result);
        else
        {
            // In the in-place case the input replaces the sentinels, so a failure that writes
            // nothing prints the input matrix.
            result = in;
            ok = Matrix4x4f::InvertFull(result, result);
        }
        // The result is printed even when ok is false, because what a failure leaves behind is
        // part of the check.
        out.Bool(ok).Add(result);
    }
    else if (op == "inv3" || op == "invT3")
    {
        Matrix3x3f m = a.Mat3();
        // Both forms work on m itself, so m holds the output whichever one ran.
        const bool ok = op == "inv3" ? m.Invert() : m.InvertTranspose();
        out.Bool(ok).Add(m);
    }
    else if (op == "tr" || op == "trinv")
    {
        const Vector3f t = a.Vec3();
        const Quaternionf q = a.Quat();
        Matrix4x4f m;
        if (op == "tr")
            m.SetTR(t, q);
        else
            m.SetTRInverse(t, q);
        out.Add(m);
    }
    else if (op == "trs")
    {
        const Vector3f t = a.Vec3();
        const Quaternionf q = a.Quat();
        const Vector3f s = a.Vec3();
        Matrix4x4f m;
        out.Add(m.SetTRS(t, q, s));
    }
    else if (op == "translate" || op == "scale")
    {
        Matrix4x4f m = a.Mat4();
        const Vector3f v = a.Vec3();
        out.Add(op == "translate" ? m.Translate(v) : m.Scale(v));
    }
    else if (op == "ortho")
    {
        // Six reads in one declaration are still evaluated left to right, so the input order is l,
        // r, b, t, n, f.
        const float l = a.Float(), r = a.Float(), b = a.Float(), t = a.Float(), n = a.Float(), f = a.Float();
        Matrix4x4f m;
        out.Add(m.SetOrtho(l, r, b, t, n, f));
    }
    else if (op == "persp")
    {
        const float fov = a.Float(), aspect = a.Float(), n = a.Float(), f = a.Float();
        Matrix4x4f m;
        out.Add(m.SetPerspective(fov, aspect, n, f));
    }
    else if (op == "perspcot")
    {
        const float c = a.Float(), n = a.Float(), f = a.Float();
        Matrix4x4f m;
        out.Add(m.SetPerspectiveCotan(c, n, f));
    }
    else if (op == "qmul")
    {
        const Quaternionf p = a.Quat();
        const Quaternionf q = a.Quat();
        // A copy is needed because *= changes its left side, and p is used again for the binary
        // product.
        Quaternionf inPlace = p;
        inPlace *= q;
        const Quaternionf product = p * q;
        // The in-place form must agree with the binary one exactly.
        if (inPlace != product)
            return false;
        out.Add(product);
    }
    else if (op == "qconj")
        out.Add(Conjugate(a.Quat()));
    else if (op == "qnormsafe")
        out.Add(Quaternionf::NormalizeSafe(a.Quat()));
    else if (op == "qlerp" || op == "slerp")
    {
        const Quaternionf p = a.Quat();
        const Quaternionf q = a.Quat();
        const float t = a.Float();
        out.Add(op == "qlerp" ? Quaternionf::Lerp(p, q, t) : Slerp(p, q, t));
    }
    else if (op == "q2m")
    {
        Matrix3x3f m;
        QuaternionToMatrix(a.Quat(), m);
        out.Add(m);
    }
    else if (op == "q2m4")
    {
        Matrix4x4f m;
        // Any element that the 4x4 overload does not write is printed as 7.
        for (float& v : m.m_Data)
            v = kSentinel;
        QuaternionToMatrix(a.Quat(), m);
        out.Add(m);
    }
    else if (op == "m2q")
    {
        Quaternionf q;
        MatrixToQuaternion(a.Mat3(), q);
        out.Add(q);
    }
    else if (op == "e2q")
        out.Add(EulerToQuaternion(a.Vec3()));
    else if (op == "q2e")
        out.Add(QuaternionToEuler(a.Quat()));
    else if (op == "m2e")
    {
        Vector3f e;
        const bool ok = MatrixToEuler(a.Mat3(), e);
        out.Bool(ok).Add(e);
    }
    else if (op == "fromto")
    {
        const Vector3f from = a.Vec3();
        const Vector3f to = a.Vec3();
        Matrix3x3f m;
        FromToRotation(from, to, m);
        out.Add(m);
    }
    else if (op == "fromtoqsafe")
    {
        const Vector3f from = a.Vec3();
        const Vector3f to = a.Vec3();
        out.Add(FromToQuaternionSafe(from, to));
    }
    else if (op == "lookm")
    {
        const Vector3f view = a.Vec3();
        const Vector3f up = a.Vec3();
        Matrix3x3f m;
        // If the call fails without writing, the output is a 0 followed by nine 7s.
        for (float& v : m.m_Data)
            v = kSentinel;
        const bool ok = LookRotationToMatrix(view, up, m);
        out.Bool(ok).Add(m);
    }
    else if (op == "lookq")
    {
        const Vector3f view = a.Vec3();
        const Vector3f up = a.Vec3();
        Quaternionf q(kSentinel, kSentinel, kSentinel, kSentinel);
        const bool ok = LookRotationToQuaternion(view, up, q);
        out.Bool(ok).Add(q);
    }
    else if (op == "orthonormalize")
    {
        // These are not const because OrthoNormalize changes both vectors in place.
        Vector3f p = a.Vec3();
        Vector3f q = a.Vec3();
        OrthoNormalize(p, q);
        out.Add(p).Add(q);
    }
    else if (op == "normrobust")
    {
        // An output argument: the call fills it in, and it is printed after the vector as the
        // fourth number.
        float invLength = kSentinel;
        const Vector3f v = NormalizeRobust(a.Vec3(), invLength);
        out.Add(v).Add(invLength);
    }
    else if (op == "frustumpoints")
    {
        const Matrix4x4f m = a.Mat4();
        Vector3f points[8];
        GetFrustumPoints(m, points);
        // Points are printed in array order, giving 8 * 3 = 24 numbers.
        for (const Vector3f& p : points)
            out.Add(p);
    }
    else if (op == "aabbplanes")
    {
        const AABB box = a.Box();
        // The count comes before the planes on the line, since it decides how many groups of four
        // follow.
        const int count = a.Int();
        const std::vector<Plane> planes = a.Planes(count);
        out.Bool(IntersectAABBPlanes(box, planes.data(), count));
    }
    else if (op == "sphereplanes")
    {
        const Vector3f c = a.Vec3();
        const float r = a.Float();
        const int count = a.Int();
        const std::vector<Plane> planes = a.Planes(count);
        out.Bool(IntersectSpherePlanes(c, r, planes.data(), count));
    }
    else if (op == "transformaabb")
    {
        const AABB box = a.Box();
        // The box is already read by now, so the matrix takes the 16 numbers after the box's six.
        out.Add(TransformAABB(box, a.Mat4()));
    }
    else if (op == "aabbposrot" || op == "invaabbposrot")
    {
        const AABB box = a.Box();
        const Vector3f p = a.Vec3();
        const Quaternionf q = a.Quat();
        // Both directions take the same arguments, so a case can be turned round by changing just
        // its name.
        out.Add(op == "aabbposrot" ? TransformAABBByPositionRotation(box, p, q)
                                   : InverseTransformAABBByPositionRotation(box, p, q));
    }
    else
        return false;
    return true;
}
}

// Handles one line at a time until the input ends. Args and Out are created anew for each line, so
// no numbers or text carry over from one case to the next.
int main()
{
    std::string line;
    int lineNumber = 0;
    while (std::getline(std::cin, line))
    {
        // Counted before the blank-line check, so the number in an error message matches the line
        // of the input.
        ++lineNumber;
        std::istringstream stream(line);
        std::string op;
        // A blank line produces no output at all, not even an empty line.
        if (!(stream >> op))
            continue;
        std::vector<float> values;
        std::string token;
        // Numbers are read as words and converted by strtof, which accepts inf and nan; extracting
        // floats from the stream directly would stop at such words. A word that is not a number
        // becomes 0.
        while (stream >> token)
            values.push_back(std::strtof(token.c_str(), nullptr));

        Args args(std::move(values));
        Out out;
        if (!Run(op, args, out))
        {
            // The error goes to standard output in place of the result, so later results still
            // line up with their cases.
            std::cout << "error line " << lineNumber << ": " << op << '\n';
            continue;
        }
        std::cout << out.Text() << '\n';
    }
    // The exit code is 0 even after error lines, so failures have to be found in the output.
    return 0;
}
