#pragma once
// Deep copies of engine objects at run time. Cloning a game object or one of its components copies
// the whole game object with every component and, through the transform, every game object below
// it. Each clone is a new object of its source's class whose data are copied through the write and
// read passes; references to objects inside the copied set are then redirected to their clones,
// references to anything else (assets, other scene objects) are kept. The clones are complete and
// linked before any of them is woken (as created at run time). Main thread only.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"

class Object;
struct Quaternionf;
struct Vector3f;
namespace Zentro
{
class Component;
}

// The (source instance ID, clone instance ID) pairs of one clone operation, sorted by the source's
// ID; a source is entered once.
class TempRemapTable
{
public:
    using Entry = std::pair<int32_t, int32_t>;
    using Entries = std::vector<Entry, STLAllocator<Entry, kMemSerializationTemp>>;

    TempRemapTable();

    // The clone's instance ID, or 0 when the source is not in the table.
    int32_t Find(int32_t sourceID) const;
    // False (and nothing changes) when the source is already in the table.
    bool Insert(int32_t sourceID, int32_t cloneID);
    void Clear() { m_Entries.clear(); }

    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    Entries::const_iterator begin() const { return m_Entries.begin(); }
    Entries::const_iterator end() const { return m_Entries.end(); }

private:
    Entries m_Entries;
};

// Redirects a reference to a source of the table to its clone; any other reference is kept.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}
    int32_t MapInstanceID(int32_t instanceID, int32_t metaFlags) override;

private:
    const TempRemapTable& m_Table;
};

// The clone of source, named after it with "(Clone)" appended, woken. Null when the copy cannot be
// made (reported).
Object* CloneObject(Object& source);
// The same, with the clone's game object placed at the world position and rotation.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
// The two halves of InstantiateObject for callers that need the table between them: the named and
// placed clone (not woken; null when the copy cannot be made), then the wake of every clone of the
// table.
Object* InstantiateWithRemapTable(Object& source, const Vector3f& position, const Quaternionf& rotation,
                                  TempRemapTable& table);
void AwakeAndActivateClones(TempRemapTable& table);
// Collects, produces, copies and remaps; no naming, no waking. Null for a null source and when the
// copy cannot be made (reported; the table is then left empty).
Object* CloneObjectImpl(Object* source, TempRemapTable& table);

// Gives a freshly produced script behaviour its source's script before any data is copied into it,
// so that its managed fields can be read. Installed by the script host; null removes it.
using CloneScriptReferenceFunction = void (*)(Zentro::Component& source, Zentro::Component& clone);
void SetCloneScriptReferenceFunction(CloneScriptReferenceFunction function);
