// World and local conversions of transform chains, checked against the double-precision model of
// TransformOracle.h; scale kinds and transform types.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/MatrixKernels.h"
#include "Runtime/Math/Rotation.h"
#include "TransformOracle.h"
#include "TransformTestSupport.h"

namespace
{
using oracle::Local;

// The axis may have any length except zero, because AxisAngle divides by it, and the angle is in
// radians. The quaternion is worked out in double and only then rounded, so it has unit length to
// float precision. Example: axis (0, 0, 1) with kPI / 2 gives about (0, 0, 0.7071, 0.7071).
Quaternionf UnitQuaternion(double x, double y, double z, double angle)
{
    const oracle::Quat q = oracle::AxisAngle({x, y, z}, angle);
    return Quaternionf(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                       static_cast<float>(q.w));
}

// Random levels: positions in [-3, 3], any rotation, per-axis scales in [low, high].
std::vector<Local> RandomChain(int depth, float low, float high, unsigned seed)
{
    // A fixed seed gives the same chain on each run with the same standard library, so a failing
    // case can be repeated.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> position(-3.0f, 3.0f), axis(-1.0f, 1.0f), angle(-3.0f, 3.0f),
        scale(low, high);
    std::vector<Local> chain(static_cast<size_t>(depth));
    for (Local& local : chain)
    {
        // The order in which the three draws are evaluated is up to the compiler. That does no
        // harm, since the model reads its expectations from the stored chain and not from the
        // generator.
        local.position = Vector3f(position(rng), position(rng), position(rng));
        // The 0.01 moves a draw of (0, 0, 0) off the zero axis, which has no direction to
        // normalize. NormalizeSafe then takes out the rounding left by the conversion to float.
        local.rotation = Quaternionf::NormalizeSafe(UnitQuaternion(axis(rng), axis(rng), axis(rng) + 0.01, angle(rng)));
        local.scale = Vector3f(scale(rng), scale(rng), scale(rng));
    }
    return chain;
}

// Fixture that pairs engine transforms with the model. Build makes the transforms for a list of
// Local levels, and ExpectWorldValues compares one of them with the same list, so a test that
// changes a transform must change its chain entry too.
class TransformMath : public TransformFixture
{
protected:
    // The chain as transforms, root first; each keeps its local values under its father.
    std::vector<Transform*> Build(const std::vector<Local>& chain)
    {
        std::vector<Transform*> transforms;
        for (const Local& local : chain)
        {
            Transform* transform = MakeTransform();
            transform->SetLocalTRS(local.position, local.rotation, local.scale);
            if (!transforms.empty())
            {
                // Flag 0 keeps the local values as they were set. With kWorldPositionStays they
                // would be recalculated to hold the pose and would no longer equal the chain
                // entry. This is an EXPECT because the ASSERT macros can only be used in functions
                // that return void.
                EXPECT_TRUE(transform->SetParent(transforms.back(), 0));
            }
            transforms.push_back(transform);
        }
        return transforms;
    }

