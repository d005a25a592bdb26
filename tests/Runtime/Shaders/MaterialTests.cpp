// Materials and the script mapper: the saved property sheet through the four transfer passes and
// the persistent manager, the sheet built from the shader's defaults, setters and getters in both
// colour spaces, instantiated copies, pass validation; name lookups with the legacy table and the
// hidden-object preference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "ShaderAssetFixture.h"

namespace
{
using Zentro::Material;
using MaterialTest = ShaderAssetFixture;
using ScriptMapperTest = ShaderAssetFixture;

// Saved maps and sheets are keyed by this number rather than by the text, so the tests convert a
// name before a lookup.
int32_t ID(const char* name)
{
    return FastPropertyName::Init(name);
}

// Little-endian field bytes as the engine's writer lays them out.
class Bytes
{
public:
    Bytes& I32(int32_t value) { return Raw(&value, 4); }
    Bytes& F32(float value) { return Raw(&value, 4); }
    // Writes the length, the characters and then zeros up to a multiple of 4. The length leaves
    // the zeros out: "_Color" gives 4 + 6 = 10 bytes and two zeros, 12 in all.
    Bytes& Text(const std::string& text)
    {
        I32(static_cast<int32_t>(text.size()));
        Raw(text.data(), text.size());
        // Measures the whole buffer, not the text. That works because the other writers add 4
        // bytes at a time, so a text starts on a multiple of 4.
        while (m_Data.size() % 4 != 0)
            m_Data.push_back(0);
        return *this;
    }
    void CopyTo(dynamic_array<uint8_t>& buffer) const
    {
        buffer.resize(m_Data.size());
        memcpy(buffer.data(), m_Data.data(), m_Data.size());
    }
    // Reads the bytes into the object in memory form (references are instance IDs).
    void ReadInto(Object& object) const
    {
        dynamic_array<uint8_t> buffer(kMemSerializationTemp);
        CopyTo(buffer);
        ReadObjectFromBuffer(object, buffer, kNoTransferOptions);
    }

private:
    // Copies the value's memory as it stands, so the little-endian layout depends on the host
    // being little-endian. Returning the object lets calls be chained in field order.
    Bytes& Raw(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_Data.insert(m_Data.end(), bytes, bytes + size);
        return *this;
    }
    std::vector<uint8_t> m_Data;
};

// Swaps the instance IDs listed in the map and hands others back unchanged. Tests fill the map and
// pass the functor to a ReferenceRemapper to see which references an object really stores back.
class ReplacingFunctor : public GenerateIDFunctor
{
public:
    int32_t MapInstanceID(int32_t instanceID, int32_t) override
    {
        auto found = replace.find(instanceID);
        return found != replace.end() ? found->second : instanceID;
    }
    std::map<int32_t, int32_t> replace;
};

// The index must be below the number of children; nothing here checks it.
const TypeTree& Nth(const TypeTree& node, size_t index)
{
    auto child = node.m_Children.begin();
    std::advance(child, static_cast<std::ptrdiff_t>(index));
    return *child;
}

// Looks at direct children only and returns null when none has the name. Unlike a dotted path, a
// name cannot reach further down.
const TypeTree* Child(const TypeTree& node, const std::string& name)
{
    for (const TypeTree& child : node.m_Children)
        if (child.m_Name == name)
            return &child;
    return nullptr;
}

// A material read from field bytes in memory form (references are instance IDs).
Material* MaterialFromBytes(const Bytes& bytes)
{
    auto* material = static_cast<Material*>(Object::Produce(Material::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    bytes.ReadInto(*material);
    return material;
}

// Makes a shader meant to be written to a file. Its object name differs from the name inside the
// text, so a test can tell whether the text was parsed after loading.
Shader* FileShader(const std::string& text)
{
    auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    shader->SetName("File Shader");
    // The qualified call runs the TextAsset version directly, even if Shader overrides the method.
    shader->TextAsset::SetScriptText(text, true);
    return shader;
}

// Takes a material through a file and back, then checks three layers in turn: the saved properties
// as read, the references into a second file, and the sheet that combines the shader's defaults
// with the saved values.
TEST_F(MaterialTest, LoadedThroughThePersistentManagerItAppliesItsSavedValuesToTheShadersDefaults)
{
    const std::string shaderPath = WriteFile("shader.assets", {{4, FileShader(ShaderTexts::Plain("Test/Saved"))},
                                                               {5, Make<ShaderTestTexture>()}});
    // The values must follow the serialized field order: name, shader reference, then the three
    // maps, each with its count first. A reference takes two integers, and a texture entry adds
    // scale x, y and offset x, y after it.
    Material* written = MaterialFromBytes(Bytes()
                                              .Text("Saved")
                                              .I32(Encoded(1, 4)).I32(0) // m_Shader: shader.assets, path 4
                                              .I32(1)                    // m_TexEnvs
                                              .Text("_MainTex").I32(Encoded(1, 5)).I32(0).F32(2).F32(3).F32(0.25f).F32(0.5f)
                                              .I32(2)                    // m_Floats
                                              .Text("_Undeclared").F32(7)
                                              .Text("_Shininess").F32(0.5f)
                                              .I32(2)                    // m_Colors: "_Color" twice
                                              .Text("_Color").F32(0.25f).F32(0.5f).F32(0.75f).F32(1)
                                              .Text("_Color").F32(0).F32(1).F32(0).F32(1));
    // The list of external files gives the encoded references their target: shader.assets is its
    // first entry, which the file number 1 above refers to.
    const std::string path = WriteFile("material.assets", {{1, written}}, {"shader.assets"});

    auto* loaded = static_cast<Material*>(Load(path, 1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetName(), "Saved");
    Shader* shader = loaded->GetShaderPPtr().Resolve();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetInstanceID(), IDOf(shaderPath, 4));
    EXPECT_STREQ(shader->GetName(), "Test/Saved") << "parsed when loaded";
    const auto& saved = loaded->GetSavedProperties();
    // Two pairs were written for the same name, but the map holds one entry. The later green value
    // is dropped, not merged.
    ASSERT_EQ(saved.m_Colors.size(), 1u);
    EXPECT_FLOAT_EQ(saved.m_Colors.at(ID("_Color")).b, 0.75f) << "the first pair of a name wins";
    EXPECT_FLOAT_EQ(saved.m_TexEnvs.at(ID("_MainTex")).m_Scale.y, 3.0f);
    EXPECT_FLOAT_EQ(saved.m_TexEnvs.at(ID("_MainTex")).m_Offset.x, 0.25f);
    // No rotation is among the bytes, so the value must come out as zero after reading.
    EXPECT_FLOAT_EQ(saved.m_TexEnvs.at(ID("_MainTex")).m_Rotation, 0.0f);
    ASSERT_NE(loaded->GetTexture(ID("_MainTex")), nullptr) << "loaded on demand";
    EXPECT_EQ(loaded->GetTexture(ID("_MainTex"))->GetInstanceID(), IDOf(shaderPath, 5));

    // The sheet: the shader's declared properties with the saved values; the rest stays saved only.
    EXPECT_FLOAT_EQ(loaded->GetColor(ID("_Color")).g, 0.5f);
    EXPECT_EQ(loaded->GetRenderQueue(), 2000);
    EXPECT_FALSE(loaded->HasProperty(ID("_Undeclared")));
    EXPECT_FALSE(loaded->HasProperty(ID("_Shininess")));
    EXPECT_TRUE(loaded->HasProperty(ID("_MainTex")));
    // Four floats packed as scale x, scale y, offset x, offset y; for the bytes above that is 2,
    // 3, 0.25, 0.5.
    const float* scaleOffset = loaded->GetProperties()->GetTexEnvs().at(ID("_MainTex")).scaleOffset;
    ASSERT_NE(scaleOffset, nullptr);
    EXPECT_FLOAT_EQ(scaleOffset[0], 2.0f);
    EXPECT_FLOAT_EQ(scaleOffset[3], 0.5f);
    EXPECT_TRUE(loaded->IsLinkedToShader());
    // The link goes both ways: the material knows it is linked, and the shader's list of users is
    // not empty.
    EXPECT_FALSE(shader->GetMaterialUsers().IsEmpty());
}

// Runs one material through building the type tree, writing, reading and remapping. The tree
// states the layout, the round trip shows that writer and reader agree, and the remap shows that
// the same references are reached.
TEST_F(MaterialTest, TheFourPassesFollowOneLayout)
{
    Shader* shader = MakeShader(ShaderTexts::Plain("Test/Layout"));
    Material* material = MakeMaterial(shader);
    material->SetName("Layout");
    Texture* texture = Make<ShaderTestTexture>();
    material->SetTexture(ID("_MainTex"), texture);

    TypeTree tree;
    BuildObjectTypeTree(*material, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Type, "Material");
    EXPECT_EQ(tree.m_Version, 3);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name + ":" + child.m_Type);
    EXPECT_EQ(names, (std::vector<std::string>{"m_Name:string", "m_Shader:PPtr<Shader>",
                                               "m_SavedProperties:ZentroPropertySheet"}));
    const TypeTree& sheet = *Child(tree, "m_SavedProperties");
    // The property sheet has a version of its own, apart from the material's 3.
    EXPECT_EQ(sheet.m_Version, 2);
    std::vector<std::string> maps;
    for (const TypeTree& child : sheet.m_Children)
        maps.push_back(child.m_Name + ":" + child.m_Type);
    EXPECT_EQ(maps, (std::vector<std::string>{"m_TexEnvs:map", "m_Floats:map", "m_Colors:map"}));
    // map > Array > data (pair) > first (FastPropertyName > name) and second (ZentroTexEnv).
    const TypeTree& pair = Nth(Nth(Nth(sheet, 0), 0), 1);
    // An Array node has its size as child 0 and its data as child 1, which is why the last step
    // down to the pair uses index 1.
    EXPECT_EQ(pair.m_Type, "pair");
    EXPECT_EQ(Nth(pair, 0).m_Type, "FastPropertyName");
    EXPECT_EQ(Nth(Nth(pair, 0), 0).m_Name, "name");
    EXPECT_EQ(Nth(pair, 1).m_Type, "ZentroTexEnv");
    std::vector<std::string> texEnv;
    for (const TypeTree& child : Nth(pair, 1).m_Children)
        texEnv.push_back(child.m_Name + ":" + child.m_Type);
    EXPECT_EQ(texEnv, (std::vector<std::string>{"m_Texture:PPtr<Texture>", "m_Scale:Vector2f", "m_Offset:Vector2f"}));

    // Write and read back; the reference remap reaches the shader and the texture and stores both.
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    // Written and read with the same options and no remapping, so the copy must hold the very
    // instance IDs of the original.
    WriteObjectToBuffer(*material, bytes, kNoTransferOptions);
    Material* copy = Make<Material>();
    ReadObjectFromBuffer(*copy, bytes, kNoTransferOptions);
    EXPECT_EQ(copy->GetShaderPPtr().GetInstanceID(), shader->GetInstanceID());
    EXPECT_EQ(copy->GetTexture(ID("_MainTex")), texture);
    EXPECT_EQ(copy->GetSavedProperties().m_Colors.size(), material->GetSavedProperties().m_Colors.size());

    Shader* other = MakeShader(ShaderTexts::Plain("Test/Other"));
    Texture* otherTexture = Make<ShaderTestTexture>();
    ReplacingFunctor functor;
    // Just these two IDs are replaced. A reference that the remap visited without storing the
    // result would still show the old object below.
    functor.replace[shader->GetInstanceID()] = other->GetInstanceID();
    functor.replace[texture->GetInstanceID()] = otherTexture->GetInstanceID();
    ReferenceRemapper remapper(functor, 0, true);
    copy->RemapReferences(remapper);
    EXPECT_EQ(copy->GetShaderPPtr().GetInstanceID(), other->GetInstanceID());
    EXPECT_EQ(copy->GetTexture(ID("_MainTex")), otherTexture) << "texture references are stored back too";
}

TEST_F(MaterialTest, LinearColourSpaceConvertsColoursInTheSheetOnly)
{
    // The colour space is set outside the material and outlives it, so the test switches back to
    // gamma at its end for the tests that follow.
    SetActiveColorSpace(kLinearColorSpace);
    Material* material = MakeMaterial(MakeShader(ShaderTexts::Plain("Test/Linear")));
    const int32_t color = ID("_Color");
    material->SetColor(color, ColorRGBAf{0.5f, 0.5f, 0.5f, 0.5f});
    const Vector4f* inSheet = material->GetProperties()->GetVector(color);
    ASSERT_NE(inSheet, nullptr);
    // Gamma 0.5 becomes ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214.
    EXPECT_NEAR(inSheet->x, 0.214f, 0.001f);
    EXPECT_NEAR(inSheet->z, 0.214f, 0.001f);
    EXPECT_FLOAT_EQ(inSheet->w, 0.5f) << "alpha is never converted";
    const ColorRGBAf back = material->GetColor(color);
    // The getter converts the sheet's linear value back to gamma, hence a small tolerance for red
    // and an exact match for the untouched alpha.
    EXPECT_NEAR(back.r, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(back.a, 0.5f);
    EXPECT_FLOAT_EQ(material->GetSavedProperties().m_Colors.at(color).g, 0.5f) << "saved in gamma space";
    // Sets one component by index, 1 for green and 3 for alpha. Green 1 is the same in both
    // spaces, and alpha 0.25 must arrive unconverted.
    material->SetColorIndexed(color, 1, 1.0f);
    EXPECT_FLOAT_EQ(material->GetProperties()->GetVector(color)->y, 1.0f);
    material->SetColorIndexed(color, 3, 0.25f);
    EXPECT_FLOAT_EQ(material->GetProperties()->GetVector(color)->w, 0.25f);
    // A saved colour rebuilt in linear space; above 1 the curve is c ^ 2.4.
    material->SetColor(color, ColorRGBAf{2.0f, 0.04f, 0.0f, 1.0f});
    // Rebuilding starts from the saved gamma values, so the conversion has to happen here as well
    // as in the setter.
    material->BuildProperties();
    // 2 ^ 2.4 is about 5.28: the value is neither clamped to 1 nor left at 2.
    EXPECT_NEAR(material->GetProperties()->GetVector(color)->x, std::pow(2.0f, 2.4f), 1e-3f);
    // 0.04 lies below the curve's threshold of 0.04045, where the conversion is a plain division
    // by 12.92.
    EXPECT_NEAR(material->GetProperties()->GetVector(color)->y, 0.04f / 12.92f, 1e-6f);
    SetActiveColorSpace(kGammaColorSpace);
}

// A setter updates the sheet, but it changes a saved entry only where one exists. Without that
// entry the value is lost at the next rebuild.
TEST_F(MaterialTest, ValuesWithoutASavedEntryLiveUntilTheSheetIsRebuilt)
{
    Material* material = MakeMaterial(MakeShader(ShaderTexts::Plain("Test/Unsaved")));
    const int32_t color = ID("_Color");
    // Removes the saved colour while the sheet stays built, so the two can be told apart from here
    // on.
    material->GetWritableSavedProperties().m_Colors.erase(color);
    material->SetColor(color, ColorRGBAf{0, 1, 0, 1});
    EXPECT_FLOAT_EQ(material->GetColor(color).g, 1.0f);
    EXPECT_EQ(material->GetSavedProperties().m_Colors.count(color), 0u);
    material->BuildProperties();
    // Green goes from the 1 set above to the default 0.5, because the rebuild finds nothing saved
    // to put over it.
    EXPECT_FLOAT_EQ(material->GetColor(color).g, 0.5f) << "back to the shader's default";
    // Unknown names are no error for the getters: the colour comes back with alpha 0 and the
    // texture as null.
    EXPECT_EQ(material->GetColor(ID("_Nowhere")).a, 0.0f);
    EXPECT_EQ(material->GetTexture(ID("_Nowhere")), nullptr);
}

// Ownership decides whether a copy is made. A material without this owner is copied, one already
// owned by the asking renderer is returned as it is, and one owned by another renderer is copied
// again.
TEST_F(MaterialTest, InstantiatedCopiesBelongToOneRendererEach)
{
    Material* original = MakeMaterial(MakeShader(ShaderTexts::Plain("Test/Instances")));
    original->SetName("Stone");
    original->SetColor(ID("_Color"), ColorRGBAf{0.3f, 0.3f, 0.3f, 1});
    Material* rendererA = Make<Material>(); // any object stands for a renderer here
    Material* rendererB = Make<Material>();
    Material* copy = Material::GetInstantiatedMaterial(original, rendererA, true);
    ASSERT_NE(copy, original);
    EXPECT_STREQ(copy->GetName(), "Stone (Instance)");
    EXPECT_EQ(copy->GetOwnerRenderer(), rendererA->GetInstanceID());
    EXPECT_EQ(Material::GetInstantiatedMaterial(copy, rendererA, true), copy) << "the same copy for its renderer";
    // The source is the copy owned by the first renderer, so a second copy is made and the suffix
    // is added to a name that already has it.
    Material* further = Material::GetInstantiatedMaterial(copy, rendererB, true);
    EXPECT_STREQ(further->GetName(), "Stone (Instance) (Instance)");
    EXPECT_FLOAT_EQ(further->GetColor(ID("_Color")).r, 0.3f);
    EXPECT_NE(further->GetProperties(), copy->GetProperties()) << "a sheet of its own";
    // Changing the further copy must leave the earlier one at 0.3, which would fail if the two
    // shared a sheet or saved values.
    further->SetColor(ID("_Color"), ColorRGBAf{1, 0, 0, 1});
    EXPECT_FLOAT_EQ(copy->GetColor(ID("_Color")).r, 0.3f);
    EXPECT_TRUE(further->IsLinkedToShader());
}

TEST_F(MaterialTest, PassCountsComeFromTheFirstSubShaderAndWrongPassesDrawNothing)
{
    // Two sub-shaders with two passes and one pass. The pass count is expected to be 2, from the
    // first alone, not 3.
    Shader* shader = MakeShader("Shader \"Test/Passes\" { SubShader { Pass { } Pass { } } SubShader { Pass { } } }");
    Material* material = MakeMaterial(shader);
    EXPECT_EQ(material->GetPassCount(), 2);
    // The arguments are the pass and then the sub-shader: the second pass of the first sub-shader,
    // then the one pass of the second.
    EXPECT_NE(material->SetPass(1, 0), nullptr);
    EXPECT_NE(material->SetPass(0, 1), nullptr);
    // Valid passes here are 0 and 1, so 2 is the first one out of range. The next calls try a
    // sub-shader that does not exist and a negative pass.
    EXPECT_EQ(material->SetPass(2, 0), nullptr);
    EXPECT_EQ(material->SetPass(0, 5), nullptr);
    EXPECT_EQ(material->SetPass(-1, 0), nullptr);
    // Three calls failed but a single message was logged. It describes the first failure, so the
    // later two add nothing.
    ASSERT_EQ(Errors().size(), 1u) << "one report per material";
    EXPECT_NE(Errors()[0].find("has no pass 2 in sub-shader 0"), std::string::npos) << Errors()[0];
    // Another shader's pass with this material's sheet (replacement rendering).
    Shader* other = MakeShader(ShaderTexts::Plain("Test/Replacement"));
    EXPECT_NE(material->SetPassWithShader(0, other, 0), nullptr);
}

TEST_F(MaterialTest, ChangingTheShaderAddsItsDefaultsWithoutOverwriting)
{
    Material* material = MakeMaterial(MakeShader(ShaderTexts::Plain("Test/First")));
    material->SetColor(ID("_Color"), ColorRGBAf{0.9f, 0.9f, 0.9f, 1});
    // Shares _Color with the first shader but gives it another default, and adds a float and a
    // texture. That separates keeping a saved value from adding a missing one.
    Shader* second = MakeShader("Shader \"Test/Second\" { Properties { _Color (\"C\", Color) = (0,0,0,1) "
                                "_Glow (\"G\", Float) = 3 _BumpMap (\"B\", 2D) = \"bump\" {} } "
                                "SubShader { Tags { \"Queue\" = \"Transparent+1\" } Pass { } } }");
    material->SetShader(second);
    EXPECT_FLOAT_EQ(material->GetColor(ID("_Color")).r, 0.9f) << "the saved colour stays";
    EXPECT_FLOAT_EQ(material->GetSavedProperties().m_Floats.at(ID("_Glow")), 3.0f);
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.count(ID("_BumpMap")), 1u);
    EXPECT_EQ(material->GetSavedProperties().m_Colors.count(ID("_BumpMap_ST")), 0u) << "companions are not saved";
    // The queue name Transparent stands for 3000, and the tag adds 1.
    EXPECT_EQ(material->GetRenderQueue(), 3001);
    // Null is a valid argument: the material falls back to the default shader and ends its link to
    // the second one.
    material->SetShader(nullptr);
    EXPECT_EQ(material->GetShader(), Shader::GetDefault());
    EXPECT_FALSE(material->IsLinkedToShader());
}

// Covers the two ways a material loses its shader: the shader is destroyed under it, or another is
// set. Either way neither side may keep pointing at the other.
TEST_F(MaterialTest, TheShaderFollowsTheReferenceWhenItIsDestroyedOrReplaced)
{
    Shader* shader = MakeShader(ShaderTexts::Plain("Test/Doomed"));
    Material* material = MakeMaterial(shader);
    EXPECT_EQ(material->GetShader(), shader);
    ASSERT_TRUE(material->IsLinkedToShader());
    // Destroying the shader has to unlink the material at once. The checks that follow use the
    // material again and must find the default shader instead of the destroyed one.
    Object::DestroyObject(shader);
    EXPECT_FALSE(material->IsLinkedToShader());
    EXPECT_EQ(material->GetShader(), Shader::GetDefault());
    EXPECT_NE(material->SetPass(0), nullptr) << "the default shader's pass";

    Shader* next = MakeShader(ShaderTexts::Plain("Test/Next"));
    material->SetShader(next);
    EXPECT_EQ(material->GetShader(), next);
    Shader* last = MakeShader(ShaderTexts::Plain("Test/Last"));
    material->SetShader(last);
    EXPECT_EQ(material->GetShader(), last);
    // Setting the last shader must take the material off the previous shader's list, not merely
    // add it to the new one.
    EXPECT_TRUE(next->GetMaterialUsers().IsEmpty());
}

// Several shaders share a name on purpose, so the order of preference shows: an ordinary one
// before a hidden one, then the higher instance ID.
TEST_F(ScriptMapperTest, NamesFindTheirShadersWithLegacyNamesAndHiddenOnesLast)
{
    ScriptMapper* mapper = InstallMapper();
    Shader* specular = MakeShader(ShaderTexts::Plain("Specular"));
    Shader* hidden = MakeShader(ShaderTexts::Plain("Diffuse"));
    Shader* ordinary = MakeShader(ShaderTexts::Plain("Diffuse"));
    Shader* low = MakeShader(ShaderTexts::Plain("Twin"));
    Shader* high = MakeShader(ShaderTexts::Plain("Twin"));
    // Any preference by order of registration would pick this one, since it is added before the
    // ordinary shader of the same name.
    hidden->SetHideFlags(13);
    mapper->AddShader("Specular", specular);
    mapper->AddShader("Diffuse", hidden);
    mapper->AddShader("Diffuse", ordinary);
    mapper->AddShader("Twin", low);
    mapper->AddShader("Twin", high);
    // Creation order is not taken as the order of instance IDs, so the two pointers are swapped
    // when needed and "high" really has the higher ID.
    if (high->GetInstanceID() < low->GetInstanceID())
        std::swap(low, high);

    EXPECT_EQ(mapper->FindShader(" Glossy"), specular) << "the legacy name, with its blank";
    // The leading blank is part of the legacy name; without it the table does not match and no
    // shader has this name.
    EXPECT_EQ(mapper->FindShader("Glossy"), nullptr);
    EXPECT_EQ(mapper->FindShader("Diffuse"), ordinary) << "an ordinary shader before a hidden one";
    EXPECT_EQ(mapper->FindShader(" Diffuse"), ordinary);
    EXPECT_EQ(mapper->FindShader("Twin"), high) << "the highest instance ID among equals";
    EXPECT_EQ(mapper->FindShader("Alpha/Glossy"), nullptr) << "one level: Transparent/Specular is not there";

    // A hidden shader alone is found; a destroyed non-persistent shader leaves the mapper.
    Object::DestroyObject(ordinary);
    EXPECT_EQ(mapper->FindShader("Diffuse"), hidden);
    // The result tells whether the shader was registered: true the first time, false when it is
    // already gone.
    EXPECT_TRUE(mapper->RemoveShader(*hidden));
    EXPECT_FALSE(mapper->RemoveShader(*hidden));
    EXPECT_EQ(mapper->FindShader("Diffuse"), nullptr);
}

// The mapper's map is keyed by the shader reference, not by the name. A reference listed twice
// therefore keeps one name, while two shaders may share a name.
TEST_F(ScriptMapperTest, ReadingKeepsTheFirstNameOfAReferenceAndRemappingStoresReferencesBack)
{
    ScriptMapper* mapper = InstallMapper();
    Shader* first = MakeShader(ShaderTexts::Plain("Test/First"));
    Shader* second = MakeShader(ShaderTexts::Plain("Test/Second"));
    // m_Shaders.m_ObjectToName in memory form: the first shader listed twice.
    Bytes()
        .I32(3)
        .I32(first->GetInstanceID()).I32(0).Text("One")
        .I32(first->GetInstanceID()).I32(0).Text("Other")
        .I32(second->GetInstanceID()).I32(0).Text("Two")
        .ReadInto(*mapper);
    // Three pairs were read, but the repeated reference leaves two entries, so the name "Other" is
    // unknown.
    EXPECT_EQ(mapper->GetShaders().m_ObjectToName.size(), 2u);
    EXPECT_EQ(mapper->FindShader("One"), first);
    EXPECT_EQ(mapper->FindShader("Other"), nullptr);
    EXPECT_EQ(mapper->FindShader("Two"), second);

    TypeTree tree;
    BuildObjectTypeTree(*mapper, tree, kNoTransferOptions);
    // Ends the test if the child is missing, because Nth below does not check its index.
    ASSERT_EQ(tree.m_Children.size(), 1u);
    EXPECT_EQ(Nth(tree, 0).m_Name, "m_Shaders");
    EXPECT_EQ(Nth(tree, 0).m_Type, "NameToObjectMap");
    EXPECT_EQ(Nth(Nth(tree, 0), 0).m_Name, "m_ObjectToName");

    Shader* replacement = MakeShader(ShaderTexts::Plain("Test/Replacement"));
    ReplacingFunctor functor;
    functor.replace[first->GetInstanceID()] = replacement->GetInstanceID();
    ReferenceRemapper remapper(functor, 0, true);
    mapper->RemapReferences(remapper);
    // The reference is the map's key, so remapping has to enter the new shader under the old name,
    // not just change a value.
    EXPECT_EQ(mapper->FindShader("One"), replacement);
}

// The mapper lies in one file and its shaders in another. A lookup by name therefore has to load
// the shader through the reference.
TEST_F(ScriptMapperTest, LoadedFromTheMainDataFileItFindsShadersOfOtherFiles)
{
    const std::string shaders = WriteFile("shaders.assets", {{7, FileShader(ShaderTexts::Plain("Diffuse"))},
                                                             {9, FileShader(ShaderTexts::Plain("Specular"))}});
    auto* written = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    // Gives the reference an encoded file and path instead of a live object: file 1 is the first
    // external file listed when mainData is written, path 7 the first shader in it.
    written->AddShader("Diffuse", PPtr<Shader>(Encoded(1, 7)));
    written->AddShader("Specular", PPtr<Shader>(Encoded(1, 9)));
    const std::string main = WriteFile("mainData", {{5, written}}, {"shaders.assets"});
    auto* mapper = static_cast<ScriptMapper*>(Load(main, 5));
    ASSERT_NE(mapper, nullptr);
    // Installs the loaded mapper by hand, after which GetScriptMapperPtr returns it.
    SetManagerSlot(kScriptMapperSlot, mapper);
    EXPECT_EQ(GetScriptMapperPtr(), mapper);
    // The legacy spelling is translated first, and then the shader comes in from the other file.
    Shader* diffuse = mapper->FindShader(" Diffuse");
    ASSERT_NE(diffuse, nullptr) << "loaded on demand";
    EXPECT_EQ(diffuse->GetInstanceID(), IDOf(shaders, 7));
    EXPECT_TRUE(diffuse->IsSupported());
    EXPECT_EQ(mapper->FindShader(" Glossy")->GetInstanceID(), IDOf(shaders, 9));
}
}

namespace
{
TEST_F(MaterialTest, TheDefaultParticleMaterialComesFromTheBuiltInResources)
{
    // The five zeros are a null shader reference, which takes two integers, and the counts of
    // three empty maps.
    Material* written = MaterialFromBytes(Bytes().Text("Default-Diffuse.mat").I32(0).I32(0).I32(0).I32(0).I32(0));
    const std::string path = WriteFile("builtin.resources", {{10302, written}});
    // The player's remap names the file in lower case; the resource table in its own spelling.
    m_Manager->SetPathRemap(PersistentManager::kBuiltinResourcesPath, path);
    // Comes after the path remap, so that the built-in resources file is found at the test's own
    // file when a resource is asked for.
    GetBuiltinResourceManager().InitializeResources();
    Material* builtin = GetDefaultParticleMaterial("Default-Diffuse.mat");
    ASSERT_NE(builtin, nullptr);
    EXPECT_STREQ(builtin->GetName(), "Default-Diffuse.mat");
    // The file holds one object, so a different resource name gives null rather than the material
    // that is there.
    EXPECT_EQ(GetDefaultParticleMaterial("Default-Particle.mat"), nullptr) << "not in this file";
    // A null source gives the default particle material itself and not a copy of it, although
    // copying is what this function does for a real material.
    EXPECT_EQ(Material::GetInstantiatedMaterial(nullptr, nullptr, true), builtin);
}
}

namespace
{
// The independent fixture writer's file (write_shader_assets.py) through the persistent manager.
TEST_F(MaterialTest, AFileOfTheFixtureWriterLoadsThroughThePersistentManager)
{
    // The script gets this path as its last argument and writes the file there; the quotes keep
    // the path in one piece for the shell.
    const std::string path = PathIn("written.assets");
    const std::string command = std::string("/usr/bin/python3 -B ") + ZENTRO_SHADER_TEST_SOURCE_DIR +
                                "/write_shader_assets.py " + ZENTRO_SERIALIZE_FIXTURE_DIR + " '" + path + "'";
    // A missing interpreter or a failing script ends the test here, with the command in the
    // message, before anything is loaded.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    auto* mapper = dynamic_cast<ScriptMapper*>(Load(path, 4));
    ASSERT_NE(mapper, nullptr);
    // Must come before the shader at path 2 is loaded, because its fallback is looked up by name
    // through the installed mapper.
    SetManagerSlot(kScriptMapperSlot, mapper);
    auto* fallback = dynamic_cast<Shader*>(Load(path, 2));
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->GetName(), "Written/Fallback");
    EXPECT_EQ(fallback->GetPathName(), "Assets/Fallback.shader");
    // Its fallback was found through the mapper and loaded on demand.
    ASSERT_EQ(fallback->GetShader()->subShaders.size(), 2u);
    // The fallback is recorded by instance ID, and it is the same object the material below refers
    // to at path 1.
    EXPECT_EQ(fallback->GetShader()->dependencyShaders, std::vector<int32_t>{IDOf(path, 1)});

