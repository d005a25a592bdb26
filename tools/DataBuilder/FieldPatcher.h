#pragma once
// Sets an object's serialized fields from a JSON object, through the class's own passes: the
// object's type tree names the fields, its write pass gives the bytes of every field the JSON
// leaves out, and its read pass takes the merged bytes back. Any serialized class can therefore
// be authored without code of its own in the builder.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

class ContentFile;
class Object;

// Turns a JSON reference ({"file": ..., "name": ...}) into the instance ID of the object it names;
// throws ContentError when it names none.
class ReferenceResolver
{
public:
    virtual ~ReferenceResolver() = default;
    virtual int32_t Resolve(const nlohmann::json& reference, const ContentFile& file, const std::string& pointer) = 0;
    // A reference field of the type ("PPtr<Renderer>"): a game object named where a component is
    // expected stands for its component of that class.
    virtual int32_t ResolveTyped(const nlohmann::json& reference, const ContentFile& file, const std::string& pointer,
                                 const std::string& /*type*/)
    {
        return Resolve(reference, file, pointer);
    }
};

// The fields are a JSON object keyed by field name (the type tree's names, such as m_Script);
// nested objects set the fields of nested structures, arrays replace an array's elements (fields
// missing from a new element are zero), a JSON string sets a text. Throws ContentError naming the
// file, line and field on an unknown field or a value of the wrong kind.
void PatchObjectFields(Object& object, const nlohmann::json& fields, const ContentFile& file,
                       const std::string& pointer, ReferenceResolver& resolver);
