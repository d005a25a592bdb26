/*
 * Sets an object's fields from JSON by going through the object's own serialized form. The object
 * is written to a buffer, and its type tree is walked over those bytes in step with the JSON,
 * producing a second buffer in which given values replace the old ones and all else is carried
 * over. The object is then read back from that buffer. The walk keeps an input position and an
 * output that advance separately, because replaced arrays and texts change length. A fault in the
 * JSON throws ContentError before the read, so the object never receives part of its fields.
 */
#include "tools/DataBuilder/FieldPatcher.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Word.h"
#include "tools/DataBuilder/ContentFile.h"

namespace
{
using nlohmann::json;

// The meta flag of a byte that holds a boolean (script bool fields and arrays).
constexpr int32_t kBooleanByteFlag = 0x0100;

// One integer type name of the type tree, with the size its node must have and whether negative
// numbers are allowed. Encode derives the accepted range from the last two.
struct IntegerRange
{
    const char* type;
    size_t size;
    bool isSigned;
};

// Matched by exact type name. A leaf whose type is neither here nor bool, float or double can
// still be copied from the defaults, but giving it a value in the JSON is an error.
const IntegerRange kIntegerTypes[] = {
    {"char", 1, true},    {"SInt8", 1, true},  {"UInt8", 1, false},        {"SInt16", 2, true},
    {"UInt16", 2, false}, {"int", 4, true},    {"SInt32", 4, true},        {"unsigned int", 4, false},
    {"UInt32", 4, false}, {"SInt64", 8, true}, {"UInt64", 8, false},
};

// Walks a type tree over the default bytes of an object and writes the merged bytes. Without
// default bytes (an element the JSON adds to an array) every missing field is zero.
class FieldMerger
{
public:
    // The three arguments are held by reference and must outlive the merger.
    FieldMerger(const dynamic_array<uint8_t>& defaults, const ContentFile& file, ReferenceResolver& resolver)
        : m_Defaults(defaults), m_File(file), m_Resolver(resolver)
    {
    }

    // Handles one node and its subtree. A null value pointer means that the JSON does not name the
    // field. hasDefault says whether the node has bytes in the input, and must be false inside
    // elements the JSON adds, or the input position would run ahead. With emit false the input is
    // consumed and nothing is written. References are tested first, so their two integers are
    // handled as a unit and never walked as children.
    void Walk(const TypeTree& node, const json* value, bool hasDefault, bool emit, const std::string& pointer)
    {
        if (node.m_Type.rfind("PPtr<", 0) == 0)
            WalkReference(node.m_Type, value, hasDefault, emit, pointer);
        else if (node.m_IsArray)
            WalkArray(node, value, hasDefault, emit, pointer);
        else if (node.m_Children.empty())
            WalkValue(node, value, hasDefault, emit, pointer);
        else
            WalkStructure(node, value, hasDefault, emit, pointer);
        // Padding follows the node's content and is computed separately for each side, since the
        // offsets may differ. A text of 5 bytes ends at 4 + 5 = 9 when it starts at 0, so the
        // position moves to 12.
        if (node.m_MetaFlag & kAlignBytesFlag)
        {
            if (hasDefault)
                m_InPosition = (m_InPosition + 3) & ~size_t(3);
            if (emit)
                m_Out.resize((m_Out.size() + 3) & ~size_t(3), 0);
        }
    }

    const std::vector<uint8_t>& Output() const { return m_Out; }
    size_t InputPosition() const { return m_InPosition; }

private:
    [[noreturn]] void Fail(const std::string& pointer, const std::string& message) const
    {
        throw ContentError{m_File.Error(pointer, message)};
    }

    void Read(void* bytes, size_t size, const std::string& pointer)
    {
        // Alignment can already have moved the position past the end, so the sum is compared
        // instead of subtracting the position from the size.
        if (m_InPosition + size > m_Defaults.size())
            Fail(pointer, "the class's own bytes end before this field (its type tree and write pass disagree)");
        memcpy(bytes, m_Defaults.data() + m_InPosition, size);
        m_InPosition += size;
    }

