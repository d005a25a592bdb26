#pragma once
// Registers the engine's native classes, with the rows a test adds (its own doubles, or engine
// classes its program links beyond the hand-kept list), and starts them as the player does.

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"

// The engine's native rows followed by the added ones; an added row takes the place of the engine's
// row of its class.
inline std::vector<NativeClassRegistration> NativeClassesWith(std::initializer_list<NativeClassRegistration> added)
{
    size_t count;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    std::vector<NativeClassRegistration> all;
    for (size_t i = 0; i < count; ++i)
        if (std::none_of(added.begin(), added.end(),
                         [&](const NativeClassRegistration& row) { return row.classID == natives[i].classID; }))
            all.push_back(natives[i]);
    all.insert(all.end(), added.begin(), added.end());
    return all;
}

// Enters the rows in the class table and every class's register-info.
inline void RegisterClasses(const std::vector<NativeClassRegistration>& all)
{
    RegisterClassTable(all.data(), all.size());
    Object::InitializeAllClasses();
}

// Registers the rows, then gives out the message IDs, runs the classes' initialize callbacks (which
// add their message handlers), builds the dispatch tables and finds the manager slots' classes.
inline void StartClasses(const std::vector<NativeClassRegistration>& all)
{
    RegisterClasses(all);
    MessageHandler::Instance().AssignMessageIDs();
    Object::CallInitializeClass();
    MessageHandler::Instance().BuildDispatchTables();
    InitializeManagerClassIDs();
}

inline void RegisterClassesWith(std::initializer_list<NativeClassRegistration> added)
{
    RegisterClasses(NativeClassesWith(added));
}

inline void StartClassesWith(std::initializer_list<NativeClassRegistration> added)
{
    StartClasses(NativeClassesWith(added));
}
