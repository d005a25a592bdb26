#pragma once
// Serializable classes used by the transfer tests, registered with the class registry by the
// fixture below (and taken down again after each test).

#include <gtest/gtest.h>

#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Serialize/SerializeUtility.h"

// A structure field with a reference inside, ordered so that it can live in a set.
struct OrderedReference
{
    ZENTRO_DECLARE_TRANSFER_STRUCT(OrderedReference)
    bool operator<(const OrderedReference& other) const { return reference.GetInstanceID() < other.reference.GetInstanceID(); }
    bool operator==(const OrderedReference& other) const { return reference == other.reference; }

    PPtr<Object> reference;
};

template <class TransferFunction>
void OrderedReference::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(reference, "reference", kCollectReferenceFlag);
}

// Its own base with one field, so that base-first order shows in the bytes.
class TestBaseObject : public EditorExtension
{
public:
    static constexpr int32_t kClassID = 210;
    TestBaseObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo();
    ZENTRO_DECLARE_TRANSFER()

    int32_t m_BaseValue = 0;

protected:
    ~TestBaseObject() override = default;
};

// One field of every kind the transfer framework knows.
class AllKindsObject : public TestBaseObject
{
public:
    static constexpr int32_t kClassID = 211;
    AllKindsObject(MemoryLabel label, ObjectCreationMode mode) : TestBaseObject(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo();
    ZENTRO_DECLARE_TRANSFER()
    void ResetAfterCopy() override { ++m_ResetAfterCopyCalls; }
    void OnLoadedOrCreated(int32_t mode) override { m_LastAwakeMode = mode; }

    // Fills every field with a distinct value; size scales the containers.
    void Fill(size_t size);
    bool SameFields(const AllKindsObject& other) const;

    bool m_Bool = false;
    char m_Char = 0;
    uint8_t m_UInt8 = 0;
    uint16_t m_UInt16 = 0;
    int16_t m_SInt16 = 0;
    int32_t m_Int = 0;
    uint32_t m_UInt32 = 0;
    float m_Float = 0.0f;
    double m_Double = 0.0;
    std::string m_String;
    std::vector<int32_t> m_IntVector;
    dynamic_array<uint8_t> m_Bytes;
    dynamic_array<bool> m_Flags;
    std::vector<std::string> m_Strings;
    std::set<int32_t> m_IntSet;
    std::list<std::string> m_StringList;
    std::deque<float> m_FloatDeque;
    std::map<std::string, int32_t> m_Map;
    std::set<OrderedReference> m_ReferenceSet;
    PPtr<Object> m_Reference;
    std::vector<PPtr<Object>> m_ReferenceVector;
    std::map<int32_t, PPtr<Object>> m_ReferenceMap;
    std::vector<uint8_t> m_RawBlock;
    Vector2f m_Vector2;
    Vector3f m_Vector3;
    Vector4f m_Vector4;
    Quaternionf m_Rotation;
    Rectf m_Rect;
    ColorRGBAf m_Color;
    ColorRGBA32 m_Color32;
    AABB m_Bounds;
    Matrix4x4f m_Matrix;
    std::vector<Vector3f> m_Points;
    std::pair<int32_t, std::string> m_Pair;

    int32_t m_ResetAfterCopyCalls = 0;
    int32_t m_LastAwakeMode = -1;

protected:
    ~AllKindsObject() override = default;
};

// References for the ID collector: m_Followed and m_FollowedList carry kCollectReferenceFlag,
// m_Ignored does not.
class LinkObject : public EditorExtension
{
public:
    static constexpr int32_t kClassID = 212;
    LinkObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo();
    ZENTRO_DECLARE_TRANSFER()

    PPtr<Object> m_Followed;
    PPtr<Object> m_Ignored;
    std::vector<PPtr<Object>> m_FollowedList;

protected:
    ~LinkObject() override = default;
};

// Registers the test classes (with Object and EditorExtension) and destroys what a test made.
class SerializeFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template <class T>
    T* Make()
    {
        Object* object = Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal);
        if (object != nullptr)
            m_Created.push_back(object);
        return static_cast<T*>(object);
    }

    std::vector<Object*> m_Created;
};