    void Put(const void* bytes, size_t size)
    {
        const uint8_t* begin = static_cast<const uint8_t*>(bytes);
        m_Out.insert(m_Out.end(), begin, begin + size);
    }

    // Gives 0 when there are no default bytes, which makes an array inside a new element start out
    // empty.
    int32_t ReadInt32(bool hasDefault, const std::string& pointer)
    {
        int32_t value = 0;
        if (hasDefault)
            Read(&value, sizeof(value), pointer);
        return value;
    }

    // An unnamed reference keeps its default bytes, a JSON null clears it, and anything else goes
    // to the resolver together with the field's "PPtr<...>" type, so that the class can be taken
    // into account.
    void WalkReference(const std::string& type, const json* value, bool hasDefault, bool emit, const std::string& pointer)
    {
        int32_t reference[2] = {0, 0};
        if (hasDefault)
            Read(reference, sizeof(reference), pointer);
        if (value != nullptr && !value->is_null())
        {
            // Without file references the write pass stores the instance ID in m_FileID.
            reference[0] = m_Resolver.ResolveTyped(*value, m_File, pointer, type);
            reference[1] = 0;
        }
        else if (value != nullptr)
            reference[0] = reference[1] = 0;
        if (emit)
            Put(reference, sizeof(reference));
    }

    void WalkArray(const TypeTree& node, const json* value, bool hasDefault, bool emit, const std::string& pointer)
    {
        // The two children are the count and the element. Only the element is walked; the count is
        // read directly as four bytes.
        if (node.m_Children.size() != 2)
            Fail(pointer, "unexpected array layout in the class's type tree");
        const TypeTree& element = node.m_Children.back();
        const int32_t defaultCount = ReadInt32(hasDefault, pointer);
        if (defaultCount < 0)
            Fail(pointer, "negative element count in the class's own bytes");
        // The JSON leaves this array alone, so its count and elements are copied. They still have
        // to be walked one by one, because elements can vary in length.
        if (value == nullptr)
        {
            if (emit)
                Put(&defaultCount, sizeof(defaultCount));
            for (int32_t i = 0; i < defaultCount; ++i)
                Walk(element, nullptr, hasDefault, emit, pointer + "/" + std::to_string(i));
            return;
        }
        // The old elements are passed over; the JSON's replace them.
        for (int32_t i = 0; i < defaultCount; ++i)
            Walk(element, nullptr, hasDefault, false, pointer);
        // The count is in bytes, not characters, and no terminator is written. A char array may
        // also be given as a JSON array of numbers, which takes the path below.
        if (value->is_string() && element.m_Type == "char")
        {
            const std::string& text = value->get_ref<const std::string&>();
            if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
                Fail(pointer, "text too long");
            const int32_t count = static_cast<int32_t>(text.size());
            if (emit)
            {
                Put(&count, sizeof(count));
                Put(text.data(), text.size());
            }
            return;
        }
        if (!value->is_array())
            Fail(pointer, element.m_Type == "char" ? "expected a text" : "expected an array");
        const int32_t count = static_cast<int32_t>(value->size());
        if (emit)
            Put(&count, sizeof(count));
        // New elements do not inherit from the old element at the same index: an object that names
        // only one field gets zero in the others.
        for (int32_t i = 0; i < count; ++i)
            Walk(element, &(*value)[static_cast<size_t>(i)], false, emit, pointer + "/" + std::to_string(i));
    }

    void WalkValue(const TypeTree& node, const json* value, bool hasDefault, bool emit, const std::string& pointer)
    {
        // The upper limit is the size of the local buffer below, which Read and Encode fill
        // without checking again.
        if (node.m_ByteSize <= 0 || node.m_ByteSize > 8)
            Fail(pointer, "field of type '" + node.m_Type + "' has no fixed size");
        const size_t size = static_cast<size_t>(node.m_ByteSize);
        uint8_t bytes[8] = {};
        if (hasDefault)
            Read(bytes, size, pointer);
        if (value != nullptr)
            Encode(node, *value, bytes, size, pointer);
        if (emit)
            Put(bytes, size);
    }

