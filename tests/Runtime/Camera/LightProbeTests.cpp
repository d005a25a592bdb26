// Light-probe interpolation on a probe set built in code: one tetrahedron closed by four outer
// cells whose hull normals all point one way (so each cell's height equation is linear, written
// in its quadratic form). Weights are checked against barycentric coordinates from numpy.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Runtime/Camera/LightProbes.h"

namespace
{
Vector3f Minus(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}

// The tetrahedron (0, 0, 0), (2, 0, 0), (0, 2, 0), (0, 0, 2); each probe's 27 coefficients are
// its index + 1 times (1, 2, ... 27) / 27, so blends tell the weights apart.
struct ProbeFixture
{
    LightProbeSet set;
    Vector3f up{0.3f, 0.4f, 1.0f};

    ProbeFixture()
    {
        set.positions = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 2)};
        set.hullNormals.assign(4, up);
        for (int probe = 0; probe < 4; ++probe)
            for (int i = 0; i < 27; ++i)
                set.coefficients.push_back(static_cast<float>(probe + 1) * static_cast<float>(i + 1) / 27.0f);
        // Cell 0, the tetrahedron: (w0, w1, w2) = M (p - Q3) with M the inverse of the edges to Q3.
        LightProbeCell tet{};
        const Vector3f q3 = set.positions[3];
        const Vector3f e[3] = {Minus(set.positions[0], q3), Minus(set.positions[1], q3), Minus(set.positions[2], q3)};
        const float det = e[0].x * (e[1].y * e[2].z - e[2].y * e[1].z) - e[1].x * (e[0].y * e[2].z - e[2].y * e[0].z) +
                          e[2].x * (e[0].y * e[1].z - e[1].y * e[0].z);
        // Rows of the inverse are the cross products of the other two columns over the determinant.
        auto cross = [](const Vector3f& a, const Vector3f& b) {
            return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        };
        const Vector3f rows[3] = {cross(e[1], e[2]), cross(e[2], e[0]), cross(e[0], e[1])};
        for (int r = 0; r < 3; ++r)
        {
            tet.matrix[r + 0] = rows[r].x / det;
            tet.matrix[r + 3] = rows[r].y / det;
            tet.matrix[r + 6] = rows[r].z / det;
        }
        for (int k = 0; k < 4; ++k)
        {
            tet.indices[k] = k;
            tet.neighbours[k] = k + 1; // across the face opposite vertex k: outer cell k + 1
        }
        set.cells.push_back(tet);
        // Outer cells 1-4 over the faces opposite vertices 0-3, wound so that the position side
        // test puts the tetrahedron on the inner side.
        const int faces[4][3] = {{1, 3, 2}, {0, 2, 3}, {0, 3, 1}, {0, 1, 2}};
        for (int f = 0; f < 4; ++f)
        {
            LightProbeCell outer{};
            for (int k = 0; k < 3; ++k)
                outer.indices[k] = faces[f][k];
            outer.indices[3] = -2; // quadratic
            const Vector3f a = set.positions[static_cast<size_t>(faces[f][0])];
            const Vector3f m = cross(Minus(set.positions[static_cast<size_t>(faces[f][1])], a),
                                     Minus(set.positions[static_cast<size_t>(faces[f][2])], a));
            // (p - Q0 - t n) . m = 0: b t + c = 0 with b = n . m and c = m . Q0 - m . p.
            outer.matrix[3 * 3 + 1] = up.x * m.x + up.y * m.y + up.z * m.z;
            outer.matrix[0 * 3 + 2] = -m.x;
            outer.matrix[1 * 3 + 2] = -m.y;
            outer.matrix[2 * 3 + 2] = -m.z;
            outer.matrix[3 * 3 + 2] = m.x * a.x + m.y * a.y + m.z * a.z;
            outer.neighbours[0] = outer.neighbours[1] = outer.neighbours[2] = 0;
            outer.neighbours[3] = 0;
            set.cells.push_back(outer);
        }
    }
};

std::vector<std::array<float, 4>> Oracle(const std::string& input)
{
    const std::string path = ::testing::TempDir() + "light_probe_oracle_input_" + std::to_string(getpid()) + ".txt";
    std::ofstream(path) << input;
    FILE* pipe = popen((std::string("/usr/bin/python3 ") + ZENTRO_LIGHT_PROBE_ORACLE + " " + path + " 2>&1").c_str(), "r");
    std::string output;
    char buffer[1024];
    while (pipe != nullptr && std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    EXPECT_EQ(0, pipe != nullptr ? pclose(pipe) : -1) << output;
    std::vector<std::array<float, 4>> weights;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream values(line);
        std::array<float, 4> w{0, 0, 0, 0};
        for (float& x : w)
            values >> x;
        weights.push_back(w);
    }
    return weights;
}

void ExpectBlend(const LightProbeSet& set, const float out[27], const float weights[4], int corners,
                 const LightProbeCell& cell)
{
    for (int i = 0; i < 27; ++i)
    {
        float expected = 0.0f;
        for (int k = 0; k < corners; ++k)
            expected += weights[k] * set.coefficients[static_cast<size_t>(cell.indices[k]) * 27 + i];
        EXPECT_NEAR(expected, out[i], 1e-4f) << "coefficient " << i;
    }
}

