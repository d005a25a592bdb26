// Camera helpers: viewport rounding, projecting and un-projecting through perspective and
// orthographic cameras, and frustum planes against numpy's extraction of the same matrix.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Math/Quaternionf.h"

namespace
{
// A camera at position looking down -z of its own frame (its forward is the negated third axis).
Matrix4x4f CameraToWorldAt(const Vector3f& position)
{
    Matrix4x4f m;
    // Only a translation is set, so the axes stay those of the world and forward is world -z.
    m.SetTranslate(position);
    return m;
}

// The result is projection * inverse(cameraToWorld), so a world point goes to the camera's space
// first and to clip space second. cameraToWorld has to be invertible, since the result of
// InvertFull is not looked at here.
Matrix4x4f WorldToClip(const Matrix4x4f& projection, const Matrix4x4f& cameraToWorld)
{
    Matrix4x4f view;
    Matrix4x4f::InvertFull(cameraToWorld, view);
    Matrix4x4f result = projection;
    result.MultiplyInPlace(view);
    return result;
}

// Runs the program through the shell and returns what it printed, or an empty string when the pipe
// cannot be opened.
std::string RunPython(const std::string& program)
{
    // The shell takes the program between single quotes, which keeps its newlines and double
    // quotes intact. The program itself must therefore contain no single quote.
    const std::string command = "/usr/bin/python3 -c '" + program + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile in a
    // function that returns a string.
    EXPECT_EQ(pclose(pipe), 0) << "python3 with numpy must run: " << output;
    return output;
}
}

TEST(CameraUtil, RectfToRectIntRoundsTheOriginAndTruncatesTheSize)
{
    // The rows expect halves to go up, not away from zero or to even: -0.5 gives 0, 2.5 gives 3
    // and 3.5 gives 4. Sizes round the same way, 99.6 to 100 and 0.5 to 1, and negative sizes
    // become 0.
    const struct
    {
        Rectf rect;
        RectInt expected;
    } rows[] = {
        {{-0.5f, 10.5f, 99.4f, 99.6f}, {0, 11, 99, 100}},
        {{-1.6f, 0, 0, 0}, {-2, 0, 0, 0}},
        {{0.49f, -0.51f, 10, 20}, {0, -1, 10, 20}},
        {{0, 0, -0.4f, -3}, {0, 0, 0, 0}},
        {{2.5f, 3.5f, 0.5f, 1.49f}, {3, 4, 1, 1}},
    };
    for (const auto& row : rows)
    {
        const RectInt got = RectfToRectInt(row.rect);
        EXPECT_EQ(got, row.expected) << row.rect.x << " " << row.rect.y << " " << row.rect.width << " "
                                     << row.rect.height << " gave " << got.x << " " << got.y << " " << got.width
                                     << " " << got.height;
    }
}

TEST(CameraUtil, ProjectAndUnProjectThroughPerspectiveAndOrthographicCameras)
{
    const Matrix4x4f cameraToWorld = CameraToWorldAt(Vector3f(1, 2, 3));
    const RectInt viewport{10, 20, 200, 100};
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
    Matrix4x4f ortho;
    // An 8 by 4 box has the 2:1 shape of the viewport, as does the perspective aspect of 2.
    ortho.SetOrtho(-4, 4, -2, 2, 0.3f, 1000.0f);
    for (const Matrix4x4f* projection : {&perspective, &ortho})
    {
        SCOPED_TRACE(projection == &perspective ? "perspective" : "orthographic");
        const Matrix4x4f worldToClip = WorldToClip(*projection, cameraToWorld);
        Matrix4x4f clipToWorld;
        ASSERT_TRUE(Matrix4x4f::InvertFull(worldToClip, clipToWorld));

        // The viewport's centre at distance 5 lies 5 units along the forward direction.
        Vector3f world;
        // The centre includes the viewport's own offset: 10 + 200 / 2 = 110 and 20 + 100 / 2 = 70.
        // The camera stands at z = 3 and looks down -z, so the expected z is 3 - 5 = -2.
        ASSERT_TRUE(CameraUnProject(Vector3f(110, 70, 5), cameraToWorld, clipToWorld, viewport, world));
        EXPECT_NEAR(world.x, 1.0f, 1e-4f);
        EXPECT_NEAR(world.y, 2.0f, 1e-4f);
        EXPECT_NEAR(world.z, -2.0f, 1e-4f);

        // Projecting a point and un-projecting its screen point gives it back.
        const Vector3f point(1.7f, 1.6f, -10.0f);
        Vector3f screen;
        ASSERT_TRUE(CameraProject(point, cameraToWorld, worldToClip, viewport, screen));
        // The screen z is the distance along forward in world units, 3 - (-10) = 13, and not a
        // clip depth. That is why one value holds for both projections.
        EXPECT_NEAR(screen.z, 13.0f, 1e-4f);
        ASSERT_TRUE(CameraUnProject(screen, cameraToWorld, clipToWorld, viewport, world));
        EXPECT_NEAR(world.x, point.x, 1e-3f);
        EXPECT_NEAR(world.y, point.y, 1e-3f);
        EXPECT_NEAR(world.z, point.z, 1e-3f);
    }

    // A point on the camera plane of a perspective camera (w = 0).
    Vector3f screen(9, 9, 9);
    EXPECT_FALSE(CameraProject(Vector3f(5, 7, 3), cameraToWorld, WorldToClip(perspective, cameraToWorld), viewport, screen));
    EXPECT_EQ(screen, Vector3f(0, 0, 0));
}

