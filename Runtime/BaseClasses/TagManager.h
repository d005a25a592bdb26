#pragma once
// The project's tag and layer names as the main data file stores them. The names live in the
// process-wide tables of Tags.h: writing collects them from there, reading re-registers the
// built-in names first and then the file's user tags (numbered from 20000 in list order) and user
// layers 8-31.

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

class TagManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kTagManager;

    TagManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()

    static void RegisterClassInfo();

protected:
    // The tables stay as they are.
    ~TagManager() override = default;
};

// The tag manager of its manager slot, or null.
TagManager* GetTagManager();
