/*
 * Runs the NEON and VFP matrix products, and the NEON copy, transpose and with-base kernels,
 * against references computed in double precision. The product kernels sit in a table, so most
 * tests loop over it with the same checks. Results are compared within a tolerance against the
 * reference, but bit for bit when the same kernel ran twice or when data must pass through
 * unchanged. Sentinel matrices after the last expected output show writes past the count. The
 * final test hands its inputs to a numpy script through temporary files and reads back the
 * expected products.
 */
#include "Runtime/Math/MatrixKernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using MultiplyFunc = void (*)(const Matrix4x4f*, const Matrix4x4f*, Matrix4x4f*);
using MultiplyArrayFunc = void (*)(const Matrix4x4f*, const Matrix4x4f*, Matrix4x4f*, int);

// Each test seeds its own generator with a constant, so the matrices repeat from run to run. Later
// calls on one generator give new values, so the table members are usually tried on different
// matrices.
Matrix4x4f RandomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    Matrix4x4f m;
    for (float& e : m.m_Data)
        e = value(rng);
    return m;
}

// Textbook product in double precision: (a*b)(r, c) = sum over k of a(r, k) * b(k, c), with
// element (r, c) at r + 4c.
std::array<double, 16> ReferenceProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // The braces zero the array, which the += below relies on.
    std::array<double, 16> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out[r + 4 * c] += double(a.m_Data[r + 4 * k]) * double(b.m_Data[k + 4 * c]);
    return out;
}

// Takes double inputs so that a product of three matrices can be chained without rounding the
// middle result to float.
std::array<double, 16> ReferenceProduct(const std::array<double, 16>& a, const std::array<double, 16>& b)
{
    std::array<double, 16> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out[r + 4 * c] += a[r + 4 * k] * b[k + 4 * c];
    return out;
}

std::array<double, 16> Widen(const Matrix4x4f& m)
{
    std::array<double, 16> out;
    for (int i = 0; i < 16; ++i)
        out[i] = m.m_Data[i];
    return out;
}

// The default tolerance suits products of two random matrices: an element is a sum of four terms
// of at most 4 * 4, so up to 64, where neighbouring floats lie about 4e-6 apart.
void ExpectNear(const Matrix4x4f& actual, const std::array<double, 16>& expected, double tolerance = 1e-4)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m_Data[i], expected[i], tolerance) << "element " << i;
}

// Stricter than comparing floats, since 0.0 and -0.0 count as different here.
void ExpectSameBits(const Matrix4x4f& actual, const Matrix4x4f& expected)
{
    EXPECT_EQ(0, std::memcmp(actual.m_Data, expected.m_Data, sizeof(actual.m_Data)));
}

Matrix4x4f Filled(float value)
{
    Matrix4x4f m;
    for (float& e : m.m_Data)
        e = value;
    return m;
}

// One row per implementation, pairing its single product with its array product so that both run
// under the same name in failure messages.
struct ProductMember
{
    const char* name;
    MultiplyFunc multiply;
    MultiplyArrayFunc multiplyArray;
};

const ProductMember kProductMembers[] = {
    {"NEON", MultiplyMatrices4x4_NEON, MultiplyMatrixArray4x4_NEON},
    {"VFP", MultiplyMatrices4x4_VFP, MultiplyMatrixArray4x4_VFP},
};

// A matrix at a 4-byte but not 16-byte aligned address: the kernels need float alignment only.
struct alignas(16) MisalignedMatrix
{
    // Four bytes of padding push the matrix off the 16-byte boundary that alignas gives the
    // struct.
    float pad;
    Matrix4x4f m;
};
} // namespace

TEST(MatrixKernels, ProductMatchesReferenceForBothMembers)
{
    std::mt19937 rng(7);
    for (const ProductMember& member : kProductMembers)
    {
        SCOPED_TRACE(member.name);
        for (int trial = 0; trial < 50; ++trial)
        {
            const Matrix4x4f a = RandomMatrix(rng), b = RandomMatrix(rng);
            Matrix4x4f out;
            member.multiply(&a, &b, &out);
            ExpectNear(out, ReferenceProduct(a, b));
        }
    }
}

TEST(MatrixKernels, ProductAppliesRhsFirst)
{
    // lhs translates by (1, 2, 3), rhs scales by 2: lhs * rhs maps (1, 1, 1) to (3, 4, 5).
    Matrix4x4f translate = Matrix4x4f::identity, scale = Matrix4x4f::identity;
    translate.m_Data[12] = 1.0f;
    translate.m_Data[13] = 2.0f;
    translate.m_Data[14] = 3.0f;
    scale.m_Data[0] = scale.m_Data[5] = scale.m_Data[10] = 2.0f;
    for (const ProductMember& member : kProductMembers)
    {
        SCOPED_TRACE(member.name);
        Matrix4x4f out;
        member.multiply(&translate, &scale, &out);
        // The scale acts first: (1, 1, 1) becomes (2, 2, 2) and then (3, 4, 5). With the operands
        // swapped the result would be (4, 6, 8).
        const Vector3f p = out.MultiplyPoint3(Vector3f(1.0f, 1.0f, 1.0f));
        EXPECT_EQ(Vector3f(3.0f, 4.0f, 5.0f), p);
    }
}

