/*
 * Keeps one table, shared by all callers, that gives tag names small integers. Looking up a name
 * adds it when it is new, while looking up an ID only reads.
 */
#include "External/shaderlang/Library/ShaderTags.h"

#include <cctype>
#include <map>

namespace ShaderLang
{
namespace
{
struct CaseInsensitiveLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        const size_t length = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < length; ++i)
        {
            // The cast matters because tolower is undefined for negative char values other than
            // EOF.
            const int ca = std::tolower(static_cast<unsigned char>(a[i]));
            const int cb = std::tolower(static_cast<unsigned char>(b[i]));
            if (ca != cb)
                return ca < cb;
        }
        return a.size() < b.size();
    }
};

std::map<std::string, int32_t, CaseInsensitiveLess>& Tags()
{
    static std::map<std::string, int32_t, CaseInsensitiveLess> tags;
    return tags;
}
}

int32_t GetShaderTagID(const std::string& name)
{
    auto& tags = Tags();
    auto found = tags.find(name);
    if (found != tags.end())
        return found->second;
    // Entries are never removed singly, so the size is the next free ID: with 0, 1 and 2 taken, a
    // new name gets 3.
    const int32_t id = static_cast<int32_t>(tags.size());
    tags.emplace(name, id);
    return id;
}

std::string GetShaderTagName(int32_t id)
{
    for (const auto& entry : Tags())
        if (entry.second == id)
            return entry.first;
    return "<unknown tag>";
}

void ClearShaderTags()
{
    Tags().clear();
}
}
