#pragma once
// The shader asset: a text asset whose text is one shader of the shader language, and the runtime
// form built from it. A shader never lacks a runtime form: until its text is parsed, and whenever
// the text fails or nothing in it runs on the device, it uses the process-wide default runtime
// shader, which draws magenta.
//
// Text read on the loading thread only marks the shader for parsing; the parse runs on the main
// thread when the object is integrated, or earlier when another shader names it (a fallback,
// dependency or UsePass found through the script mapper). Main thread only, apart from
// OnLoadedThreaded.

#include <string>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/IntrusiveList.h"

struct ChannelBindings;
namespace ShaderLang
{

class IntShader;
class Pass;
class PropertySheet;
}

class Shader : public TextAsset
{
public:
    static constexpr int32_t kClassID = ClassID::kShader;

    Shader(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()

    void OnLoadedOrCreated(int32_t mode) override;
    // The loading thread's part: a shader that still has the default runtime form is marked for
    // parsing (its runtime form becomes null until then).
    void OnLoadedThreaded(IntegrationEntry& entry) override;
    // The name written after the keyword Shader in the text (empty before the first parse).
    const char* GetName() const override { return m_ShaderName.c_str(); }
    std::string GetScriptClassName() const override { return m_ShaderName; }
    // Stores the text unchanged and parses it; true when the shader is supported afterwards.
    bool SetScriptText(const std::string& text) override;
    bool SetScriptText(const std::string& text, bool raw) override;

    void Parse(const char* text, size_t length);
    void PostLoad();
    bool IsSupported() const;
    bool IsParsePending() const { return m_ParsePending; }

    ShaderLang::IntShader* GetShader() const { return m_Shader; }
    ShaderLang::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    ShaderLang::Pass* GetShadowCollectorPass() const { return m_ShadowCollectorPass; }
    // Null when either index is out of range (reported once per shader).
    const ChannelBindings* ApplyPass(int32_t subShader, int32_t pass,
                                                 const ShaderLang::PropertySheet* sheet);
    // A new copy of the default properties; the caller owns its reference.
    ShaderLang::PropertySheet* MakeProperties() const;
    int32_t GetSubShaderWithTagValue(int32_t tagID, int32_t valueID) const;
    int32_t GetPassCount(int32_t subShader) const;
    int32_t GetRenderQueue() const;

    // The materials using the shader; each material owns its node.
    void AddMaterialUser(IntrusiveListNode& node);
    IntrusiveList& GetMaterialUsers() { return m_MaterialUsers; }

    // The first pass, sub-shaders in order, whose LIGHTMODE tag names the light mode (0-9).
    static ShaderLang::Pass* FindPassByLightMode(const ShaderLang::IntShader& shader, int32_t lightMode);
    // The default Shader object (hide flags 13), made on first request.
    static Shader* GetDefault();
    static ShaderLang::IntShader* GetDefaultIntShader();
    // Drops and rebuilds the runtime form of every loaded shader.
    static void ReloadAll();
    // Deletes the default runtime shader and shuts the shader-language library down.
    static void Cleanup();
    // Installs the lookup of fallbacks, dependencies and UsePass names in the shader language.
    static void InstallShaderFinder();

    static void RegisterClassInfo();

protected:
    ~Shader() override;

private:
    void DropRuntimeShader();

    ShaderLang::IntShader* m_Shader = nullptr;
    ShaderLang::Pass* m_ShadowCasterPass = nullptr;
    ShaderLang::Pass* m_ShadowCollectorPass = nullptr;
    IntrusiveList m_MaterialUsers;
    std::string m_ShaderName;
    bool m_ParsePending = false;
    bool m_ReportedBadPass = false;
};

// The name lookup of the shader language (fallbacks, dependencies, UsePass, Shader.Find): the
// shader's runtime form, parsing it first when it is pending, and its instance ID. A shader whose
// parse is under way (a cycle) is not found.
ShaderLang::IntShader* FindIntShaderByName(const std::string& name, int32_t& instanceID);
