// The procedural material's data side: defaults, the four transfer passes in field order, and the
// copy a renderer's material instantiation makes of it.

#include <gtest/gtest.h>

#include <cfloat>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ProceduralMaterial.h"
#include "ShaderAssetFixture.h"

namespace
{
// The class is not in the registry, so the fixture's clean-up by class does not find its objects:
// the test destroys the ones it made or got.
class ProceduralMaterialTest : public ShaderAssetFixture
{
protected:
    // The kept objects go first, while the device, the shaders and the class table that the base
    // TearDown takes away are still there. That matches the base's own order, in which materials
    // are destroyed before the shaders they point to.
    void TearDown() override
    {
        for (Object* object : m_Procedural)
            Object::DestroyObject(object);
        ShaderAssetFixture::TearDown();
    }
    // Made as the engine's own code would make one.
    ProceduralMaterial* MakeProcedural()
    {
        // Produced straight from the type, because Make goes through Object::Produce with a class
        // ID and so needs a registered class.
        auto* material = static_cast<ProceduralMaterial*>(
            Object::ProduceInstance<ProceduralMaterial>(kMemBaseObject, kCreationModeNormal));
        // The tests use the instance ID as a reference value and compare it between original and
        // copy, so it has to be given before the object is handed out.
        Object::AllocateAndRegisterInstanceID(material);
        material->Reset();
        return Keep(material);
    }
    // Records the object for TearDown and returns it with its own type, so a call can be wrapped
    // in place. A kept object must not be destroyed by the test as well, or TearDown would destroy
    // it a second time.
    template <class T>
    T* Keep(T* object)
    {
        m_Procedural.push_back(object);
        return object;
    }
    std::vector<Object*> m_Procedural;
};

// The type differs from the default of 1, and the first and last scalars are set, so a field
// skipped or cut short in the transfer shows up as a wrong value.
SubstanceInput SampleInput()
{
    SubstanceInput input;
    input.name = "roughness";
    input.group = "surface";
    input.type = 3;
    input.value.scalar[0] = 0.25f;
    input.value.scalar[3] = -2.0f;
    input.internalIndex = 7;
    input.minimum = 0.0f;
    input.maximum = 1.0f;
    input.step = 0.05f;
    input.alteredTexturesUID = {3, 11};
    input.enumValues = {{1, "one"}, {2, "two"}};
    return input;
}

TEST_F(ProceduralMaterialTest, DefaultsAndTheFieldsAfterTheMaterialsRoundTrip)
{
    ProceduralMaterial* material = MakeProcedural();
    EXPECT_EQ(185, material->GetClassID());
    EXPECT_EQ(9, material->m_Width);
    EXPECT_EQ(9, material->m_Height);
    EXPECT_EQ(0u, material->m_Flags);
    EXPECT_EQ(42, material->m_AnimationUpdateRate);
    // A bare input, never transferred, shows the constructor's values: the range is open on both
    // sides until a minimum and maximum are given.
    const SubstanceInput fresh;
    EXPECT_EQ(1, fresh.type);
    EXPECT_EQ(8u, fresh.flags);
    EXPECT_EQ(-FLT_MAX, fresh.minimum);
    EXPECT_EQ(FLT_MAX, fresh.maximum);

    TypeTree tree;
    BuildObjectTypeTree(*material, tree, kNoTransferOptions);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name);
    // The whole list is compared, so a field added, dropped or moved fails here. The order matters
    // because the serialized data is laid out in it.
    EXPECT_EQ(names, (std::vector<std::string>{"m_Name", "m_Shader", "m_SavedProperties", "m_SubstancePackage",
                                               "m_Width", "m_Height", "m_Textures", "m_Inputs", "m_Flags",
                                               "m_AnimationUpdateRate"}));

