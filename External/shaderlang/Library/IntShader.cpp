/*
 * Turns a freshly built shader into one that can be drawn, and finds other shaders by name through
 * an installed callback. ResolveFallback comes first, because the sub-shaders it appends must go
 * through the support check in ResolveDependencies. PostLoad follows once the list is settled: it
 * stores indices into subShaders, so adding or erasing entries afterwards would leave
 * pathSubShader pointing at the wrong ones. The shader holds one reference to its default property
 * sheet and gives it up on replacement or destruction.
 */
#include "External/shaderlang/Library/IntShader.h"

#include <cctype>
#include <climits>

#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/ShaderParser.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/Utilities/LogAssert.h"

namespace ShaderLang
{
namespace
{
ShaderFinder g_Finder = nullptr;

// The lookup may parse another shader, which sets the current shader name; it is put back.
IntShader* FindKeepingName(const std::string& name, int32_t& instanceID)
{
    const std::string parsing = GetCurrentShaderName();
    IntShader* found = FindIntShader(name, instanceID);
    SetCurrentShaderName(parsing);
    return found;
}
}

void SetShaderFinder(ShaderFinder finder)
{
    g_Finder = finder;
}

IntShader* FindIntShader(const std::string& name, int32_t& instanceID)
{
    // Cleared first, so a caller reads 0 even when no finder is installed.
    instanceID = 0;
    return g_Finder != nullptr ? g_Finder(name, instanceID) : nullptr;
}

// Matching ignores letter case and allows spaces before the sign but not after it. "Geometry+501"
// gives 2501 and "Geometry 5" gives 2005, while "Geometry + 5" and "GeometryX" return false and
// leave queue untouched. Characters after the digits are ignored.
bool ParseRenderQueue(const std::string& text, int32_t& queue)
{
    static const std::pair<const char*, int32_t> kQueues[] = {
        {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
    };
    std::string value = text;
    for (char& c : value)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& entry : kQueues)
    {
        const std::string name = entry.first;
        if (value.compare(0, name.size(), name) != 0)
            continue;
        if (value.size() == name.size())
        {
            queue = entry.second;
            return true;
        }
        size_t i = name.size();
        while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i])))
            ++i;
        bool negative = false;
        if (i < value.size() && (value[i] == '+' || value[i] == '-'))
            negative = value[i++] == '-';
        if (i >= value.size() || !std::isdigit(static_cast<unsigned char>(value[i])))
            continue;
        int64_t offset = 0;
        // Digits stop accumulating once the offset passes INT_MAX, though they are still consumed.
        // The 64-bit value stays below about 2.2e10, so the sum cannot overflow before it is
        // clamped.
        for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
            if (offset <= INT_MAX)
                offset = offset * 10 + (value[i] - '0');
        const int64_t sum = entry.second + (negative ? -offset : offset);
        queue = sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int32_t>(sum);
        return true;
    }
    return false;
}

IntShader::IntShader() : m_DefaultProperties(new PropertySheet())
{
}

IntShader::~IntShader()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
}

void IntShader::SetDefaultProperties(PropertySheet* sheet)
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    m_DefaultProperties = sheet;
}

PropertySheet* IntShader::MakePropertySheet() const
{
    return m_DefaultProperties != nullptr ? new PropertySheet(*m_DefaultProperties) : new PropertySheet();
}

void IntShader::ResolveFallback()
{
    if (fallbackName.empty())
        return;
    int32_t instanceID = 0;
    IntShader* fallback = FindKeepingName(fallbackName, instanceID);
    // A shader found as its own fallback counts as missing; otherwise the loop below would append
    // to the very list it is walking.
    if (fallback == nullptr || fallback == this)
    {
        console_printf("Shader '%s': fallback shader '%s' not found\n", GetCurrentShaderName().c_str(), fallbackName.c_str());
        return;
    }
    subShaders.reserve(subShaders.size() + fallback->subShaders.size());
    // The copies go after the shader's own sub-shaders, so PostLoad, which takes the first match,
    // prefers the shader's own.
    for (const auto& sub : fallback->subShaders)
        subShaders.push_back(std::make_unique<SubShader>(*sub));
    dependencyShaders.push_back(instanceID);
}

void IntShader::ResolveDependencies()
{
    for (const auto& dependency : dependencies)
    {
        int32_t instanceID = 0;
        IntShader* found = FindKeepingName(dependency.second, instanceID);
        if (found != nullptr && found != this)
            dependencyShaders.push_back(instanceID);
        else
            console_printf("Shader '%s': dependency '%s' shader '%s' not found\n", GetCurrentShaderName().c_str(),
                           dependency.first.c_str(), dependency.second.c_str());
    }
    // Walked from the back so that an erase shifts only entries already tested. Copies taken from
    // the fallback are tested here against this shader's default properties, not the fallback's.
    for (size_t i = subShaders.size(); i-- > 0;)
        if (!subShaders[i]->IsSupported(m_DefaultProperties))
            subShaders.erase(subShaders.begin() + static_cast<std::ptrdiff_t>(i));
    for (const auto& sub : subShaders)
        sub->ComputeChannels(m_DefaultProperties);
}

void IntShader::PostLoad()
{
    for (const auto& sub : subShaders)
        sub->ComputePassKinds();
    // Each path takes the first sub-shader within the LOD limit that has a pass for it, or -1 if
    // there is none. With LODs 300 and 200 and a limit of 250, index 1 is the earliest candidate.
    const int32_t maxLOD = maximumLOD == -1 ? GetGlobalMaximumLOD() : maximumLOD;
    for (int32_t path = 0; path < 4; ++path)
    {
        pathSubShader[path] = -1;
        for (size_t i = 0; i < subShaders.size(); ++i)
            if (subShaders[i]->lod <= maxLOD && (subShaders[i]->passKinds & (1 << path)) != 0)
            {
                pathSubShader[path] = static_cast<int32_t>(i);
                break;
            }
    }
    // A later sub-shader never serves forward or pre-pass rendering when an earlier one already
    // serves a lower path.
    for (int32_t path = 2; path < 4; ++path)
        for (int32_t lower = 0; lower < path; ++lower)
            if (pathSubShader[lower] != -1 && pathSubShader[lower] < pathSubShader[path])
                pathSubShader[path] = -1;

    queue = 2000;
    // Only the first sub-shader's tags count here, whichever sub-shader the paths selected above.
    const int32_t queueTag = GetTag(GetShaderTagID("QUEUE"), true);
    if (queueTag != -1)
    {
        const std::string value = GetShaderTagName(queueTag);
        if (!ParseRenderQueue(value, queue))
        {
            ErrorStringAt(("Undefined Queue: '" + value + "'").c_str(), "External/shaderlang/Library/intshader", 188);
            queue = 2000;
        }
    }
    ignoreProjector = GetTag(GetShaderTagID("IGNOREPROJECTOR"), true) == GetShaderTagID("true");
}

// Returns the tag's value ID from the first sub-shader that defines it, or -1. With firstOnly the
// search ends after sub-shader 0 even if a later one has the tag.
int32_t IntShader::GetTag(int32_t tag, bool firstOnly) const
{
    for (const auto& sub : subShaders)
    {
        auto found = sub->tags.find(tag);
        if (found != sub->tags.end())
            return found->second;
        if (firstOnly)
            break;
    }
    return -1;
}
}