TEST(CameraUtil, FrustumPlanesMatchNumpysExtraction)
{
    Matrix4x4f projection;
    projection.SetPerspective(50.0f, 1.5f, 0.5f, 80.0f);
    Matrix4x4f cameraToWorld;
    // The sum of squares is 0.95, so the components need dividing by about 0.975 to form a unit
    // quaternion. The rotation then keeps its axes at length 1, which the distances along forward
    // further down rely on.
    const float length = std::sqrt(0.1f * 0.1f + 0.3f * 0.3f + 0.2f * 0.2f + 0.9f * 0.9f);
    cameraToWorld.SetTRS(Vector3f(3, -1, 7), Quaternionf(0.1f / length, 0.3f / length, -0.2f / length, 0.9f / length),
                         Vector3f(1, 1, 1));
    const Matrix4x4f worldToClip = WorldToClip(projection, cameraToWorld);
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);

    std::ostringstream program;
    // Nine significant digits are enough to carry a float through text without loss.
    program.precision(9);
    program << "import numpy as np\nm = np.array([";
    for (int i = 0; i < 16; ++i)
        program << worldToClip.m_Data[i] << ",";
    // m_Data runs column by column, so the reshaped array is transposed to get the rows back. Each
    // plane is the w row plus or minus the x, y or z row, and dividing by the length of the normal
    // makes d a distance in world units.
    program << "]).reshape(4, 4).T\n"
               "r = m\n"
               "for a, s in ((0, 1), (0, -1), (1, 1), (1, -1), (2, 1), (2, -1)):\n"
               "    p = r[3] + s * r[a]\n"
               "    p = p / np.linalg.norm(p[:3])\n"
               "    print(\" \".join(\"%.7f\" % v for v in p))\n";
    std::istringstream lines(RunPython(program.str()));
    for (int i = 0; i < 6; ++i)
    {
        float expected[4] = {};
        // Stops at the first missing number, as when python printed nothing, instead of comparing
        // against zeros.
        ASSERT_TRUE(lines >> expected[0] >> expected[1] >> expected[2] >> expected[3]) << "plane " << i;
        EXPECT_NEAR(planes[i].normal.x, expected[0], 1e-5f) << "plane " << i;
        EXPECT_NEAR(planes[i].normal.y, expected[1], 1e-5f) << "plane " << i;
        EXPECT_NEAR(planes[i].normal.z, expected[2], 1e-5f) << "plane " << i;
        // The tolerance is wider because d is not bounded by 1 as the normal is: it is around 80
        // for the far plane.
        EXPECT_NEAR(planes[i].d, expected[3], 1e-4f) << "plane " << i;
    }
    // The camera's own forward point lies inside all six; a point behind it outside the near plane.
    const Vector3f forward(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
    // Ten units ahead falls between the near distance 0.5 and the far distance 80.
    const Vector3f inside = cameraToWorld.GetPosition() + forward * 10.0f;
    for (const Plane& plane : planes)
        EXPECT_GT(plane.GetDistanceToPoint(inside), 0.0f);
    // Index 4 is the near plane, the w row plus the z row. One unit behind the camera is 1.5 units
    // on its outer side.
    EXPECT_LT(planes[4].GetDistanceToPoint(cameraToWorld.GetPosition() - forward), 0.0f);
}