    material->SetName("Moss");
    // The material refers to itself, which gives a valid non-zero ID without a second object. With
    // no transfer options the ID is expected back unchanged.
    material->m_SubstancePackage = PPtr<Object>(material->GetInstanceID());
    // Width and height lie on either side of the default 9, so both a swap of the two and a field
    // left unread are noticed.
    material->m_Width = 10;
    material->m_Height = 8;
    material->m_Inputs = {SampleInput()};
    // Needs more than 16 bits: a transfer through a 16-bit field would give back 0x2345.
    material->m_Flags = 0x12345;
    material->m_AnimationUpdateRate = 5;
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    WriteObjectToBuffer(*material, bytes, kNoTransferOptions);
    // A second object with default values, so whatever matches below can only have come from the
    // buffer.
    ProceduralMaterial* read = MakeProcedural();
    ReadObjectFromBuffer(*read, bytes, kNoTransferOptions);
    EXPECT_STREQ("Moss", read->GetName());
    EXPECT_EQ(material->GetInstanceID(), read->m_SubstancePackage.GetInstanceID());
    EXPECT_EQ(10, read->m_Width);
    EXPECT_EQ(8, read->m_Height);
    EXPECT_EQ(0x12345u, read->m_Flags);
    EXPECT_EQ(5, read->m_AnimationUpdateRate);
    // A fatal check, since the next line indexes the array.
    ASSERT_EQ(1u, read->m_Inputs.size());
    const SubstanceInput& input = read->m_Inputs[0];
    EXPECT_EQ("roughness", input.name);
    EXPECT_EQ("surface", input.group);
    EXPECT_EQ(3, input.type);
    EXPECT_EQ(0.25f, input.value.scalar[0]);
    EXPECT_EQ(-2.0f, input.value.scalar[3]);
    EXPECT_EQ(7u, input.internalIndex);
    EXPECT_EQ(0.05f, input.step);
    EXPECT_EQ((std::set<uint32_t>{3, 11}), input.alteredTexturesUID);
    ASSERT_EQ(2u, input.enumValues.size());
    EXPECT_EQ("two", input.enumValues[1].text);
    EXPECT_EQ(2, input.enumValues[1].value);
}

TEST_F(ProceduralMaterialTest, ARenderersCopyIsAProceduralMaterialWithTheCloneFlags)
{
    ProceduralMaterial* original = MakeProcedural();
    original->SetShader(MakeShader(ShaderTexts::Plain("Test/Procedural")));
    original->SetName("Bark");
    original->m_Width = 11;
    original->m_Inputs = {SampleInput()};
    original->m_Flags = 0xFF;
    Zentro::Material* renderer = Make<Zentro::Material>(); // any object stands for a renderer here
    Zentro::Material* copy = Keep(Zentro::Material::GetInstantiatedMaterial(original, renderer, true));
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(original, copy);
    // Must hold before the static_cast below, which checks nothing itself.
    ASSERT_EQ(ProceduralMaterial::kClassID, copy->GetClassID());
    auto* procedural = static_cast<ProceduralMaterial*>(copy);
    EXPECT_STREQ("Bark (Instance)", copy->GetName());
    EXPECT_EQ(renderer->GetInstanceID(), copy->GetOwnerRenderer());
    EXPECT_NE(original->GetInstanceID(), copy->GetInstanceID());
    EXPECT_EQ(original->GetShaderPPtr().GetInstanceID(), copy->GetShaderPPtr().GetInstanceID());
    EXPECT_TRUE(copy->IsLinkedToShader());
    EXPECT_EQ(11, procedural->m_Width);
    ASSERT_EQ(1u, procedural->m_Inputs.size());
    EXPECT_EQ("roughness", procedural->m_Inputs[0].name);
    // (0xFF & ~0xAA) | 0x88
    EXPECT_EQ(0xDDu, procedural->m_Flags);
    // Only the copy's flags are changed; the original keeps all eight bits.
    EXPECT_EQ(0xFFu, original->m_Flags);
    // Starting from zero separates setting from keeping: (0 & ~0xAA) | 0x88 = 0x88, so both bits
    // of 0x88 are switched on even when the original lacks them.
    original->m_Flags = 0;
    Zentro::Material* second = Keep(Zentro::Material::GetInstantiatedMaterial(original, Make<Zentro::Material>(), true));
    EXPECT_EQ(0x88u, static_cast<ProceduralMaterial*>(second)->m_Flags);
}
} // namespace
