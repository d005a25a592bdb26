/*
 * Supplies the serializable classes and the fixture that the serialization tests share. A
 * templated Transfer routine per class lists its fields once, and reading, writing and remapping
 * run through that same list, so its order fixes both the data layout and the order in which
 * references are visited. Fill gives AllKindsObject known values and SameFields compares two such
 * objects after a round trip. The fixture registers the classes before a test and takes them down
 * afterwards.
 */
#include "SerializeTestClasses.h"

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Serialize/SerializeImplementation.h"

// The classes are built the way engine classes are: one routine, the implement macro after it.
template <class TransferFunction>
void TestBaseObject::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(EditorExtension, transfer);
    TRANSFER(m_BaseValue);
}
ZENTRO_IMPLEMENT_TRANSFER(TestBaseObject)

template <class TransferFunction>
void AllKindsObject::Transfer(TransferFunction& transfer)
{
    // Base fields go first, so m_BaseValue precedes the fields of this class in the data.
    ZENTRO_TRANSFER_BASE(TestBaseObject, transfer);
    TRANSFER(m_Bool);
    TRANSFER(m_Char);
    TRANSFER(m_UInt8);
    // The three one-byte fields before this would leave the wider values that follow unaligned.
    transfer.Align();
    TRANSFER(m_UInt16);
    TRANSFER(m_SInt16);
    // The type name is passed explicitly here rather than taken from the field's C++ type.
    transfer.TransferWithTypeString(m_Int, "m_Int", "SInt32");
    transfer.TransferWithTypeString(m_UInt32, "m_UInt32", "UInt32");
    TRANSFER(m_Float);
    TRANSFER(m_Double);
    TRANSFER(m_String);
    TRANSFER(m_IntVector);
    TRANSFER(m_Bytes);
    // The byte count varies with Fill's size, so padding is needed before the next field; the same
    // goes for the five flags below.
    transfer.Align();
    TRANSFER(m_Flags);
    transfer.Align();
    TRANSFER(m_Strings);
    TRANSFER(m_IntSet);
    TRANSFER(m_StringList);
    TRANSFER(m_FloatDeque);
    TRANSFER(m_Map);
    TRANSFER(m_ReferenceSet);
    TRANSFER(m_Reference);
    // Flags given for the container apply to its elements as well; the remapping test expects
    // 0x10041 on all three.
    transfer.Transfer(m_ReferenceVector, "m_ReferenceVector", 0x10041);
    TRANSFER(m_ReferenceMap);
    // When writing, rawSize carries the current size out. When reading, the header call overwrites
    // it with the stored size, and the block must be resized before the raw bytes are copied into
    // it.
    int32_t rawSize = static_cast<int32_t>(m_RawBlock.size());
    transfer.TransferRawBytesHeader(rawSize, "m_RawBlock");
    if (transfer.IsReading())
        m_RawBlock.resize(static_cast<size_t>(rawSize));
    transfer.TransferRawBytes(m_RawBlock.data(), rawSize);
    TRANSFER(m_Vector2);
    TRANSFER(m_Vector3);
    TRANSFER(m_Vector4);
    TRANSFER(m_Rotation);
    TRANSFER(m_Rect);
    TRANSFER(m_Color);
    TRANSFER(m_Color32);
    TRANSFER(m_Bounds);
    TRANSFER(m_Matrix);
    TRANSFER(m_Points);
    TRANSFER(m_Pair);
}
ZENTRO_IMPLEMENT_TRANSFER(AllKindsObject)

template <class TransferFunction>
void LinkObject::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(EditorExtension, transfer);
    // The collect flag makes ID collection follow this reference and the list below; m_Ignored
    // between them has none and is not followed.
    transfer.Transfer(m_Followed, "m_Followed", kCollectReferenceFlag);
    TRANSFER(m_Ignored);
    transfer.Transfer(m_FollowedList, "m_FollowedList", kCollectReferenceFlag);
}
ZENTRO_IMPLEMENT_TRANSFER(LinkObject)

void TestBaseObject::RegisterClassInfo()
{
    // The base class must be known before a class that names it as parent. The check lets the
    // registration callbacks run in whatever order without adding the base twice.
    if (Object::FindClassInfo(EditorExtension::kClassID) == nullptr)
        EditorExtension::RegisterClassInfo();
    Object::AddClassInfo(kClassID, EditorExtension::kClassID, "TestBaseObject",
                         static_cast<int32_t>(sizeof(TestBaseObject)), &Object::ProduceInstance<TestBaseObject>, false);
}

void AllKindsObject::RegisterClassInfo()
{
    if (Object::FindClassInfo(TestBaseObject::kClassID) == nullptr)
        TestBaseObject::RegisterClassInfo();
    Object::AddClassInfo(kClassID, TestBaseObject::kClassID, "AllKindsObject",
                         static_cast<int32_t>(sizeof(AllKindsObject)), &Object::ProduceInstance<AllKindsObject>, false);
}

void LinkObject::RegisterClassInfo()
{
    if (Object::FindClassInfo(EditorExtension::kClassID) == nullptr)
        EditorExtension::RegisterClassInfo();
    Object::AddClassInfo(kClassID, EditorExtension::kClassID, "LinkObject", static_cast<int32_t>(sizeof(LinkObject)),
                         &Object::ProduceInstance<LinkObject>, false);
}