    // Overwrites the leaf's bytes with the JSON value, or throws when its kind or range does not
    // fit. A JSON null is refused here, unlike for references. The byte count is between 1 and 8,
    // as WalkValue has checked.
    void Encode(const TypeTree& node, const json& value, uint8_t* bytes, size_t size, const std::string& pointer)
    {
        const std::string& type = node.m_Type;
        // A script's bool field is stored as a byte marked as holding a boolean.
        const bool booleanByte = type == "UInt8" && (node.m_MetaFlag & kBooleanByteFlag) != 0;
        // Whole numbers are let through for such a byte and reach the integer table as a plain
        // UInt8, so 0 to 255 is accepted. A field of type "bool" takes only true or false.
        if (booleanByte && !value.is_boolean() && !value.is_number_integer())
            Fail(pointer, "expected true or false");
        if (type == "bool" || (booleanByte && value.is_boolean()))
        {
            if (!value.is_boolean())
                Fail(pointer, "expected true or false");
            bytes[0] = value.get<bool>() ? 1 : 0;
            return;
        }
        if (type == "float" || type == "double")
        {
            if (!value.is_number())
                Fail(pointer, "expected a number");
            const double number = value.get<double>();
            if (type == "float" && size == sizeof(float))
            {
                // Converting a finite double beyond the float range is undefined, so it is refused
                // first. Digits that a float cannot hold are rounded without an error.
                if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max())
                    Fail(pointer, "number out of the range of a float");
                const float single = static_cast<float>(number);
                memcpy(bytes, &single, sizeof(single));
            }
            else if (size == sizeof(double))
                memcpy(bytes, &number, sizeof(number));
            else
                Fail(pointer, "unexpected size of a '" + type + "' field");
            return;
        }
        for (const IntegerRange& range : kIntegerTypes)
        {
            if (type != range.type)
                continue;
            if (range.size != size)
                Fail(pointer, "unexpected size of a '" + type + "' field");
            if (!value.is_number_integer())
                Fail(pointer, "expected a whole number");
            const int bits = static_cast<int>(size * 8);
            if (range.isSigned)
            {
                // A value above the signed 64-bit maximum would turn negative in the conversion
                // below and could then pass the range test.
                if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
                    Fail(pointer, "number out of the range of '" + type + "'");
                const int64_t number = value.get<int64_t>();
                // For 8 bits this gives 127, so -128 to 127 is accepted. The 64-bit case is
                // separate because the shift and subtraction would overflow.
                const int64_t high = bits == 64 ? std::numeric_limits<int64_t>::max() : (int64_t(1) << (bits - 1)) - 1;
                if (number > high || number < -high - 1)
                    Fail(pointer, "number " + std::to_string(number) + " out of the range of '" + type + "'");
                memcpy(bytes, &number, size); // little-endian: the low bytes come first
            }
            else
            {
                // The JSON parser stores whole numbers written without a minus sign as unsigned,
                // so this refuses negative ones.
                if (!value.is_number_unsigned())
                    Fail(pointer, "expected a number of 0 or more");
                const uint64_t number = value.get<uint64_t>();
                // For 16 bits the limit is 65535. At 64 bits the shift would be undefined, and
                // every uint64_t fits anyway.
                if (bits < 64 && number > (uint64_t(1) << bits) - 1)
                    Fail(pointer, "number " + std::to_string(number) + " out of the range of '" + type + "'");
                memcpy(bytes, &number, size);
            }
            return;
        }
        Fail(pointer, "fields of type '" + type + "' cannot be set");
    }

