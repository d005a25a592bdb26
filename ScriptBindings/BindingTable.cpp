/*
 * Gathers the rows of the listed binding files into one sorted table and hands it to the script
 * host. EngineTable calls each accessor in kBindingFiles, appends the rows it returns and sorts
 * the result with RegistersBefore, which compares class names first and then moves constructors
 * back. The table is a function-local static, so the sort runs once and the pointer given to
 * SetInternalCallTable stays valid afterwards.
 */
#include "ScriptBindings/BindingTable.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "ScriptBindings/BindingFile.h"

namespace
{
InternalCallRows (*const kBindingFiles[])() = {
    &GetAnimationBindings,
    &GetAsyncOperationBindings,
    &GetBaseClassBindings,
    &GetBehaviourBindings,
    &GetCameraBindings,
    &GetComponentBindings,
    &GetGameCenterBindings,
    &GetGizmosBindings,
    &GetGraphicsBindings,
    &GetGUIBindings,
    &GetInputBindings,
    &GetMathBindings,
    &GetMeshBindings,
    &GetNetworkBindings,
    &GetNotificationsAndDeviceBindings,
    &GetObjectBindings,
    &GetParticleSystemBindings,
    &GetPhysicsBindings,
    &GetRandomBindings,
    &GetScriptBehaviourBindings,
    &GetTextAssetBindings,
    &GetTextureBindings,
    &GetTimeBindings,
    &GetTouchScreenKeyboardBindings,
    &GetTransformBindings,
    &GetUtilsBindings,
    &GetZentroEngineApplicationBindings,
    &GetZentroEngineDebugBindings,
    &GetZentroEngineGameObjectBindings,
};

std::string_view ClassPart(const char* name)
{
    std::string_view text(name);
    return text.substr(0, text.find("::"));
}

bool IsConstructor(const char* name)
{
    std::string_view text(name);
    // The name must contain "::", because the part compared starts two characters after the place
    // where it is found.
    return text.substr(text.find("::") + 2) == ".ctor";
}

int CompareWithoutCase(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i)
    {
        // Only ASCII letters are folded. Folding puts GameObject before GUI, since 'a' < 'u',
        // while a plain comparison would put 'U' before 'a'.
        const int x = (a[i] >= 'A' && a[i] <= 'Z') ? a[i] - 'A' + 'a' : a[i];
        const int y = (b[i] >= 'A' && b[i] <= 'Z') ? b[i] - 'A' + 'a' : b[i];
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With equal common parts the shorter name comes first, so GUI precedes GUIClip.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Classes by full name without regard to case, constructors last within a class; the files' own
// order otherwise.
bool RegistersBefore(const InternalCallRow& a, const InternalCallRow& b)
{
    const int byClass = CompareWithoutCase(ClassPart(a.name), ClassPart(b.name));
    if (byClass != 0)
        return byClass < 0;
    return !IsConstructor(a.name) && IsConstructor(b.name);
}

const std::vector<InternalCallRow>& EngineTable()
{
    static const std::vector<InternalCallRow> table = [] {
        std::vector<InternalCallRow> rows;
        for (auto* file : kBindingFiles)
        {
            const InternalCallRows part = file();
            rows.insert(rows.end(), part.rows, part.rows + part.count);
        }
        // The sort must be stable: rows of one class compare equal here unless exactly one is a
        // constructor, and they have to keep their file's order.
        std::stable_sort(rows.begin(), rows.end(), &RegistersBefore);
        return rows;
    }();
    return table;
}
}

void InstallEngineInternalCalls()
{
    const std::vector<InternalCallRow>& table = EngineTable();
    SetInternalCallTable(table.data(), table.size());
}
