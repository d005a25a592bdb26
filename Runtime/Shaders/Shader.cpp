/*
 * Turns shader text into a runtime form of sub-shaders and passes, and answers pass, queue and
 * property requests from it. Each shader owns its form, except that those which fail to parse
 * share one built-in default form, recognized by its pointer. Parse replaces the form and PostLoad
 * then finds the shadow passes, so the two are called in that order. While parsing, the shader
 * language can ask for other shaders by name through FindIntShaderByName, which may parse those
 * first. A stack of shaders in progress stops cycles, and a pending flag marks text still to be
 * parsed.
 */
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/ShaderBuilder.h"
#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/ShaderParser.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "External/shaderlang/Library/SubShader.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// One pass that outputs the constant colour (1,0,1,1), opaque magenta, so anything drawn with it
// stands out.
constexpr const char kDefaultShaderText[] =
    "Shader \"Default\" {\tSubShader { Tags { \"ForceSupported\" = \"True\" } Pass{ Cull Off SetTexture[_Dummy] "
    "{ constantColor (1,0,1,1) combine constant }}}\t \n}";

// The light modes by number, as FindPassByLightMode names them.
constexpr const char* kLightModeNames[] = {
    "ALWAYS",      "VERTEX",       "VERTEXLM",     "VERTEXLMRGBM", "FORWARDBASE",
    "FORWARDADD",  "PREPASSBASE",  "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR",
};
// This and the next constant are positions in kLightModeNames, counted from 0, so reordering that
// table means changing them too.
constexpr int32_t kLightModeShadowCaster = 8;
constexpr int32_t kLightModeShadowCollector = 9;
constexpr int32_t kHiddenEngineObject = 13;

// Shared by all shaders without a form of their own, and deleted only by Cleanup. A shader
// pointing at it must not delete it.
ShaderLang::IntShader* s_DefaultIntShader = nullptr;
Shader* s_DefaultShader = nullptr;
// The shaders whose text is being parsed, innermost last: a lookup that reaches one of them is a
// cycle (A falls back to B, B to A) and finds nothing.
std::vector<const Shader*> s_Parsing;

int32_t RendererKind()
{
    GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? device->GetRenderer() : kGfxRendererOpenGLES20;
}

