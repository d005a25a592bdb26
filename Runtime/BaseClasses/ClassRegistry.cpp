// The class registry half of Object: class IDs to class records, names and callbacks, and the
// derived-from bit matrix. Filled on the main thread at start-up, read-only (and read from any
// thread without a lock) afterwards.
#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/DynamicBitset.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

struct ClassRegistry
{
    std::vector<ClassCallbacks> callbacks;
    std::map<int32_t, ClassInfo, std::less<int32_t>, STLAllocator<std::pair<const int32_t, ClassInfo>, kMemPermanent>>
        classes;
    // Keys point into the class records' names, which stay put in their map nodes.
    std::map<const char*, int32_t, CStringLess, STLAllocator<std::pair<const char* const, int32_t>, kMemPermanent>>
        names;
    // The class records again, indexed by class ID (null where no class is registered): every object
    // produced and every file entry read asks for its class, which takes one index here instead of a
    // walk down the map. The records stay put in their map nodes, so the pointers stay valid.
    std::vector<const ClassInfo*, STLAllocator<const ClassInfo*, kMemPermanent>> byClassID;
    // The records FindProducibleClassInfo gives, by class ID: those below the matrix width that
    // are not abstract and have a factory; null elsewhere. Rebuilt with every change above.
    std::vector<const ClassInfo*, STLAllocator<const ClassInfo*, kMemPermanent>> producible;
    DynamicBitset registered;
    // Bit (base + derived * matrixWidth) is set when derived is base or derives from it.
    DynamicBitset derivedFrom;
    int32_t maximumClassID = 0;
    int32_t matrixWidth = 0;
};

ClassRegistry& Registry()
{
    // Never destroyed: objects may still ask for class names while the process exits.
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

bool IsInMatrix(int32_t classID, int32_t width)
{
    return classID >= 0 && classID < width;
}
}

// The producible table's start and size, as plain values: the look-up of every object a file
// produces then takes neither the registry's first-use guard nor the vector's size division.
const ClassInfo* const* Object::s_Producible = nullptr;
size_t Object::s_ProducibleCount = 0;

// Rebuilds the producible table after any change to the class records or the matrix width.
void Object::RefreshProducibleClasses()
{
    ClassRegistry& registry = Registry();
    const size_t width = static_cast<size_t>(std::max(registry.matrixWidth, 0));
    const size_t count = std::min(width, registry.byClassID.size());
    registry.producible.assign(count, nullptr);
    for (size_t classID = 0; classID < count; ++classID)
    {
        const ClassInfo* info = registry.byClassID[classID];
        if (info != nullptr && !info->isAbstract && info->factory != nullptr)
            registry.producible[classID] = info;
    }
    if (count == 0)
        decltype(registry.producible)().swap(registry.producible);
    s_Producible = registry.producible.data();
    s_ProducibleCount = count;
}

void RegisterMaximumClassID(int32_t maximum) { Registry().maximumClassID = maximum > 0 ? maximum : 0; }

void Object::RegisterClassCallbacks(int32_t classID, ClassCallback registerClassInfo, ClassCallback initializeClass,
                                    ClassCallback cleanupClass)
{
    if (classID < 0)
    {
        ZENTRO_REPORT(FormatString("Class ID %d is negative and cannot be registered", classID), kLogModeInternalError, 0);
        return;
    }
    std::vector<ClassCallbacks>& table = Registry().callbacks;
    if (static_cast<size_t>(classID) >= table.size())
        table.resize(static_cast<size_t>(classID) + 1);
    ClassCallbacks& entry = table[classID];
    if (entry.registerClassInfo != nullptr || entry.initializeClass != nullptr || entry.cleanupClass != nullptr)
        ZENTRO_REPORT(FormatString("ClassID: %d is already registered. ClassID's have to be unique", classID),
                      kLogModeInternalError, 0);
    entry.registerClassInfo = registerClassInfo;
    entry.initializeClass = initializeClass;
    entry.cleanupClass = cleanupClass;
}

void Object::AddClassInfo(int32_t classID, int32_t baseClassID, const char* name, int32_t size, ObjectFactory factory,
                          bool isAbstract)
{
    if (classID < 0)
    {
        ZENTRO_REPORT(FormatString("Class ID %d is negative and cannot be registered", classID), kLogModeInternalError, 0);
        return;
    }
    ClassRegistry& registry = Registry();
    if (registry.classes.count(classID) != 0)
        return;

    const ClassInfo* base = nullptr;
    if (baseClassID != -1)
    {
        base = FindClassInfo(baseClassID);
        if (base == nullptr)
            ZENTRO_REPORT(FormatString("Class %s (ID %d) names base class ID %d, which is not registered",
                                       name != nullptr ? name : "", classID, baseClassID),
                          kLogModeInternalError, 0);
    }

    ClassInfo& info = registry.classes[classID];
    info.base = base;
    info.factory = factory;
    info.classID = classID;
    info.className = name != nullptr ? name : "";
    info.size = size;
    info.isAbstract = isAbstract;
    registry.names.emplace(info.className.c_str(), classID);
    if (static_cast<size_t>(classID) >= registry.byClassID.size())
        registry.byClassID.resize(static_cast<size_t>(classID) + 1, nullptr);
    registry.byClassID[static_cast<size_t>(classID)] = &info;
    RefreshProducibleClasses();
}

void Object::RegisterClassInfo()
{
    AddClassInfo(kClassID, -1, "Object", static_cast<int32_t>(sizeof(Object)), nullptr, true);
}

