// Native side of the math and random binding tests: the layouts of the managed value types as
// Mono reports them against the engine's records, the zero-direction message of the look rotation,
// and test-only internal calls that seed and read the engine's global random generator.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/BoneInfluence.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Math/XorShiftRandom.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "support/ConsoleCapture.h"
#include "support/ManagedTests.h"

namespace
{
// The records the physics and ray bindings exchange, as their declarations lay them out.
struct RayRecord
{
    Vector3f origin;
    Vector3f direction;
};

// With three-float vectors, a two-float uv and eight-byte pointers, point starts at 0, normal at
// 12, faceID at 24, distance at 28, uv at 32 and collider at 40, 48 bytes in all. The member order
// is the contract: swapping two members here moves the offsets that the layout test expects of the
// managed RaycastHit.
struct RaycastHitRecord
{
    Vector3f point;
    Vector3f normal;
    int32_t faceID;
    float distance;
    Vector2f uv;
    void* collider;
};

// Reseeds the one global generator whose words GlobalRandomWords reads, so a managed test can
// start from a known state and compare the words after its own draws.
void SeedGlobalRandom(uint32_t seed)
{
    GetGlobalRandom().Seed(seed);
}

// Copies the generator's four state words out through a const reference. Each pointer is written
// without a check, so the managed side must pass four valid locations.
void GlobalRandomWords(uint32_t* x, uint32_t* y, uint32_t* z, uint32_t* w)
{
    const XorShiftRandom& random = GetGlobalRandom();
    *x = random.GetX();
    *y = random.GetY();
    *z = random.GetZ();
    *w = random.GetW();
}

// Mono binds an internal call by its "Namespace.Class::Method" string alone; no signature is
// compared here. A change to the parameters of either function must be matched by hand in the
// managed declaration.
void AddRandomInternalCalls()
{
    mono_add_internal_call("ZentroTests.Native::SeedGlobalRandom", reinterpret_cast<const void*>(&SeedGlobalRandom));
    mono_add_internal_call("ZentroTests.Native::GlobalRandomWords", reinterpret_cast<const void*>(&GlobalRandomWords));
}
ZENTRO_MANAGED_TEST_SETUP(AddRandomInternalCalls);

// The name is the managed field's; the offset counts from the start of the engine record, with no
// object header in it.
struct FieldLayout
{
    const char* name;
    size_t offset;
};

// The field list has to be complete, because its length is also compared with the number of
// instance fields Mono reports.
struct TypeLayout
{
    const char* name;
    size_t size;
    std::vector<FieldLayout> fields;
};

// Elements lie column by column: m10 is at (1 + 4 * 0) * 4 = 4 bytes, m01 at 16 and m23 at (2 + 4
// * 3) * 4 = 56. Pass plain digits, since the arguments are both turned into the field's name and
// used unparenthesised in the sum.
#define MATRIX_FIELD(row, column) {"m" #row #column, (row + 4 * column) * sizeof(float)}

TEST(ValueTypeLayout, ManagedFieldsSitWhereTheEngineRecordsHaveThem)
{
    // Managed names stand on the left and engine members on the right, and the two may differ, as
    // m_XMin and x do. Only position and size are compared, not the field's type.
    const std::vector<TypeLayout> layouts = {
        {"Vector2", sizeof(Vector2f), {{"x", offsetof(Vector2f, x)}, {"y", offsetof(Vector2f, y)}}},
        {"Vector3", sizeof(Vector3f), {{"x", offsetof(Vector3f, x)}, {"y", offsetof(Vector3f, y)}, {"z", offsetof(Vector3f, z)}}},
        {"Vector4",
         sizeof(Vector4f),
         {{"x", offsetof(Vector4f, x)}, {"y", offsetof(Vector4f, y)}, {"z", offsetof(Vector4f, z)}, {"w", offsetof(Vector4f, w)}}},
        {"Quaternion",
         sizeof(Quaternionf),
         {{"x", offsetof(Quaternionf, x)}, {"y", offsetof(Quaternionf, y)}, {"z", offsetof(Quaternionf, z)}, {"w", offsetof(Quaternionf, w)}}},
        {"Matrix4x4",
         sizeof(Matrix4x4f),
         {MATRIX_FIELD(0, 0), MATRIX_FIELD(1, 0), MATRIX_FIELD(2, 0), MATRIX_FIELD(3, 0), MATRIX_FIELD(0, 1), MATRIX_FIELD(1, 1),
          MATRIX_FIELD(2, 1), MATRIX_FIELD(3, 1), MATRIX_FIELD(0, 2), MATRIX_FIELD(1, 2), MATRIX_FIELD(2, 2), MATRIX_FIELD(3, 2),
          MATRIX_FIELD(0, 3), MATRIX_FIELD(1, 3), MATRIX_FIELD(2, 3), MATRIX_FIELD(3, 3)}},
        {"Color",
         sizeof(ColorRGBAf),
         {{"r", offsetof(ColorRGBAf, r)}, {"g", offsetof(ColorRGBAf, g)}, {"b", offsetof(ColorRGBAf, b)}, {"a", offsetof(ColorRGBAf, a)}}},
        {"Color32",
         sizeof(ColorRGBA32),
         {{"r", offsetof(ColorRGBA32, r)}, {"g", offsetof(ColorRGBA32, g)}, {"b", offsetof(ColorRGBA32, b)}, {"a", offsetof(ColorRGBA32, a)}}},
        {"Rect",
         sizeof(Rectf),
         {{"m_XMin", offsetof(Rectf, x)}, {"m_YMin", offsetof(Rectf, y)}, {"m_Width", offsetof(Rectf, width)}, {"m_Height", offsetof(Rectf, height)}}},
        {"Bounds", sizeof(AABB), {{"m_Center", offsetof(AABB, m_Center)}, {"m_Extents", offsetof(AABB, m_Extent)}}},
        {"Ray", sizeof(RayRecord), {{"m_Origin", offsetof(RayRecord, origin)}, {"m_Direction", offsetof(RayRecord, direction)}}},
        {"RaycastHit",
         sizeof(RaycastHitRecord),
         {{"m_Point", offsetof(RaycastHitRecord, point)},
          {"m_Normal", offsetof(RaycastHitRecord, normal)},
          {"m_FaceID", offsetof(RaycastHitRecord, faceID)},
          {"m_Distance", offsetof(RaycastHitRecord, distance)},
          {"m_UV", offsetof(RaycastHitRecord, uv)},
          {"m_Collider", offsetof(RaycastHitRecord, collider)}}},
        {"BoneWeight",
         sizeof(BoneInfluence),
         {{"m_Weight0", offsetof(BoneInfluence, weight[0])},
          {"m_Weight1", offsetof(BoneInfluence, weight[1])},
          {"m_Weight2", offsetof(BoneInfluence, weight[2])},
          {"m_Weight3", offsetof(BoneInfluence, weight[3])},
          {"m_BoneIndex0", offsetof(BoneInfluence, boneIndex[0])},
          {"m_BoneIndex1", offsetof(BoneInfluence, boneIndex[1])},
          {"m_BoneIndex2", offsetof(BoneInfluence, boneIndex[2])},
          {"m_BoneIndex3", offsetof(BoneInfluence, boneIndex[3])}}},
    };
    MonoImage* engine = GetMonoManagerPtr()->GetEngineImage();
    ASSERT_NE(engine, nullptr);
    // Field offsets of a value type count from the start of its boxed form.
    const size_t header = sizeof(MonoObject);
    for (const TypeLayout& layout : layouts)
    {
        MonoClass* klass = mono_class_from_name(engine, "ZentroEngine", layout.name);
        // An assertion rather than an expectation, since the queries below need a class; a missing
        // type ends the whole test, and the types after it go unchecked.
        ASSERT_NE(klass, nullptr) << layout.name;
        EXPECT_TRUE(mono_class_is_valuetype(klass)) << layout.name;
        uint32_t alignment = 0;
        // The value size leaves out the object header, so it compares directly with sizeof. The
        // alignment is only received, not checked.
        EXPECT_EQ(static_cast<size_t>(mono_class_value_size(klass, &alignment)), layout.size) << layout.name;
        size_t instanceFields = 0;
        // Mono keeps its place in this pointer: it must start as null, and the walk ends when a
        // null field comes back.
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        {
            // Static fields, constants among them, take no room in an instance and would spoil the
            // count.
            if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0)
                ++instanceFields;
        }
        // The loop below looks up expected names only, so a surplus managed field would pass it;
        // one that fitted into padding would leave the size unchanged too.
        EXPECT_EQ(instanceFields, layout.fields.size()) << layout.name << ": no field beyond the engine record's";
        for (const FieldLayout& expected : layout.fields)
        {
            MonoClassField* field = mono_class_get_field_from_name(klass, expected.name);
            ASSERT_NE(field, nullptr) << layout.name << "." << expected.name;
            // For example, with a 16-byte header Mono reports Vector3.y at 20, and 20 - 16 = 4 is
            // its offset in Vector3f.
            EXPECT_EQ(mono_field_get_offset(field) - header, expected.offset) << layout.name << "." << expected.name;
        }
    }
}