    // Every world value of transforms[level] against the model of chain[0 .. level].
    void ExpectWorldValues(const std::vector<Transform*>& transforms, const std::vector<Local>& chain, size_t level,
                           double relative)
    {
        SCOPED_TRACE(testing::Message() << "level " << level);
        // The end iterator is exclusive, hence the + 1: level 0 still gives a chain of one entry,
        // the root.
        const std::vector<Local> upTo(chain.begin(), chain.begin() + static_cast<long>(level) + 1);
        const Transform& transform = *transforms[level];
        const oracle::Mat4 world = oracle::World(upTo);
        const oracle::Mat4 inverse = oracle::Inverse(world);
        // VectorNear takes an absolute tolerance, so the relative one is scaled here by the
        // largest world element, and by at least 1. Example: a largest element of 40 with relative
        // 2e-4 allows 8e-3.
        const double tolerance = relative * std::max(1.0, oracle::MaxAbs(world));

        EXPECT_TRUE(MatrixNear(transform.GetLocalToWorldMatrix(), world, relative));
        // The inverse gets four times the tolerance, as inverting adds rounding on top of that in
        // the world matrix.
        EXPECT_TRUE(MatrixNear(transform.GetWorldToLocalMatrix(), inverse, relative * 4));
        EXPECT_TRUE(Matrix3Near(transform.GetWorldRotationAndScale(), world, relative));
        EXPECT_TRUE(VectorNear(transform.GetPosition(), {world(0, 3), world(1, 3), world(2, 3)}, tolerance));
        EXPECT_TRUE(RotationNear(transform.GetRotation(), oracle::WorldRotation(upTo), relative * 4));
        EXPECT_TRUE(VectorNear(transform.GetLossyScale(), oracle::LossyScale(upTo), tolerance));

        const oracle::Vec3 point{0.75, -1.5, 2.25};
        const Vector3f pointf(0.75f, -1.5f, 2.25f);
        EXPECT_TRUE(VectorNear(transform.TransformPoint(pointf), oracle::Point(world, point), tolerance * 4));
        // A point taken back through the inverse carries the errors of both matrices, so the bound
        // grows with the product of their largest elements. Small scales make the inverse large
        // even where the world matrix is not.
        const double inverseTolerance = relative * 16 * std::max(1.0, oracle::MaxAbs(inverse) * oracle::MaxAbs(world));
        EXPECT_TRUE(VectorNear(transform.InverseTransformPoint(pointf), oracle::Point(inverse, point), inverseTolerance));

        // Directions are expected to turn with the world rotation alone, so the model matrix has
        // neither scale nor translation. The test direction has length 1 (0.36 + 0.64), which lets
        // the checks use a tolerance that does not depend on the size of the world matrix.
        const oracle::Mat4 rotation = oracle::Rotation(oracle::WorldRotation(upTo));
        const oracle::Vec3 direction{0.0, 0.6, -0.8};
        const Vector3f directionf(0.0f, 0.6f, -0.8f);
        EXPECT_TRUE(VectorNear(transform.TransformDirection(directionf), oracle::Point(rotation, direction),
                               relative * 4));
        EXPECT_TRUE(VectorNear(transform.InverseTransformDirection(directionf),
                               oracle::Point(oracle::Inverse(rotation), direction), relative * 4));

        // Without scale: the world position and rotation only.
        oracle::Mat4 noScale = rotation;
        // Only the translation column is copied from the full world matrix. It still contains the
        // effect of the fathers' scales on the position, which the scale-free matrix must keep.
        noScale(0, 3) = world(0, 3);
        noScale(1, 3) = world(1, 3);
        noScale(2, 3) = world(2, 3);
        EXPECT_TRUE(MatrixNear(transform.GetLocalToWorldMatrixNoScale(), noScale, relative * 4));
        EXPECT_TRUE(MatrixNear(transform.GetWorldToLocalMatrixNoScale(), oracle::Inverse(noScale), relative * 4));
    }
};

// Builds random chains of growing depth and checks the leaf and one level in the middle against
// the model.
TEST_F(TransformMath, WorldValuesMatchTheComposedLocalMatrices)
{
    struct Case
    {
        const char* name;
        int depth;
        float lowScale, highScale;
        // Tolerance passed to ExpectWorldValues. It is larger for deeper chains, since each level
        // adds another float product and its rounding.
        double relative;
    };
    // 40 and 100 levels take the cached rebuild through its fixed 31-entry chain more than once.
    const Case cases[] = {
        {"root alone, non-uniform", 1, 0.5f, 2.0f, 1e-5},
        {"three levels, non-uniform", 3, 0.5f, 2.0f, 2e-5},
        {"eight levels, non-uniform", 8, 0.6f, 1.6f, 5e-5},
        {"40 levels", 40, 0.9f, 1.1f, 2e-4},
        {"100 levels", 100, 0.95f, 1.05f, 5e-4},
        {"mirrored scales", 4, -1.5f, -0.5f, 2e-5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The depth is part of the seed, so chains of different depth do not start with the same
        // levels: depth 8 uses seed 25, depth 40 uses 57.
        const std::vector<Local> chain = RandomChain(c.depth, c.lowScale, c.highScale, 17u + c.depth);
        const std::vector<Transform*> transforms = Build(chain);
        ExpectWorldValues(transforms, chain, chain.size() - 1, c.relative);
        // The middle level has size / 2 as its index: 20 for 40 levels, and 0 for the lone root,
        // which is then checked twice. In the mirrored case of depth 4 the leaf combines four
        // mirroring levels, which cancel out, while level 2 combines three and stays mirrored, so
        // both outcomes are covered.
        ExpectWorldValues(transforms, chain, chain.size() / 2, c.relative);
    }
}

// Each step writes the new value into the chain and into the transform, then compares the leaf
// with the model of the whole chain. The changes add up, so a later check also depends on the
// earlier ones.
TEST_F(TransformMath, CachedMatrixFollowsEveryChangeAboveIt)
{
    std::vector<Local> chain = RandomChain(45, 0.9f, 1.1f, 5);
    const std::vector<Transform*> transforms = Build(chain);
    Transform& leaf = *transforms.back();
    // This first read matters: it has the leaf's matrix calculated before anything changes, so
    // that a stale result could show up in the checks below.
    ASSERT_TRUE(MatrixNear(leaf.GetLocalToWorldMatrix(), oracle::World(chain), 2e-4));

    // A change in the middle, at the root, and of the scale: the leaf's cache is rebuilt each time.
    chain[20].position = Vector3f(10.0f, -4.0f, 2.0f);
    transforms[20]->SetLocalPosition(chain[20].position);
    EXPECT_TRUE(MatrixNear(leaf.GetLocalToWorldMatrix(), oracle::World(chain), 2e-4));
    chain[0].rotation = UnitQuaternion(0, 1, 0, 1.0);
    transforms[0]->SetLocalRotation(chain[0].rotation);
    EXPECT_TRUE(MatrixNear(leaf.GetLocalToWorldMatrix(), oracle::World(chain), 2e-4));
    chain[40].scale = Vector3f(2.0f, 0.5f, 1.0f);
    transforms[40]->SetLocalScale(chain[40].scale);
    EXPECT_TRUE(MatrixNear(leaf.GetLocalToWorldMatrix(), oracle::World(chain), 2e-4));
    // A transform in the middle asked first caches its part; the leaf builds on it.
    chain[10].position = Vector3f(-1.0f, 0.0f, 0.5f);
    transforms[10]->SetLocalPosition(chain[10].position);
    // 31 entries are the levels 0 to 30, the part of the chain that ends at transforms[30].
    const std::vector<Local> upper(chain.begin(), chain.begin() + 31);
    EXPECT_TRUE(MatrixNear(transforms[30]->GetLocalToWorldMatrix(), oracle::World(upper), 2e-4));
    // The leaf is read after level 30, so its result must be right although part of the chain
    // above it has already been brought up to date.
    EXPECT_TRUE(MatrixNear(leaf.GetLocalToWorldMatrix(), oracle::World(chain), 2e-4));
    EXPECT_TRUE(MatrixNear(leaf.GetLocalToWorldMatrixCopy(), oracle::World(chain), 2e-4));
}

// Moves a child between fathers with kWorldPositionStays and checks that its world pose is still
// the one it had under the first father.
TEST_F(TransformMath, ReparentingKeepsTheWorldPose)
{
    struct Case
    {
        const char* name;
        Local oldParent, newParent;
        Quaternionf childRotation;
        // Rotated under a non-uniform scale the world matrix is sheared and no local scale keeps
        // it; position and rotation are kept anyway.
        bool wholeMatrixKept;
    };
    // In the aligned case the old father turns 90 degrees about z, so the child's world is that
    // turn times the scale (3, 1.5, 4.5). Under the new father with scale (1, 4, 2) the turned
    // child has its x axis along the father's y, so the father contributes (4, 1, 2) along the
    // child's axes. The local scale (0.75, 1.5, 2.25) therefore keeps the whole matrix.
    const Case cases[] = {
        {"uniform to rotated uniform",
         {{1, 2, 3}, UnitQuaternion(1, 0, 0, 0.5), {2, 2, 2}},
         {{-4, 0, 1}, UnitQuaternion(0, 1, 1, 1.2), {0.5f, 0.5f, 0.5f}},
         UnitQuaternion(0, 0, 1, 0.3),
         true},
        {"non-uniform, axes aligned with the child",
         {{1, 2, 3}, UnitQuaternion(0, 0, 1, kPI / 2), {2, 1, 3}},
         {{0, 5, 0}, Quaternionf::identity, {1, 4, 2}},
         Quaternionf::identity,
         true},
        {"non-uniform and rotated",
         {{1, 2, 3}, UnitQuaternion(1, 1, 0, 0.7), {2, 1, 3}},
         {{-2, 1, 0}, UnitQuaternion(0, 1, 0, -0.4), {0.5f, 3, 1}},
         UnitQuaternion(0, 0, 1, 0.3),
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transform* oldParent = Build({c.oldParent})[0];
        Transform* newParent = Build({c.newParent})[0];
        Transform* child = MakeTransform();
        const Local local{{0.5f, -1, 2}, c.childRotation, {1.5f, 1.5f, 1.5f}};
        child->SetLocalTRS(local.position, local.rotation, local.scale);
        ASSERT_TRUE(child->SetParent(oldParent, 0));
        // Calculated once from the starting setup. All three moves are compared with it, so errors
        // that add up from one move to the next are not hidden by a fresh reference.
        const oracle::Mat4 world = oracle::World({c.oldParent, local});

        // The child goes to the new father, then to no father at all, then back to the first. The
        // cast gives all list elements the type Transform*, which the loop needs to deduce the
        // type of the braced list.
        for (Transform* target : {newParent, static_cast<Transform*>(nullptr), oldParent})
        {
            ASSERT_TRUE(child->SetParent(target, Transform::kWorldPositionStays));
            EXPECT_EQ(child->GetParent(), target);
            EXPECT_TRUE(VectorNear(child->GetPosition(), {world(0, 3), world(1, 3), world(2, 3)}, 1e-4));
            EXPECT_TRUE(RotationNear(child->GetRotation(), oracle::WorldRotation({c.oldParent, local}), 1e-5));
            if (c.wholeMatrixKept)
            {
                EXPECT_TRUE(MatrixNear(child->GetLocalToWorldMatrix(), world, 1e-5));
            }
        }
    }
}

// World setters must solve for local values through the fathers. Each value is set, read back in
// world space and compared with what was asked for.
TEST_F(TransformMath, WorldSettersStoreTheMatchingLocalValues)
{
    // The first father has a non-uniform scale and both are rotated, so a setter that stored the
    // world value directly as the local one would fail.
    const std::vector<Local> parents = {{{1, 2, 3}, UnitQuaternion(1, 2, 0, 0.8), {2, 0.5f, 1.5f}},
                                        {{0, -1, 4}, UnitQuaternion(0, 1, 0, -1.1), {1.2f, 1.2f, 1.2f}}};
    const std::vector<Transform*> chain = Build(parents);
    Transform* child = MakeTransform();
    ASSERT_TRUE(child->SetParent(chain.back(), 0));

    const Vector3f position(5.0f, -2.0f, 0.5f);
    const Quaternionf rotation = UnitQuaternion(1, 0, 1, 2.0);
    child->SetPosition(position);
    EXPECT_TRUE(VectorNear(child->GetPosition(), oracle::From(position), 1e-4));
    child->SetRotation(rotation);
    EXPECT_TRUE(RotationNear(child->GetRotation(), oracle::From(rotation), 1e-5));

    const Vector3f otherPosition(-3.0f, 1.0f, 2.0f);
    const Quaternionf otherRotation = UnitQuaternion(0, 1, 1, -0.5);
    // Position and rotation are set in one call and read back in one call, which covers the
    // combined paths beside the separate ones above.
    child->SetPositionAndRotation(otherPosition, otherRotation);
    Vector3f gotPosition;
    Quaternionf gotRotation;
    child->GetPositionAndRotation(gotPosition, gotRotation);
    EXPECT_TRUE(VectorNear(gotPosition, oracle::From(otherPosition), 1e-4));
    EXPECT_TRUE(RotationNear(gotRotation, oracle::From(otherRotation), 1e-5));

    // The world rotation-and-scale asked for is reached under rotated, uniformly scaled fathers.
    const std::vector<Transform*> uniformChain = Build({{{1, 2, 3}, UnitQuaternion(1, 2, 0, 0.8), {2, 2, 2}},
                                                        {{0, -1, 4}, UnitQuaternion(0, 1, 0, -1.1), {0.5f, 0.5f, 0.5f}}});
    Transform* uniformChild = MakeTransform();
    ASSERT_TRUE(uniformChild->SetParent(uniformChain.back(), 0));
    Matrix3x3f target;
    QuaternionToMatrix(UnitQuaternion(1, 1, 1, 0.9), target);
    for (int row = 0; row < 3; ++row)
    {
        // Scaling the columns gives rotation times scale, with the scale along the child's own
        // axes. Scaling the rows would put the scale after the rotation, which generally shears
        // and could not be stored as a local rotation and scale.
        target.Get(row, 0) *= 3.0f;
        target.Get(row, 1) *= 0.25f;
        target.Get(row, 2) *= 2.0f;
    }
    // The rotation is first set to the one inside target, so what is left to reach is the scale
    // (3, 0.25, 2) along the child's axes. The fathers' scales 2 and 0.5 multiply to 1 and do not
    // change it.
    uniformChild->SetRotation(UnitQuaternion(1, 1, 1, 0.9));
    uniformChild->SetWorldRotationAndScale(target);
    // Holds target in the model's type for Matrix3Near. The last row and column stay zero and have
    // no effect on the tolerance.
    oracle::Mat4 expected;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            expected(r, c) = target.Get(r, c);
    EXPECT_TRUE(Matrix3Near(uniformChild->GetWorldRotationAndScale(), expected, 1e-5));
}

// Checks the order in which Euler angles combine, and on which side a rotation about a local or a
// world axis is multiplied.
TEST_F(TransformMath, EulerAnglesAndRotationsAboutAxes)
{
    Transform* transform = MakeTransform();
    // Euler angles (x, y, z) in degrees are the rotation qy * qx * qz.
    const double x = 30, y = -50, z = 75;
    transform->SetLocalEulerAngles(Vector3f(30.0f, -50.0f, 75.0f));
    const double r = kPI / 180.0;
    const oracle::Quat expected =
        oracle::Multiply(oracle::Multiply(oracle::AxisAngle({0, 1, 0}, y * r), oracle::AxisAngle({1, 0, 0}, x * r)),
                         oracle::AxisAngle({0, 0, 1}, z * r));
    EXPECT_TRUE(RotationNear(transform->GetLocalRotation(), expected, 1e-5));
    // The angle set as -50 is expected back as 310, the same angle plus a full turn. The tolerance
    // is in degrees.
    EXPECT_TRUE(VectorNear(transform->GetLocalEulerAngles(), {30, 310, 75}, 1e-3));

    // About a local axis: the local rotation times the axis rotation.
    const Quaternionf start = UnitQuaternion(1, 0, 0, 0.4);
    transform->SetLocalRotation(start);
    // The axis has length 2 while the model uses the unit axis, so the length must not affect the
    // angle, which is in radians.
    transform->RotateAroundLocal(Vector3f(0.0f, 2.0f, 0.0f), 0.6f);
    EXPECT_TRUE(RotationNear(transform->GetLocalRotation(),
                             oracle::Multiply(oracle::From(start), oracle::AxisAngle({0, 1, 0}, 0.6)), 1e-6));
    // A zero axis does nothing.
    const Quaternionf before = transform->GetLocalRotation();
    // The axis is not exactly zero: a length of 0.001 already counts as no axis, and the rotation
    // must stay unchanged despite the angle of 1.
    transform->RotateAroundLocal(Vector3f(0.001f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(transform->GetLocalRotation(), before);

    // About a world axis under a rotated father: the world rotation is turned about that axis.
    Transform* father = MakeTransform();
    father->SetLocalRotation(UnitQuaternion(0, 0, 1, 1.3));
    Transform* child = MakeTransform();
    child->SetLocalRotation(UnitQuaternion(1, 1, 0, -0.7));
    ASSERT_TRUE(child->SetParent(father, 0));
    // Taken from the engine and not from the model, so the check below covers just the turn that
    // RotateAround adds.
    const Quaternionf worldBefore = child->GetRotation();
    child->RotateAround(Vector3f(1.0f, 0.0f, 0.0f), 0.9f);
    // A turn about a world axis is multiplied on the left of the world rotation, whereas the turn
    // about a local axis above is multiplied on the right.
    EXPECT_TRUE(RotationNear(child->GetRotation(),
                             oracle::Multiply(oracle::AxisAngle({1, 0, 0}, 0.9), oracle::From(worldBefore)), 1e-5));
}

TEST_F(TransformMath, ScaleKinds)
{
    const float nan = std::nanf("");
    // The cases bracket the tolerance: 1.00005 still counts as 1, 1.0002 does not. Equal negative
    // scales are classed as non-uniform, not as uniform. Zero scales get the odd-negative bit as
    // well, while NaN gets only the non-uniform one.
    const struct
    {
        Vector3f scale;
        int32_t kind;
    } cases[] = {
        {{1, 1, 1}, kNoScaleTransform},
        {{1, 1, 1.00005f}, kNoScaleTransform},
        {{2, 2, 2}, kUniformScaleTransform},
        {{-2, -2, -2}, kNonUniformScaleTransform | kOddNegativeScaleTransform},
        {{0, 0, 0}, kNonUniformScaleTransform | kOddNegativeScaleTransform},
        {{1, 2, 3}, kNonUniformScaleTransform},
        {{1, -2, 3}, kNonUniformScaleTransform | kOddNegativeScaleTransform},
        {{1, 1, 1.0002f}, kNonUniformScaleTransform},
        {{nan, nan, nan}, kNonUniformScaleTransform},
    };
    // One transform serves all cases, so a kind left over from the previous scale would show up
    // wherever two neighbours differ.
    Transform* transform = MakeTransform();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scale.x << ", " << c.scale.y << ", " << c.scale.z);
        transform->SetLocalScale(c.scale);
        EXPECT_EQ(transform->GetScaleKind(), c.kind);
    }
}

// The type bits of the cached matrix, of the position-and-rotation walk and of the renderer form
// agree, and the mirror bit follows the world matrix.
TEST_F(TransformMath, TransformTypesOfChains)
{
    struct Case
    {
        const char* name;
        std::vector<Local> chain;
        int32_t scaleBits; // bits 2 and 4
        bool mirrored;
    };
    const Quaternionf turn = UnitQuaternion(0, 0, 1, kPI / 4);
    // For the mirrored father (-1, 2, 1) the lossy scale mixes x and y by the squared cosine and
    // sine of the child's turn. At 45 degrees x is -0.5 + 1 = 0.5 and y is also 0.5, so no sign is
    // negative. At 30 degrees x is -0.75 + 0.5 = -0.25 and y is -0.25 + 1.5 = 1.25, so one is
    // negative and the mirror bit is set.
    const std::vector<Case> cases = {
        {"no scale", {{{1, 0, 0}, turn, {1, 1, 1}}, {{0, 1, 0}, turn, {1, 1, 1}}}, 0, false},
        {"uniform", {{{}, turn, {2, 2, 2}}, {{}, turn, {1, 1, 1}}}, kUniformScaleTransform, false},
        {"non-uniform wins over uniform",
         {{{}, turn, {2, 2, 2}}, {{}, turn, {1, 3, 1}}},
         kNonUniformScaleTransform,
         false},
        {"one mirrored axis", {{{}, {}, {-1, 1, 1}}, {{}, {}, {1, 1, 1}}}, kNonUniformScaleTransform, true},
        {"two mirrored axes", {{{}, {}, {-1, 1, 1}}, {{}, {}, {1, -1, 1}}}, kNonUniformScaleTransform, false},
        {"negative uniform", {{{}, {}, {-2, -2, -2}}}, kNonUniformScaleTransform, true},
        {"negative uniform and one axis", {{{}, {}, {-2, -2, -2}}, {{}, {}, {-1, 1, 1}}}, kNonUniformScaleTransform,
         false},
        // Mirrored and sheared: the mirror bit follows the signs of the lossy scale, whose diagonal
        // has no negative entry here, although the world matrix mirrors (its determinant is
        // negative).
        {"mirrored father, child turned 45 degrees", {{{}, {}, {-1, 2, 1}}, {{}, turn, {1, 1, 1}}},
         kNonUniformScaleTransform, false},
        {"mirrored father, child turned 30 degrees",
         {{{}, {}, {-1, 2, 1}}, {{}, UnitQuaternion(0, 0, 1, kPI / 6), {1, 1, 1}}},
         kNonUniformScaleTransform, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<Transform*> transforms = Build(c.chain);
        const Transform& leaf = *transforms.back();
        Vector3f position;
        Quaternionf rotation;
        Matrix4x4f world, scale;
        float uniformScale;
        // Three separate routes to the same type bits. The position, rotation and matrices they
        // fill in are not looked at here.
        const int32_t types[] = {leaf.GetCachedTransformType(), leaf.GetPositionAndRotationWithType(position, rotation),
                                 leaf.GetWorldMatrixAndScaleKind(world, scale, uniformScale)};
        for (int32_t type : types)
        {
            // Both scale bits are masked together, so a type with the uniform and the non-uniform
            // bit set at once fails too.
            EXPECT_EQ(type & (kUniformScaleTransform | kNonUniformScaleTransform), c.scaleBits) << type;
            EXPECT_EQ((type & kOddNegativeScaleTransform) != 0, c.mirrored) << type;
        }
    }
}

// Checks how the world matrix is split for rendering in the three scale classes, and that
// GetWorldScaleMatrix agrees with that split.
TEST_F(TransformMath, RendererFormSplitsNonUniformScale)
{
    // The child is turned under a non-uniformly scaled father, so the world is sheared and the
    // scale part is a full 3x3 block, not just a diagonal.
    const std::vector<Local> nonUniform = {{{1, 2, 3}, UnitQuaternion(1, 0, 0, 0.5), {2, 1, 0.5f}},
                                           {{0, 1, 0}, UnitQuaternion(0, 1, 0, 0.8), {1, 1, 1}}};
    const std::vector<Local> uniform = {{{1, 2, 3}, UnitQuaternion(1, 0, 0, 0.5), {2, 2, 2}},
                                        {{0, 1, 0}, UnitQuaternion(0, 1, 0, 0.8), {3, 3, 3}}};
    const std::vector<Local> unscaled = {{{1, 2, 3}, UnitQuaternion(1, 0, 0, 0.5), {1, 1, 1}}};

    // Non-uniform: a rotation-and-translation matrix and a scale part that together make the world.
    {
        const Transform& leaf = *Build(nonUniform).back();
        Matrix4x4f world, scale, product, cachedScale;
        // Starts at 0, so the 1 expected below must have been written by the call.
        float uniformScale = 0;
        leaf.GetWorldMatrixAndScaleKind(world, scale, uniformScale);
        EXPECT_EQ(uniformScale, 1.0f);
        // The scale part is the right factor: it acts on a point first, then the rotation and
        // translation. The other order would give a different matrix.
        MultiplyMatrices4x4(&world, &scale, &product);
        EXPECT_TRUE(MatrixNear(product, oracle::World(nonUniform), 1e-5));
        EXPECT_EQ(scale.GetPosition(), Vector3f::zero);
        oracle::Mat4 noScale = oracle::Rotation(oracle::WorldRotation(nonUniform));
        const oracle::Mat4 full = oracle::World(nonUniform);
        for (int r = 0; r < 3; ++r)
            noScale(r, 3) = full(r, 3);
        EXPECT_TRUE(MatrixNear(world, noScale, 1e-5));
        // The cached form gives the same scale part.
        EXPECT_TRUE(leaf.GetWorldScaleMatrix(cachedScale) & kNonUniformScaleTransform);
        // Both matrices are read by the same raw index, so the comparison does not depend on how
        // elements are laid out.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(cachedScale[i], scale[i], 1e-5) << i;
    }
    // Uniform: the whole world matrix, no scale matrix, the product of the scales.
    {
        const Transform& leaf = *Build(uniform).back();
        Matrix4x4f world, scale, cachedScale;
        float uniformScale = 0;
        EXPECT_EQ(leaf.GetWorldMatrixAndScaleKind(world, scale, uniformScale) & kNonUniformScaleTransform, 0);
        // The product of the levels' scales, 2 * 3.
        EXPECT_FLOAT_EQ(uniformScale, 6.0f);
        EXPECT_TRUE(MatrixNear(world, oracle::World(uniform), 1e-5));
        EXPECT_TRUE(scale.IsIdentity(1e-6f));
        // The cached scale part of a uniform scale is 6 times the identity.
        EXPECT_TRUE(leaf.GetWorldScaleMatrix(cachedScale) & kUniformScaleTransform);
        oracle::Mat4 six = oracle::Mat4::Identity();
        six(0, 0) = six(1, 1) = six(2, 2) = 6;
        EXPECT_TRUE(MatrixNear(cachedScale, six, 1e-5));
    }
    // No scale: the cached scale part is the identity.
    {
        const Transform& leaf = *Build(unscaled).back();
        Matrix4x4f cachedScale;
        EXPECT_EQ(leaf.GetWorldScaleMatrix(cachedScale) & (kUniformScaleTransform | kNonUniformScaleTransform), 0);
        EXPECT_TRUE(cachedScale.IsIdentity(1e-6f));
    }
}

// Zero and nearly zero scales have no usable inverse. The expectations are therefore exact zeros,
// finite values and unchanged scales, not the model, whose Inverse needs an invertible matrix.
TEST_F(TransformMath, ZeroScaleNeverDivides)
{
    Transform* father = MakeTransform();
    father->SetLocalTRS(Vector3f(1, 2, 3), UnitQuaternion(0, 1, 0, 0.5), Vector3f(0.0f, 2.0f, 1e-6f));
    Transform* child = MakeTransform();
    ASSERT_TRUE(child->SetParent(father, 0));
    // Setting a world position under a father has to go through the father's inverse, so it must
    // agree with the InverseTransformPoint call below.
    child->SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    const Vector3f local = father->InverseTransformPoint(Vector3f(4.0f, 5.0f, 6.0f));
    // x has scale 0 and z has 1e-6, and both are expected to give exactly 0, so the tiny scale is
    // treated like zero instead of blowing the value up. The turn about y leaves y alone, which
    // gives (5 - 2) / 2 = 1.5.
    EXPECT_EQ(local.x, 0.0f);
    EXPECT_EQ(local.z, 0.0f);
    EXPECT_TRUE(std::isfinite(local.y));
    EXPECT_EQ(child->GetLocalPosition(), local);
    const Matrix4x4f worldToLocal = child->GetWorldToLocalMatrix();
    for (float element : worldToLocal.m_Data)
        EXPECT_TRUE(std::isfinite(element));
    // Keeping the world pose under a zero scale cannot solve for a local scale: it stays.
    father->SetLocalTRS(Vector3f(1, 2, 3), Quaternionf::identity, Vector3f(0.0f, 2.0f, 1.0f));
    Transform* other = MakeTransform();
    other->SetLocalScale(Vector3f(2.0f, 3.0f, 4.0f));
    ASSERT_TRUE(other->SetParent(father, Transform::kWorldPositionStays));
    // All three components stay, including y and z, where the father's scale is not zero.
    EXPECT_EQ(other->GetLocalScale(), Vector3f(2.0f, 3.0f, 4.0f));
    EXPECT_TRUE(std::isfinite(other->GetPosition().x));
}
}