void Object::InitializeAllClasses()
{
    CreateInstanceIDMap();
    ClassRegistry& registry = Registry();
    if (registry.callbacks.empty())
        return;

    // Each register-info enters its bases first, so classes without an entry of their own (Object,
    // GlobalGameManager) come in through the classes derived from them.
    for (size_t classID = 0; classID < registry.callbacks.size(); ++classID)
        if (ClassCallback registerInfo = registry.callbacks[classID].registerClassInfo)
            registerInfo();

    const int32_t highest = registry.classes.empty() ? -1 : registry.classes.rbegin()->first;
    if (registry.maximumClassID == 0)
        registry.maximumClassID = highest + 1;
    else if (registry.maximumClassID < highest + 1)
        // Classes at or above the maximum stay out of the matrices: they are found by ID and name,
        // but derive from nothing, not even from themselves.
        ZENTRO_REPORT("Predefined maximum classID is too low. Please change RegisterMaximumClassID in "
                      "RegisterAllClasses to the highest possible classID used in a player + 1.",
                      kLogModeInternalError, 0);

    const int32_t width = registry.maximumClassID;
    registry.matrixWidth = width;
    registry.registered.Resize(static_cast<size_t>(width));
    registry.derivedFrom.Resize(static_cast<size_t>(width) * static_cast<size_t>(width));
    for (const auto& [derived, info] : registry.classes)
    {
        if (!IsInMatrix(derived, width))
            continue;
        registry.registered.Set(static_cast<size_t>(derived));
        const size_t row = static_cast<size_t>(derived) * static_cast<size_t>(width);
        for (const ClassInfo* base = &info; base != nullptr; base = base->base)
            if (IsInMatrix(base->classID, width))
                registry.derivedFrom.Set(row + static_cast<size_t>(base->classID));
    }
    RefreshProducibleClasses();
}

void Object::CallInitializeClass()
{
    const std::vector<ClassCallbacks>& table = Registry().callbacks;
    for (size_t classID = 0; classID < table.size(); ++classID)
        if (ClassCallback initialize = table[classID].initializeClass)
            initialize();
}

void Object::CleanupAllClasses()
{
    ClassRegistry& registry = Registry();
    for (size_t classID = 0; classID < registry.callbacks.size(); ++classID)
        if (ClassCallback cleanup = registry.callbacks[classID].cleanupClass)
            cleanup();
    std::vector<ClassCallbacks>().swap(registry.callbacks);
    DestroyInstanceIDMap();

    // The whole registry goes, so that a later start-up builds it afresh.
    registry.names.clear();
    decltype(registry.byClassID)().swap(registry.byClassID);
    registry.classes.clear();
    registry.registered.Clear();
    registry.derivedFrom.Clear();
    registry.maximumClassID = 0;
    registry.matrixWidth = 0;
    RefreshProducibleClasses();
}

const ClassInfo* Object::FindClassInfo(int32_t classID)
{
    // Class IDs come from files too: anything outside the table (negative included) is no class.
    const auto& byClassID = Registry().byClassID;
    return static_cast<uint32_t>(classID) < byClassID.size() ? byClassID[static_cast<uint32_t>(classID)] : nullptr;
}

const ClassCallbacks* Object::FindClassCallbacks(int32_t classID)
{
    const std::vector<ClassCallbacks>& table = Registry().callbacks;
    if (classID < 0 || static_cast<size_t>(classID) >= table.size())
        return nullptr;
    const ClassCallbacks& entry = table[classID];
    if (entry.registerClassInfo == nullptr && entry.initializeClass == nullptr && entry.cleanupClass == nullptr)
        return nullptr;
    return &entry;
}

int32_t Object::GetBaseClassID(int32_t classID)
{
    const ClassInfo* info = FindClassInfo(classID);
    return info != nullptr && info->base != nullptr ? info->base->classID : 0;
}

const char* Object::ClassNameOfID(int32_t classID)
{
    const ClassInfo* info = FindClassInfo(classID);
    return info != nullptr ? info->className.c_str() : "";
}

int32_t Object::ClassIDFromName(const char* name)
{
    if (name == nullptr)
        return -1;
    const auto& names = Registry().names;
    auto found = names.find(name);
    return found != names.end() ? found->second : -1;
}

const char* Object::ClassNameOfInstance(const Object* object)
{
    return object != nullptr ? ClassNameOfID(object->GetClassID()) : "";
}

bool Object::IsClassDerivedFrom(int32_t derivedClassID, int32_t baseClassID)
{
    // IDs come from files too: both are checked against the width the matrix was built with before
    // the bit index is formed, so no int can reach past the matrix (or overflow the index).
    const ClassRegistry& registry = Registry();
    const int32_t width = registry.matrixWidth;
    if (!IsInMatrix(derivedClassID, width) || !IsInMatrix(baseClassID, width))
        return false;
    return registry.derivedFrom.Test(static_cast<size_t>(baseClassID) +
                                     static_cast<size_t>(derivedClassID) * static_cast<size_t>(width));
}

bool Object::InheritsFromClass(const Object* object, int32_t classID)
{
    return object != nullptr && IsClassDerivedFrom(object->GetClassID(), classID);
}

void Object::CollectDerivedClassIDs(int32_t baseClassID, std::vector<int32_t>& out, bool onlyNonAbstract)
{
    for (const auto& [classID, info] : Registry().classes)
    {
        if (onlyNonAbstract && info.isAbstract)
            continue;
        if (IsClassDerivedFrom(classID, baseClassID))
            out.push_back(classID);
    }
}

int32_t Object::GetDerivedFromMatrixWidth() { return Registry().matrixWidth; }