// Finds a row by exact, case-sensitive name and returns the first match. Null means either no such
// row or a row with a null body.
const void* Body(const char* name)
{
    size_t count = 0;
    const InternalCallRow* rows = GetInternalCallTable(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (std::strcmp(rows[i].name, name) == 0)
            return rows[i].body;
    }
    return nullptr;
}

TEST(MathBindings, EveryMathAndRandomCallIsInTheTable)
{
    const char* names[] = {
        "ZentroEngine.Mathf::IsPowerOfTwo",
        "ZentroEngine.Matrix4x4::INTERNAL_CALL_Inverse",
        "ZentroEngine.Matrix4x4::get_isIdentity",
        "ZentroEngine.Matrix4x4::INTERNAL_CALL_TRS",
        "ZentroEngine.Quaternion::INTERNAL_CALL_AngleAxis",
        "ZentroEngine.Quaternion::INTERNAL_CALL_FromToRotation",
        "ZentroEngine.Quaternion::INTERNAL_CALL_LookRotation",
        "ZentroEngine.Quaternion::INTERNAL_CALL_Slerp",
        "ZentroEngine.Quaternion::INTERNAL_CALL_Inverse",
        "ZentroEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
        "ZentroEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
        "ZentroEngine.Random::Range",
        "ZentroEngine.Random::RandomRangeInt",
        "ZentroEngine.Random::get_onUnitSphere",
    };
    // Expectations let one run name every absent call instead of stopping at the first.
    for (const char* name : names)
        EXPECT_NE(Body(name), nullptr) << name;
}