// Sets fixed values, many at the edge of their type: 60000 does not fit a signed 16-bit field, nor
// 4000000000 a signed 32-bit one. The size argument stretches the string, integer vector, bytes,
// last list string, raw block and points, while the references stay the same for any size.
void AllKindsObject::Fill(size_t size)
{
    m_BaseValue = -77;
    m_Bool = true;
    m_Char = 'z';
    m_UInt8 = 200;
    m_UInt16 = 60000;
    m_SInt16 = -30000;
    m_Int = -123456789;
    m_UInt32 = 4000000000u;
    m_Float = 3.25f;
    m_Double = -1.0e100;
    m_String.assign(size, 'q');
    m_String += "end";
    m_IntVector.clear();
    // The arithmetic is unsigned: for i = 0, 0 - 3 wraps around and the cast brings it back to -3.
    // The next values are 4 and 11.
    for (size_t i = 0; i < size; ++i)
        m_IntVector.push_back(static_cast<int32_t>(i * 7 - 3));
    m_Bytes.resize(size + 3);
    // Values wrap at 256: index 20 gives 260, stored as 4.
    for (size_t i = 0; i < m_Bytes.size(); ++i)
        m_Bytes[i] = static_cast<uint8_t>(i * 13);
    m_Flags.resize(5);
    for (size_t i = 0; i < m_Flags.size(); ++i)
        m_Flags[i] = (i % 2) == 0;
    m_Strings = {"", "a", "bc", "def", std::string(size / 4 + 1, 'x')};
    m_IntSet = {5, -3, 99};
    m_StringList = {"first", "", "third"};
    m_FloatDeque = {1.5f, -2.5f};
    m_Map = {{"one", 1}, {"two", 2}, {"", -1}};
    // Listed in descending order on purpose for the tests: the set hands out -40 first.
    m_ReferenceSet = {OrderedReference{PPtr<Object>(-20)}, OrderedReference{PPtr<Object>(-40)}};
    m_Reference = PPtr<Object>(-1234);
    m_ReferenceVector = {PPtr<Object>(-2), PPtr<Object>(0), PPtr<Object>(30)};
    m_ReferenceMap = {{1, PPtr<Object>(-50)}, {2, PPtr<Object>(0)}};
    // The length runs from 1 to 5 bytes and is never zero: size 2 gives 3 bytes, size 5 gives 1.
    m_RawBlock.assign(size % 5 + 1, 0xAB);
    m_Vector2 = Vector2f(1, 2);
    m_Vector3 = Vector3f(3, 4, 5);
    m_Vector4 = Vector4f(6, 7, 8, 9);
    m_Rotation = Quaternionf(0.1f, 0.2f, 0.3f, 0.4f);
    m_Rect = Rectf(10, 11, 12, 13);
    m_Color = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
    m_Color32 = ColorRGBA32(1, 2, 3, 4);
    m_Bounds = AABB(Vector3f(-1, -2, -3), Vector3f(4, 5, 6));
    for (int i = 0; i < 16; ++i)
        m_Matrix[i] = static_cast<float>(i) + 0.5f;
    m_Points.assign(size / 8 + 1, Vector3f(7, 8, 9));
    m_Pair = {42, "pair"};
}

// Floating-point fields are compared exactly, without tolerance, so a round trip has to preserve
// the values fully.
bool AllKindsObject::SameFields(const AllKindsObject& o) const
{
    // Sizes are compared first, which keeps the index valid for both arrays in the loop.
    auto sameBytes = [](const auto& a, const auto& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                return false;
        return true;
    };
    bool matrix = true;
    for (int i = 0; i < 16; ++i)
        matrix = matrix && m_Matrix[i] == o.m_Matrix[i];
    return m_BaseValue == o.m_BaseValue && m_Bool == o.m_Bool && m_Char == o.m_Char && m_UInt8 == o.m_UInt8 &&
           m_UInt16 == o.m_UInt16 && m_SInt16 == o.m_SInt16 && m_Int == o.m_Int && m_UInt32 == o.m_UInt32 &&
           m_Float == o.m_Float && m_Double == o.m_Double && m_String == o.m_String && m_IntVector == o.m_IntVector &&
           sameBytes(m_Bytes, o.m_Bytes) && sameBytes(m_Flags, o.m_Flags) && m_Strings == o.m_Strings &&
           m_IntSet == o.m_IntSet && m_StringList == o.m_StringList && m_FloatDeque == o.m_FloatDeque &&
           m_Map == o.m_Map && m_ReferenceSet == o.m_ReferenceSet && m_Reference == o.m_Reference &&
           m_ReferenceVector == o.m_ReferenceVector && m_ReferenceMap == o.m_ReferenceMap &&
           m_RawBlock == o.m_RawBlock && m_Vector2 == o.m_Vector2 && m_Vector3 == o.m_Vector3 &&
           m_Vector4 == o.m_Vector4 && m_Rotation == o.m_Rotation && m_Rect == o.m_Rect && m_Color == o.m_Color &&
           m_Color32 == o.m_Color32 && m_Bounds == o.m_Bounds && matrix && m_Points == o.m_Points &&
           m_Pair == o.m_Pair;
}

void SerializeFixture::SetUp()
{
    // The callbacks have to be in place before InitializeAllClasses, which is what brings the
    // class information into being.
    Object::RegisterClassCallbacks(TestBaseObject::kClassID, &TestBaseObject::RegisterClassInfo, nullptr, nullptr);
    Object::RegisterClassCallbacks(AllKindsObject::kClassID, &AllKindsObject::RegisterClassInfo, nullptr, nullptr);
    Object::RegisterClassCallbacks(LinkObject::kClassID, &LinkObject::RegisterClassInfo, nullptr, nullptr);
    Object::InitializeAllClasses();
}

void SerializeFixture::TearDown()
{
    // Objects go before CleanupAllClasses, while the information about their classes still exists.
    // Clearing the list afterwards leaves no pointers to destroyed objects.
    for (Object* object : m_Created)
        Object::DestroyObject(object);
    m_Created.clear();
    // Removes hooks a test may have installed, so they do not carry over into the next one.
    SetPersistentObjectHooks(nullptr);
    Object::CleanupAllClasses();
}