    void WalkStructure(const TypeTree& node, const json* value, bool hasDefault, bool emit, const std::string& pointer)
    {
        // A text or a vector is a node around one array: the JSON value belongs to the array.
        if (node.m_Children.size() == 1 && node.m_Children.front().m_IsArray)
        {
            // The pointer is passed on unchanged, so errors name the field as the content author
            // wrote it, without the inner array node.
            Walk(node.m_Children.front(), value, hasDefault, emit, pointer);
            return;
        }
        // A structure of floats alone (a vector, a quaternion, a colour) may be given as an array.
        json named;
        // The array is turned into an object keyed by the children's names in tree order, so the
        // code below handles both forms. The object is declared outside this block because value
        // points to it until the end of the method.
        if (value != nullptr && value->is_array() && IsFloatStructure(node))
        {
            if (value->size() != node.m_Children.size())
                Fail(pointer, FormatString("expected an array of %zu numbers or an object with the fields of '%s'",
                                           node.m_Children.size(), node.m_Type.c_str()));
            named = json::object();
            size_t i = 0;
            for (const TypeTree& child : node.m_Children)
                named[child.m_Name] = (*value)[i++];
            value = &named;
        }
        if (value != nullptr && !value->is_object())
            Fail(pointer, "expected an object with the fields of '" + node.m_Type + "'");
        if (value != nullptr)
        {
            // Names are checked before any child is walked. The loop below looks up only names
            // from the type tree, so a misspelled field would otherwise be ignored silently.
            for (auto item = value->begin(); item != value->end(); ++item)
            {
                bool known = false;
                std::string names;
                for (const TypeTree& child : node.m_Children)
                {
                    known = known || child.m_Name == item.key();
                    names += (names.empty() ? "" : ", ") + child.m_Name;
                }
                if (!known)
                    Fail(pointer + "/" + item.key(), "'" + node.m_Type + "' has no field of this name (its fields: " + names + ")");
            }
        }
        // The type tree sets the order, not the JSON, since the bytes must come out in the order
        // the class reads them. Children the JSON leaves out are walked too, to carry their
        // defaults over and keep the input position right.
        for (const TypeTree& child : node.m_Children)
        {
            const json* childValue = nullptr;
            if (value != nullptr)
            {
                auto found = value->find(child.m_Name);
                if (found != value->end())
                    childValue = &*found;
            }
            Walk(child, childValue, hasDefault, emit, pointer + "/" + child.m_Name);
        }
    }

    // Each child must be a plain float. One child of another type, or no children at all, means
    // that the structure can only be given as an object.
    static bool IsFloatStructure(const TypeTree& node)
    {
        if (node.m_Children.empty())
            return false;
        for (const TypeTree& child : node.m_Children)
            if (child.m_Type != "float" || !child.m_Children.empty())
                return false;
        return true;
    }

    const dynamic_array<uint8_t>& m_Defaults;
    const ContentFile& m_File;
    ReferenceResolver& m_Resolver;
    // Offset of the next unread default byte. It moves even when nothing is emitted, and after a
    // complete walk it must equal the size of the defaults.
    size_t m_InPosition = 0;
    std::vector<uint8_t> m_Out;
};
}

void PatchObjectFields(Object& object, const json& fields, const ContentFile& file, const std::string& pointer,
                       ReferenceResolver& resolver)
{
    if (!fields.is_object())
        throw ContentError{file.Error(pointer, "expected an object of field values")};
    if (fields.empty())
        return;
    TypeTree tree;
    // The tree, the write and the read back all use the same transfer options. Different options
    // could change the layout, and the tree would no longer describe the bytes.
    BuildObjectTypeTree(object, tree, kNoTransferOptions);
    dynamic_array<uint8_t> defaults(kMemSerializationTemp);
    WriteObjectToBuffer(object, defaults, kNoTransferOptions);

    FieldMerger merger(defaults, file, resolver);
    merger.Walk(tree, &fields, true, true, pointer);
    // Bytes left over, or a position past the end, mean that the tree does not match what the
    // class wrote. Values may then have landed in the wrong fields, so the result is dropped.
    if (merger.InputPosition() != defaults.size())
        throw ContentError{file.Error(pointer, FormatString("the type tree of class %s covers %zu of its %zu bytes",
                                                           Object::ClassNameOfInstance(&object),
                                                           merger.InputPosition(), defaults.size()))};
    dynamic_array<uint8_t> merged(kMemSerializationTemp);
    merged.resize(merger.Output().size());
    if (!merged.empty())
        memcpy(merged.data(), merger.Output().data(), merged.size());
    // The merged bytes hold every field, not only those named in the JSON, so this read sets the
    // unnamed ones to the values they had when written.
    ReadObjectFromBuffer(object, merged, kNoTransferOptions);
}
