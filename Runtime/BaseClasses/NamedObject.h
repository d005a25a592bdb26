#pragma once
// The base of named assets (textures, meshes, materials, shaders, text assets, clips, fonts, asset
// bundles, preload data): an EditorExtension with a name.

#include <string>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/SerializeUtility.h"

class NamedObject : public EditorExtension
{
public:
    static constexpr int32_t kClassID = ClassID::kNamedObject;

    NamedObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    const char* GetName() const override { return m_Name.c_str(); }
    // Assigns only a name that differs, so setting the current name leaves the string untouched.
    void SetName(const char* name) override;

    static void RegisterClassInfo();

    ZENTRO_DECLARE_TRANSFER()

protected:
    ~NamedObject() override = default;

private:
    std::basic_string<char, std::char_traits<char>, STLAllocator<char, kMemSTL>> m_Name;
};
