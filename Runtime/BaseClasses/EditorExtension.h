#pragma once
// The class between Object and game objects, components and named assets. No fields.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"

class EditorExtension : public Object
{
public:
    static constexpr int32_t kClassID = ClassID::kEditorExtension;

    EditorExtension(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    // A game object that answers true may not be activated.
    virtual bool IsPrefabParent() const { return false; }

    static void RegisterClassInfo();

protected:
    ~EditorExtension() override = default;
};