TEST(MatrixKernels, IdentityTimesRhsIsRhsExactly)
{
    std::mt19937 rng(11);
    const Matrix4x4f rhs = RandomMatrix(rng);
    for (const ProductMember& member : kProductMembers)
    {
        SCOPED_TRACE(member.name);
        Matrix4x4f out;
        // Multiplying by 1 and adding zero products is exact for finite values, so even the last
        // bit must survive.
        member.multiply(&Matrix4x4f::identity, &rhs, &out);
        ExpectSameBits(out, rhs);
    }
}

TEST(MatrixKernels, OutMayBeLhs)
{
    std::mt19937 rng(13);
    for (const ProductMember& member : kProductMembers)
    {
        SCOPED_TRACE(member.name);
        const Matrix4x4f a = RandomMatrix(rng), b = RandomMatrix(rng);
        // inPlace starts as a copy of the left operand and then serves as both operand and output.
        // The separate result from the same kernel gives the bits to match.
        Matrix4x4f separate, inPlace = a;
        member.multiply(&a, &b, &separate);
        member.multiply(&inPlace, &b, &inPlace);
        ExpectSameBits(inPlace, separate);
    }
}

// Callers never pass out == rhs, but both inputs are read before anything is written, so such a
// call still produces the product instead of a half-overwritten matrix.
TEST(MatrixKernels, OutEqualToRhsDoesNotCorruptTheProduct)
{
    std::mt19937 rng(17);
    for (const ProductMember& member : kProductMembers)
    {
        SCOPED_TRACE(member.name);
        const Matrix4x4f a = RandomMatrix(rng), b = RandomMatrix(rng);
        // Here the copy is of the right operand, whose columns are each needed to form a column of
        // the result.
        Matrix4x4f separate, inPlace = b;
        member.multiply(&a, &b, &separate);
        member.multiply(&a, &inPlace, &inPlace);
        ExpectSameBits(inPlace, separate);
    }
}

TEST(MatrixKernels, ProductAtMisalignedAddresses)
{
    std::mt19937 rng(19);
    for (const ProductMember& member : kProductMembers)
    {
        SCOPED_TRACE(member.name);
        MisalignedMatrix a, b, out;
        a.m = RandomMatrix(rng);
        b.m = RandomMatrix(rng);
        // Guards the setup: if the struct's layout ever changed so that m became 16-byte aligned,
        // the test would no longer exercise what it is for.
        ASSERT_NE(0u, reinterpret_cast<uintptr_t>(&a.m) % 16);
        member.multiply(&a.m, &b.m, &out.m);
        ExpectNear(out.m, ReferenceProduct(a.m, b.m));
    }
}

// Array products: count rows of {count, pairs expected written}. Non-positive counts write
// nothing; the slots after the written ones stay as they were.
TEST(MatrixKernels, ArrayProductWritesExactlyCountMatrices)
{
    struct Row
    {
        int count;
        int written;
    };
    const Row rows[] = {{0, 0}, {-3, 0}, {1, 1}, {3, 3}, {5, 5}};
    // One slot more than the largest count, so every row leaves at least one sentinel to check.
    constexpr int kSlots = 6;
    std::mt19937 rng(23);
    std::vector<Matrix4x4f> a(kSlots), b(kSlots);
    for (int i = 0; i < kSlots; ++i)
    {
        a[i] = RandomMatrix(rng);
        b[i] = RandomMatrix(rng);
    }
    // A product element cannot exceed 64 in magnitude, so -77 cannot be mistaken for a result.
    const Matrix4x4f sentinel = Filled(-77.0f);
    for (const ProductMember& member : kProductMembers)
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(member.name) + " count " + std::to_string(row.count));
            // Fresh output for each row, so matrices written for an earlier count cannot hide a
            // missing write.
            std::vector<Matrix4x4f> out(kSlots, sentinel);
            member.multiplyArray(a.data(), b.data(), out.data(), row.count);
            for (int i = 0; i < kSlots; ++i)
            {
                if (i < row.written)
                    ExpectNear(out[i], ReferenceProduct(a[i], b[i]));
                else
                    ExpectSameBits(out[i], sentinel);
            }
        }
    }
}

TEST(MatrixKernels, ArrayProductWithBase)
{
    struct Row
    {
        int count;
        int written;
    };
    const Row rows[] = {{0, 0}, {-1, 0}, {1, 1}, {4, 4}};
    // The largest count is 4, which again leaves a sentinel slot at the end.
    constexpr int kSlots = 5;
    std::mt19937 rng(29);
    const Matrix4x4f base = RandomMatrix(rng);
    std::vector<Matrix4x4f> a(kSlots), b(kSlots);
    for (int i = 0; i < kSlots; ++i)
    {
        a[i] = RandomMatrix(rng);
        b[i] = RandomMatrix(rng);
    }
    const Matrix4x4f sentinel = Filled(-77.0f);
    for (const Row& row : rows)
    {
        SCOPED_TRACE("count " + std::to_string(row.count));
        std::vector<Matrix4x4f> out(kSlots, sentinel);
        MultiplyMatrixArrayWithBase4x4_NEON(&base, a.data(), b.data(), out.data(), row.count);
        for (int i = 0; i < kSlots; ++i)
        {
            // The expected value is base * (a * b). A third factor lets elements reach 4 * 4 * 64
            // = 1024, where floats lie farther apart, hence a tolerance ten times the default.
            if (i < row.written)
                ExpectNear(out[i], ReferenceProduct(Widen(base), ReferenceProduct(a[i], b[i])), 1e-3);
            else
                ExpectSameBits(out[i], sentinel);
        }
    }
}

