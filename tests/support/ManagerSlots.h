#pragma once
// The managers of a native test's world: each made with its defaults in its slot, and the slots
// emptied again before the test destroys them.

#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"

// A manager of the slot's class, made with its defaults, in its slot.
template <class T = GameManager>
T* PutManager(int32_t slot)
{
    Object* made = Object::Produce(GetManagerSlotTable().managerClassIDs[slot], 0, kMemBaseObject, kCreationModeNormal);
    EXPECT_NE(made, nullptr) << GetManagerSlotClassName(slot);
    made->Reset();
    made->OnLoadedOrCreated(kCreatedAtRuntime);
    SetManagerSlot(slot, static_cast<GameManager*>(made));
    return static_cast<T*>(made);
}

// Every slot empty; the managers stay alive.
inline void ClearManagerSlots()
{
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        SetManagerSlot(slot, nullptr);
}