TEST(LightProbes, AProbePositionReturnsItsOwnCoefficients)
{
    ProbeFixture fixture;
    for (int probe = 0; probe < 4; ++probe)
    {
        float out[27];
        int32_t cache = -1;
        GetInterpolatedLightProbe(fixture.set, fixture.set.positions[static_cast<size_t>(probe)], &cache, out);
        for (int i = 0; i < 27; ++i)
            EXPECT_NEAR(fixture.set.coefficients[static_cast<size_t>(probe) * 27 + i], out[i], 1e-5f);
        EXPECT_EQ(0, cache);
    }
}

TEST(LightProbes, InsideTheTetrahedronAndOutsideTheHullWeightsMatchBarycentricCoordinates)
{
    ProbeFixture fixture;
    const LightProbeSet& set = fixture.set;
    const std::vector<Vector3f> inside = {Vector3f(0.3f, 0.4f, 0.5f), Vector3f(1.0f, 0.2f, 0.1f),
                                          Vector3f(0.05f, 0.05f, 1.8f)};
    // Above the slanted face (opposite vertex 0) and below the floor face z = 0.
    const std::vector<Vector3f> outside = {Vector3f(1.5f, 1.0f, 1.5f), Vector3f(0.6f, 0.5f, -1.0f)};
    std::ostringstream input;
    for (const Vector3f& p : inside)
    {
        input << "tet " << p.x << " " << p.y << " " << p.z;
        for (const Vector3f& q : set.positions)
            input << " " << q.x << " " << q.y << " " << q.z;
        input << "\n";
    }
    std::vector<int> outerCells;
    for (const Vector3f& p : outside)
    {
        int32_t cache = -1;
        float out[27];
        GetInterpolatedLightProbe(set, p, &cache, out);
        ASSERT_TRUE(cache >= 1 && cache <= 4) << "a position outside the hull ends in an outer cell";
        outerCells.push_back(cache);
        input << "outer " << p.x << " " << p.y << " " << p.z << " " << fixture.up.x << " " << fixture.up.y << " "
              << fixture.up.z;
        for (int k = 0; k < 3; ++k)
        {
            const Vector3f& q = set.positions[static_cast<size_t>(set.cells[static_cast<size_t>(cache)].indices[k])];
            input << " " << q.x << " " << q.y << " " << q.z;
        }
        input << "\n";
    }
    const std::vector<std::array<float, 4>> expected = Oracle(input.str());
    ASSERT_EQ(inside.size() + outside.size(), expected.size());
    for (size_t i = 0; i < inside.size(); ++i)
    {
        float weights[4];
        GetLightProbeCellWeights(set, 0, inside[i], weights);
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_GE(weights[k], 0.0f);
            EXPECT_NEAR(expected[i][k], weights[k], 1e-5f) << "inside " << i << " weight " << k;
            sum += weights[k];
        }
        EXPECT_NEAR(1.0f, sum, 1e-6f);
        float out[27];
        int32_t cache = -1;
        GetInterpolatedLightProbe(set, inside[i], &cache, out);
        EXPECT_EQ(0, cache);
        ExpectBlend(set, out, weights, 4, set.cells[0]);
    }
    for (size_t i = 0; i < outside.size(); ++i)
    {
        const int cell = outerCells[i];
        float weights[4];
        GetLightProbeCellWeights(set, cell, outside[i], weights);
        EXPECT_EQ(0.0f, weights[3]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(expected[inside.size() + i][k], weights[k], 1e-4f) << "outside " << i << " weight " << k;
        EXPECT_NEAR(1.0f, weights[0] + weights[1] + weights[2], 1e-5f);
        float out[27];
        int32_t cache = -1;
        GetInterpolatedLightProbe(set, outside[i], &cache, out);
        ExpectBlend(set, out, weights, 3, set.cells[static_cast<size_t>(cell)]);
    }
}

TEST(LightProbes, AStaleCacheStartsFromCellZeroAndAnEmptySetGivesZeros)
{
    ProbeFixture fixture;
    float out[27];
    for (int32_t stale : {-5, 99})
    {
        int32_t cache = stale;
        GetInterpolatedLightProbe(fixture.set, Vector3f(0.3f, 0.4f, 0.5f), &cache, out);
        EXPECT_EQ(0, cache) << stale;
    }
    // A cache that names an outer cell walks back inside.
    int32_t cache = 2;
    GetInterpolatedLightProbe(fixture.set, Vector3f(0.3f, 0.4f, 0.5f), &cache, out);
    EXPECT_EQ(0, cache);
    LightProbeSet empty;
    cache = 7;
    out[3] = 5.0f;
    GetInterpolatedLightProbe(empty, Vector3f(1, 2, 3), &cache, out);
    EXPECT_EQ(0.0f, out[3]);
    EXPECT_EQ(7, cache);
}
}
