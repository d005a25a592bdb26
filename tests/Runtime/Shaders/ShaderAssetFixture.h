#pragma once
// The shader assets' test set-up: the engine's classes with the shader, material and script-mapper
// classes, a recording device (kind 7 unless a test asks for another) made current, the shader
// language started with the asset's name lookup installed, a persistent manager over a temporary
// folder, and the engine's reports collected. Files are written with the engine's writer;
// references in them are encoded as file ID * 100000 + path ID while they are written.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "support/RecordingGfxDevice.h"

class ShaderTestTexture : public Texture
{
public:
    static constexpr int32_t kClassID = 28;
    ShaderTestTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    int32_t GetDimension() const override { return 2; }
    int32_t GetDataWidth() const override { return 4; }
    int32_t GetDataHeight() const override { return 4; }
    static void RegisterClassInfo();

protected:
    ~ShaderTestTexture() override = default;
};

class ShaderAssetFixture : public testing::Test
{
protected:
    static constexpr int32_t kFileIDScale = 100000;

    void SetUp() override;
    void TearDown() override;
    // The device made current for the test; the recording device of m_RendererKind by default.
    virtual std::unique_ptr<GfxDevice> CreateDevice();
    // Classes registered besides the fixture's; a row takes the place of the fixture's row of its
    // class (the test texture's, for one).
    virtual std::vector<NativeClassRegistration> ExtraClasses() const { return {}; }

    // An object of a file to write: made by the test, written and destroyed by WriteFile.
    struct FileObject
    {
        int32_t pathID;
        Object* object;
    };
    // Writes the objects into the folder (externals are path names of other files of the folder)
    // and returns the file's absolute path; the objects are destroyed.
    std::string WriteFile(const std::string& name, const std::vector<FileObject>& objects,
                          const std::vector<std::string>& externals = {});
    // The encoded reference of a file's object, for PPtr fields of objects to write.
    static int32_t Encoded(int32_t fileID, int32_t pathID) { return fileID * kFileIDScale + pathID; }
    int32_t IDOf(const std::string& path, int32_t pathID) { return m_Manager->InstanceIDFromPathAndLocalID(path, pathID); }
    Object* Load(const std::string& path, int32_t pathID) { return m_Manager->LoadObject(IDOf(path, pathID)); }
    // Reads the whole file on a loading thread into the integration list (nothing integrated).
    void ReadFileThreaded(const std::string& path);

    // The sample Data the data builder makes, loaded as the player does (relative names found in
    // dataFolder, the built-in resources at their fixed path), with the console captured.
    struct SampleData
    {
        ScriptMapper* mapper = nullptr;
        // The mapper's shaders by its names.
        std::vector<std::pair<std::string, Shader*>> shaders;
        // The materials of level 0's shared assets by name, whatever their path IDs.
        std::map<std::string, Zentro::Material*> materials;
        // The built-in "Default-Diffuse.mat".
        Zentro::Material* builtin = nullptr;
        // The console output of the whole load.
        std::string output;
    };
    SampleData LoadSampleData(const std::string& dataFolder);

    // Run-time objects, destroyed at the end.
    Shader* MakeShader(const std::string& text);
    Zentro::Material* MakeMaterial(Shader* shader);
    ScriptMapper* InstallMapper();
    template <class T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        object->Reset();
        return object;
    }

    std::string PathIn(const std::string& name) const { return m_Folder + "/" + name; }
    const std::vector<std::string>& Errors() const { return m_Errors; }

    RecordingGfxDevice& Recording() { return static_cast<RecordingGfxDevice&>(*m_Device); }

    std::unique_ptr<GfxDevice> m_Device;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
    std::string m_Folder;
    std::vector<std::string> m_Errors;
    int32_t m_RendererKind = kGfxRendererOpenGLES;
};

// The shader texts the tests share.
namespace ShaderTexts
{
// One fixed-function pass that draws the colour property.
inline std::string Plain(const std::string& name, const std::string& extra = "")
{
    return "Shader \"" + name +
           "\" {\nProperties { _Color (\"Color\", Color) = (1,0.5,0.25,1) _MainTex (\"Base\", 2D) = \"white\" {} }\n"
           "SubShader { Pass { Name \"BASE\" Tags { \"LightMode\" = \"Vertex\" } Material { Diffuse [_Color] } "
           "Lighting On SetTexture [_MainTex] { combine texture * primary } } }\n" +
           extra + "}\n";
}
}
