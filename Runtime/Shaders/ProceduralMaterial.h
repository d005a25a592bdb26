#pragma once
// A material whose textures a procedural texture package would produce. Only its data side
// exists here: the serialized fields, the copy a renderer's material instantiation makes of it and
// the (empty) hook the texture reload calls. The class is not entered in the class registry, so no
// file or script creates one; no texture generator exists.

#include <cfloat>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Material.h"

// The package and the generated texture classes do not exist in this system: their references are
// kept as plain object references.
struct SubstanceValue
{
    float scalar[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    PPtr<Object> texture;

    ZENTRO_DECLARE_TRANSFER_STRUCT(SubstanceValue)
};

struct SubstanceEnumItem
{
    int32_t value = 0;
    std::string text;

    ZENTRO_DECLARE_TRANSFER_STRUCT(SubstanceEnumItem)
};

struct SubstanceInput
{
    std::string name;
    std::string group;
    int32_t type = 1;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    float minimum = -FLT_MAX;
    float maximum = FLT_MAX;
    float step = 0.0f;
    uint32_t flags = 8;
    std::set<uint32_t> alteredTexturesUID;
    std::vector<SubstanceEnumItem> enumValues;

    ZENTRO_DECLARE_TRANSFER_STRUCT(SubstanceInput)
};

class ProceduralMaterial : public Zentro::Material
{
public:
    static constexpr int32_t kClassID = ClassID::kProceduralMaterial;

    ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    void Reset() override;

    // The copy for a renderer's material instantiation: a new procedural material (fresh instance
    // ID, reset, created at run time) with this one's package, sizes, textures and inputs, and the
    // flags (m_Flags & ~0xAA) | 0x88. The caller names it and copies the material part.
    ProceduralMaterial* Clone();
    // Called after every texture reload; there is nothing to regenerate here.
    static void ReloadAll();
    // Makes the texture reload call ReloadAll (graphics start-up).
    static void InstallTextureReloadHook();

    PPtr<Object> m_SubstancePackage;
    int32_t m_Width = 9;
    int32_t m_Height = 9;
    std::vector<PPtr<Object>> m_Textures;
    std::vector<SubstanceInput> m_Inputs;
    uint32_t m_Flags = 0;
    int32_t m_AnimationUpdateRate = 42;

protected:
    ~ProceduralMaterial() override;
    Zentro::Material* ProduceInstanceCopy() override { return Clone(); }

private:
    // Run-time only, not serialized; emptied by the destructor.
    std::vector<int32_t> m_PendingTextures;
};

template <class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    transfer.Transfer(texture, "texture");
}

template <class TransferFunction>
void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(text, "text");
}

template <class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(group, "group");
    transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
    transfer.Transfer(enumValues, "enumValues");
}