bool EqualIgnoringCase(const std::string& a, const char* b)
{
    const size_t length = strlen(b);
    if (a.size() != length)
        return false;
    // The casts matter because toupper is undefined for negative values, which a plain char above
    // 127 can be.
    for (size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void BuildDefaultIntShader()
{
    ShaderLang::InitShaderLang();
    ShaderErrors errors;
    std::unique_ptr<ShaderLang::ParserShader> parsed;
    // The length leaves out the terminating zero that sizeof counts.
    std::unique_ptr<ShaderLang::IntShader> shader =
        ShaderLang::ParseShader(kDefaultShaderText, sizeof(kDefaultShaderText) - 1, parsed, errors, RendererKind());
    if (errors.GetErrorCount() != 0 || shader == nullptr)
        ErrorString("Default Shader has errors! Something is wrong.");
    // Whatever the outcome, the default form exists (empty when the text could not be built).
    s_DefaultIntShader = shader != nullptr ? shader.release() : new ShaderLang::IntShader();
    s_DefaultIntShader->PostLoad();
}
}

Shader::Shader(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode)
{
    // Passes are built for the device; without one (the data builder, tools) nothing is built.
    // The parser's state is the main thread's: a shader made on the loading thread waits.
    if (s_DefaultIntShader == nullptr && IsGfxDevice() && mode != kCreationModeLoadingThread)
        BuildDefaultIntShader();
    // May still be null here, without a device or on the loading thread; the query methods check
    // for that.
    m_Shader = s_DefaultIntShader;
    if (mode != kCreationModeLoadingThread)
        PostLoad();
}

Shader::~Shader()
{
    DropRuntimeShader();
    // Only a shader that is not persistent takes its names out of the mapper; a persistent one
    // leaves its entries there.
    if (!IsPersistent())
        if (ScriptMapper* mapper = GetScriptMapperPtr())
            mapper->RemoveShader(*this);
    m_MaterialUsers.Clear();
    if (s_DefaultShader == this)
        s_DefaultShader = nullptr;
}

// Leaves the shader with no form at all, so callers must assign one or mark the text as pending.
// The two shadow passes point into the form and have to be cleared with it.
void Shader::DropRuntimeShader()
{
    if (m_Shader != nullptr && m_Shader != s_DefaultIntShader)
        delete m_Shader;
    m_Shader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
}

void Shader::OnLoadedOrCreated(int32_t mode)
{
    TextAsset::OnLoadedOrCreated(mode);
    Parse(GetScriptText().data(), GetScriptText().size());
    PostLoad();
}

void Shader::OnLoadedThreaded(IntegrationEntry& /*entry*/)
{
    // Gives up the default form so that the text counts as not yet parsed. OnLoadedOrCreated
    // parses it later, or FindIntShaderByName does if another shader asks for this one first.
    if (m_Shader == s_DefaultIntShader)
    {
        m_Shader = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCollectorPass = nullptr;
        m_ParsePending = true;
    }
}

bool Shader::SetScriptText(const std::string& text)
{
    TextAsset::SetScriptText(text, true);
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    Parse(text.data(), text.size());
    PostLoad();
    // True when the text gave a form of its own; after a failed parse the shader holds the default
    // form and this is false.
    return IsSupported();
}

bool Shader::SetScriptText(const std::string& text, bool raw)
{
    // A shader text is stored as given; raw only matters to plain text assets.
    (void)raw;
    return SetScriptText(text);
}

void Shader::Parse(const char* text, size_t length)
{
    // The old form goes before the new text is parsed, so a failure never leaves the previous
    // version in use.
    DropRuntimeShader();
    m_ReportedBadPass = false;
    if (!IsGfxDevice())
    {
        // The text waits for a device: a later lookup or ReloadAll parses it.
        m_Shader = s_DefaultIntShader;
        m_ParsePending = true;
        return;
    }
    m_ParsePending = false;
    if (s_DefaultIntShader == nullptr)
        BuildDefaultIntShader();

    // From here until the erase below, a lookup that leads back to this shader finds nothing
    // instead of parsing it again without end.
    s_Parsing.push_back(this);
    ShaderErrors errors;
    std::unique_ptr<ShaderLang::ParserShader> parsed;
    std::unique_ptr<ShaderLang::IntShader> result = ShaderLang::ParseShader(text, length, parsed, errors, RendererKind());
    // The name is global parser state. Lookups made during the parse can run other parses that
    // overwrite it, and it is right here because FindIntShaderByName puts it back.
    m_ShaderName = ShaderLang::GetCurrentShaderName();
    parsed.reset();
    s_Parsing.erase(std::find(s_Parsing.begin(), s_Parsing.end(), this));

    if (result == nullptr)
    {
        console_printf("Unsupported: %s\n", m_ShaderName.c_str());
        // Why it is unsupported: the parser's and builder's messages, in line order.
        for (const ShaderErrors::ShaderError& error : errors.GetErrors())
            console_printf("  %s at line %d: %s\n", error.warning ? "warning" : "error", error.line,
                           error.message.c_str());
        m_Shader = s_DefaultIntShader;
        return;
    }
    // Without fixed-function support, a first sub-shader flagged as having only shadow passes gets
    // the default pass in front, so pass 0 draws something visible. The shader still keeps its own
    // form, and IsSupported stays true.
    if (!GetGraphicsCaps().hasFixedFunction && s_DefaultIntShader != nullptr && !result->subShaders.empty() &&
        result->subShaders[0]->onlyShadowPasses && !s_DefaultIntShader->subShaders.empty() &&
        !s_DefaultIntShader->subShaders[0]->passes.empty())
    {
        console_printf("Unsupported: %s\n", m_ShaderName.c_str());
        ShaderLang::SubShader& first = *result->subShaders[0];
        ShaderLang::Pass* pass = s_DefaultIntShader->subShaders[0]->passes[0];
        // The pass now belongs to two sub-shaders, so it needs a second reference before it is
        // stored.
        pass->Retain();
        first.passes.insert(first.passes.begin(), pass);
        // Counted along with the insertion, as GetPassCount and FindPassByLightMode go by
        // passCount: 2 becomes 3, and the former passes move up one index.
        ++first.passCount;
    }
    m_Shader = result.release();
}

// Has to follow each change of m_Shader, since dropping the old form cleared the shadow passes. It
// can run many times on the shared default form, once for each shader that falls back to it.
void Shader::PostLoad()
{
    if (m_Shader == nullptr)
        return;
    m_Shader->PostLoad();
    m_ShadowCasterPass = FindPassByLightMode(*m_Shader, kLightModeShadowCaster);
    m_ShadowCollectorPass = FindPassByLightMode(*m_Shader, kLightModeShadowCollector);
}

bool Shader::IsSupported() const
{
    return m_Shader != nullptr && m_Shader != s_DefaultIntShader;
}

ShaderLang::Pass* Shader::FindPassByLightMode(const ShaderLang::IntShader& shader, int32_t lightMode)
{
    if (lightMode < 0 || lightMode > 9)
        return nullptr;
    // The tag ID is fetched on the first call and kept for the rest of the run.
    static const int32_t lightModeTag = ShaderLang::GetShaderTagID("LIGHTMODE");
    for (const auto& sub : shader.subShaders)
    {
        // Looks at the first passCount passes, capped by what is stored: with a count of 2 and
        // three stored passes, the third is not searched. The first match in sub-shader order
        // wins, and the form keeps ownership of it.
        const int32_t count = std::min<int32_t>(sub->passCount, static_cast<int32_t>(sub->passes.size()));
        for (int32_t i = 0; i < count; ++i)
        {
            ShaderLang::Pass* pass = sub->passes[i];
            auto tag = pass->tags.find(lightModeTag);
            if (tag != pass->tags.end() &&
                EqualIgnoringCase(ShaderLang::GetShaderTagName(tag->second), kLightModeNames[lightMode]))
                return pass;
        }
    }
    return nullptr;
}

const ChannelBindings* Shader::ApplyPass(int32_t subShader, int32_t pass, const ShaderLang::PropertySheet* sheet)
{
    ShaderLang::IntShader* shader = m_Shader != nullptr ? m_Shader : s_DefaultIntShader;
    if (shader == nullptr)
        return nullptr;
    // The sub-shader index is checked first, because the pass check reads that sub-shader. The
    // pass limit is the number stored, not the passCount that GetPassCount returns.
    if (subShader < 0 || subShader >= static_cast<int32_t>(shader->subShaders.size()) || pass < 0 ||
        pass >= static_cast<int32_t>(shader->subShaders[subShader]->passes.size()))
    {
        // Callers choose indices from pass counts; a wrong one draws nothing and says so once.
        if (!m_ReportedBadPass)
            ZENTRO_REPORT(FormatString("Shader '%s': there is no pass %d of sub-shader %d (it has %d sub-shaders)",
                                           m_ShaderName.c_str(), pass, subShader,
                                           static_cast<int>(shader->subShaders.size())),
                              kLogModeError, GetInstanceID());
        // One flag serves all bad indices of this shader, and Parse clears it, so new text can
        // report again.
        m_ReportedBadPass = true;
        return nullptr;
    }
    return shader->subShaders[subShader]->passes[pass]->ApplyPass(sheet);
}

ShaderLang::PropertySheet* Shader::MakeProperties() const
{
    const ShaderLang::IntShader* shader = m_Shader != nullptr ? m_Shader : s_DefaultIntShader;
    return shader != nullptr ? shader->MakePropertySheet() : new ShaderLang::PropertySheet();
}

// Gives the first sub-shader whose tag has exactly this value, or -1. Unlike the pass queries, it
// does not turn to the default form when the shader has none.
int32_t Shader::GetSubShaderWithTagValue(int32_t tagID, int32_t valueID) const
{
    if (m_Shader == nullptr)
        return -1;
    for (size_t i = 0; i < m_Shader->subShaders.size(); ++i)
    {
        const auto& tags = m_Shader->subShaders[i]->tags;
        auto found = tags.find(tagID);
        if (found != tags.end() && found->second == valueID)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t Shader::GetPassCount(int32_t subShader) const
{
    const ShaderLang::IntShader* shader = m_Shader != nullptr ? m_Shader : s_DefaultIntShader;
    if (shader == nullptr || subShader < 0 || subShader >= static_cast<int32_t>(shader->subShaders.size()))
        return 0;
    return shader->subShaders[subShader]->passCount;
}

int32_t Shader::GetRenderQueue() const
{
    const ShaderLang::IntShader* shader = m_Shader != nullptr ? m_Shader : s_DefaultIntShader;
    return shader != nullptr ? shader->queue : 2000;
}

void Shader::AddMaterialUser(IntrusiveListNode& node)
{
    // A node sits in one list at a time, so it leaves its present one, perhaps another shader's,
    // before joining this one.
    node.Unlink();
    m_MaterialUsers.PushBack(node);
}

ShaderLang::IntShader* Shader::GetDefaultIntShader()
{
    return s_DefaultIntShader;
}

// Made at first use and then shared. The destructor clears the pointer, so a later call makes a
// new one.
Shader* Shader::GetDefault()
{
    if (s_DefaultShader != nullptr)
        return s_DefaultShader;
    auto* shader = static_cast<Shader*>(Object::ProduceInstance<Shader>(kMemTextAsset, kCreationModeNormal));
    Object::AllocateAndRegisterInstanceID(shader);
    shader->m_Shader = s_DefaultIntShader;
    shader->PostLoad();
    shader->SetHideFlags(kHiddenEngineObject);
    s_DefaultShader = shader;
    return shader;
}

// Works in two rounds. All forms are dropped and marked pending before any text is parsed, so a
// shader that pulls in another cannot pick up its old form. If A falls back to B, parsing A parses
// B through the lookup, and the loop then skips B.
void Shader::ReloadAll()
{
    std::vector<int32_t> ids;
    Object::FindAllDerivedObjectIDs(kClassID, &ids, false);
    std::vector<Shader*> shaders;
    for (int32_t id : ids)
        if (Shader* shader = PPtr<Shader>(id).Resolve())
        {
            shader->DropRuntimeShader();
            shader->m_ParsePending = true;
            shaders.push_back(shader);
        }
    for (Shader* shader : shaders)
    {
        // This shader was given no text to parse, so it takes the shared form again directly.
        if (shader == s_DefaultShader)
        {
            shader->m_Shader = s_DefaultIntShader;
            shader->m_ParsePending = false;
            shader->PostLoad();
            continue;
        }
        // A lookup from an earlier shader of the list may have parsed it already.
        if (!shader->m_ParsePending)
            continue;
        shader->Parse(shader->GetScriptText().data(), shader->GetScriptText().size());
        shader->PostLoad();
    }
}

// Shaders that still point at the shared form have to be gone first: once the global is null,
// DropRuntimeShader no longer recognizes that form as shared and would delete it again.
void Shader::Cleanup()
{
    ShaderLang::SetShaderFinder(nullptr);
    delete s_DefaultIntShader;
    s_DefaultIntShader = nullptr;
    ShaderLang::CleanupShaderLang();
}

void Shader::InstallShaderFinder()
{
    ShaderLang::SetShaderFinder(&FindIntShaderByName);
}

ShaderLang::IntShader* FindIntShaderByName(const std::string& name, int32_t& instanceID)
{
    instanceID = 0;
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (mapper == nullptr)
        return nullptr;
    // Resolving a shader by name can load and parse it, which changes the current name. The outer
    // parse still needs its own, so it is saved here and restored after each step that may parse.
    const std::string parsing = ShaderLang::GetCurrentShaderName();
    Shader* shader = mapper->FindShader(name);
    ShaderLang::SetCurrentShaderName(parsing);
    if (shader == nullptr || std::find(s_Parsing.begin(), s_Parsing.end(), shader) != s_Parsing.end())
        return nullptr;
    // Parses on demand, so the caller gets a finished form even if this shader's turn has not
    // come. If that fails, the default form is returned with this shader's ID.
    if (shader->IsParsePending())
    {
        shader->Parse(shader->GetScriptText().data(), shader->GetScriptText().size());
        shader->PostLoad();
        ShaderLang::SetCurrentShaderName(parsing);
    }
    instanceID = shader->GetInstanceID();
    return shader->GetShader();
}

template <class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(TextAsset, transfer);
    if constexpr (TransferFunction::IsRemapping())
    {
        // The shaders this one needs: fallback, dependencies and UsePass sources, then the
        // fallback by name. Only visited; the runtime form keeps its own copies.
        std::vector<PPtr<Shader>> used;
        if (m_Shader != nullptr)
            for (int32_t id : m_Shader->dependencyShaders)
                used.emplace_back(id);
        transfer.Transfer(used, "usedScriptsPPtrHack");
        // The fallback is looked up by name on each visit; without a mapper, an empty reference is
        // handed on.
        if (m_Shader != nullptr && !m_Shader->fallbackName.empty())
        {
            PPtr<Shader> fallback;
            if (ScriptMapper* mapper = GetScriptMapperPtr())
                fallback = mapper->FindShader(m_Shader->fallbackName);
            transfer.Transfer(fallback, "m_Fallback");
        }
    }
}
ZENTRO_IMPLEMENT_TRANSFER(Shader)

void Shader::RegisterClassInfo()
{
    // The base class is registered first when it is not there yet, because the entry below names
    // it as its parent.
    if (Object::FindClassInfo(TextAsset::kClassID) == nullptr)
        TextAsset::RegisterClassInfo();
    Object::AddClassInfo(kClassID, TextAsset::kClassID, "Shader", static_cast<int32_t>(sizeof(Shader)),
                         &Object::ProduceInstance<Shader>, false);
}