TEST(MatrixKernels, CopyAndTranspose)
{
    std::mt19937 rng(31);
    const Matrix4x4f src = RandomMatrix(rng);

    MisalignedMatrix copy;
    // The destination is only 4-byte aligned, so the copy must not need 16-byte aligned stores.
    CopyMatrix_NEON(&src, &copy.m);
    ExpectSameBits(copy.m, src);

    Matrix4x4f transposed;
    TransposeMatrix4x4_NEON(&src, &transposed);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(src.Get(c, r), transposed.Get(r, c));

    Matrix4x4f inPlace = src;
    // In place, an element such as (0, 1) has to be read before (1, 0) is stored over it. A kernel
    // that wrote too early would duplicate one half of the matrix.
    TransposeMatrix4x4_NEON(&inPlace, &inPlace);
    ExpectSameBits(inPlace, transposed);
}

TEST(MatrixKernels, GeneralProductGoesThroughTheVectorMember)
{
    std::mt19937 rng(37);
    const Matrix4x4f a = RandomMatrix(rng), b = RandomMatrix(rng);
    Matrix4x4f viaGeneral, viaMember;
    // Matching the NEON kernel's bits is stricter than matching the reference within a tolerance,
    // where another implementation could round differently and still pass.
    MultiplyMatrices4x4(&a, &b, &viaGeneral);
    MultiplyMatrices4x4_NEON(&a, &b, &viaMember);
    ExpectSameBits(viaGeneral, viaMember);
}

// numpy as an outside oracle for a batch of array products.
TEST(MatrixKernels, ArrayProductAgreesWithNumpy)
{
    constexpr int kCount = 9;
    std::mt19937 rng(41);
    std::vector<Matrix4x4f> a(kCount), b(kCount), out(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        a[i] = RandomMatrix(rng);
        b[i] = RandomMatrix(rng);
    }
    MultiplyMatrixArray4x4_NEON(a.data(), b.data(), out.data(), kCount);

    // Per-process names: the optimised and the sanitizer builds may run this at the same time.
    const std::string dir = testing::TempDir() + "/zentro_matrix_kernels_" + std::to_string(getpid());
    const std::string inPath = dir + "_in.bin";
    const std::string outPath = dir + "_out.bin";
    // The file holds all of a and then all of b as raw floats: 2 * 9 * 16 = 288 values, which the
    // script reshapes to (2, 9, 4, 4).
    FILE* f = std::fopen(inPath.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(size_t(kCount), std::fwrite(a.data(), sizeof(Matrix4x4f), kCount, f));
    ASSERT_EQ(size_t(kCount), std::fwrite(b.data(), sizeof(Matrix4x4f), kCount, f));
    // Closing flushes the buffered data. The script runs as another process and would otherwise
    // see a short file.
    std::fclose(f);

    // Column-major storage: each 16-float record is the transpose of a row-major numpy matrix.
    const std::string script =
        "import numpy as np, sys\n"
        "m = np.fromfile(sys.argv[1], dtype='<f4').astype(np.float64).reshape(2, -1, 4, 4)\n"
        "a = m[0].transpose(0, 2, 1)\n"
        "b = m[1].transpose(0, 2, 1)\n"
        "(a @ b).transpose(0, 2, 1).astype('<f8').tofile(sys.argv[2])\n";
    const std::string scriptPath = dir + ".py";
    f = std::fopen(scriptPath.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const std::string command = "/usr/bin/python3 " + scriptPath + " " + inPath + " " + outPath;
    // A nonzero status, for instance when python3 or numpy is absent, fails the test here instead
    // of skipping it.
    ASSERT_EQ(0, std::system(command.c_str())) << "the numpy oracle could not run: " << command;

    // The script writes 9 * 16 = 144 doubles, transposed back to column-major order, so they line
    // up with m_Data without reordering.
    std::vector<double> expected(16 * kCount);
    f = std::fopen(outPath.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(expected.size(), std::fread(expected.data(), sizeof(double), expected.size(), f));
    std::fclose(f);
    for (int i = 0; i < kCount; ++i)
    {
        SCOPED_TRACE("pair " + std::to_string(i));
        std::array<double, 16> e;
        // Record i occupies doubles 16i to 16i + 15.
        std::copy(expected.begin() + 16 * i, expected.begin() + 16 * (i + 1), e.begin());
        ExpectNear(out[i], e);
    }
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
    std::remove(scriptPath.c_str());
}