    auto* material = dynamic_cast<Material*>(Load(path, 3));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Written Material");
    EXPECT_EQ(material->GetShaderPPtr().GetInstanceID(), IDOf(path, 1));
    const auto& saved = material->GetSavedProperties();
    ASSERT_EQ(saved.m_Colors.size(), 1u);
    EXPECT_FLOAT_EQ(saved.m_Colors.at(ID("_Color")).r, 0.25f) << "the first of the two pairs";
    EXPECT_FLOAT_EQ(saved.m_TexEnvs.at(ID("_MainTex")).m_Scale.x, 2.0f);
    EXPECT_FLOAT_EQ(saved.m_TexEnvs.at(ID("_MainTex")).m_Offset.x, 0.5f);
    // The entry has a scale and an offset but no texture, so a null texture does not stop the
    // other values from being read.
    EXPECT_EQ(material->GetTexture(ID("_MainTex")), nullptr);
    // Stays in the saved map with its value whether or not the shader makes use of it.
    EXPECT_FLOAT_EQ(saved.m_Floats.at(ID("_Unused")), 4.0f);
    EXPECT_FLOAT_EQ(material->GetColor(ID("_Color")).b, 0.75f);
    // The reference in the material and the name in the mapper must lead to one and the same
    // shader object, not to two loaded copies.
    EXPECT_EQ(material->GetShader(), mapper->FindShader("Written/Plain"));
    EXPECT_NE(material->SetPass(0), nullptr);
}
}