TEST(MathBindings, LookRotationOfAZeroDirectionReportsAndGivesTheIdentity)
{
    using LookRotation = Quaternionf (*)(const Vector3f*, const Vector3f*);
    // The table holds untyped pointers, so the alias above must repeat the binding's real
    // signature; the compiler can't check it. The const_cast is there because reinterpret_cast may
    // not drop const.
    auto body = reinterpret_cast<LookRotation>(const_cast<void*>(Body("ZentroEngine.Quaternion::INTERNAL_CALL_LookRotation")));
    ASSERT_NE(body, nullptr);
    const Vector3f up(0.0f, 1.0f, 0.0f);
    struct Case
    {
        Vector3f forward;
        bool reports;
    };
    const Case cases[] = {
        {Vector3f(0.0f, 0.0f, 0.0f), true},
        {Vector3f(0.000005f, 0.0f, 0.0f), true},  // not longer than 1e-5
        {Vector3f(0.0f, 3.0f, 0.0f), false},      // parallel to up: a from-to rotation, no message
        {Vector3f(1.0f, 0.0f, 0.0f), false},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, made before the call, keeps one case's message out of the
        // next one's text.
        ConsoleCapture console;
        const Quaternionf q = body(&c.forward, &up);
        const std::string text = console.Take();
        // Compares both ways: a missing message fails the first two cases, and an unexpected one
        // fails the last two.
        EXPECT_EQ(text.find("Look rotation viewing vector is zero") != std::string::npos, c.reports) << text;
        if (c.reports)
        {
            EXPECT_EQ(q, Quaternionf::identity);
        }
    }
}
}
