/*
 * Checks how an engine object and its managed wrapper are tied together and taken apart. The
 * fixture installs a small script host and makes one object with a wrapper carrying its ID and
 * pointer. Each test then binds, weakens, strengthens or releases the pair and inspects the host's
 * handle table together with the pointers on both sides. A handle left in the table after release
 * or destruction is a leak.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ClassRegistryFixture.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ScriptingObjectHooks.h"
#include "support/ConsoleCapture.h"

// Kept at global scope because ScriptingObjectPtr has to point to this very type; inside the
// unnamed namespace it would be a different one.
struct ScriptingObject
{
    int32_t instanceID;
    Object* native;
    bool alive = true;
};

namespace
{
// A managed runtime in miniature: handles name wrappers; a weak handle's target is gone once the
// wrapper is no longer alive.
class FakeScriptHost : public ScriptingObjectHooks
{
public:
    struct Handle
    {
        ScriptingObjectPtr target;
        bool weak;
    };

    uint32_t NewPinnedHandle(ScriptingObjectPtr target) override { return Add({target, false}); }
    uint32_t NewWeakHandle(ScriptingObjectPtr target) override { return Add({target, true}); }
    ScriptingObjectPtr GetHandleTarget(uint32_t handle) override
    {
        // A freed or unknown handle makes at() throw, so using one fails the test.
        const Handle& entry = handles.at(handle);
        return entry.target != nullptr && entry.target->alive ? entry.target : nullptr;
    }
    // erase returns how many entries it removed, so freeing a handle twice, or one never given
    // out, fails here.
    void FreeHandle(uint32_t handle) override { EXPECT_EQ(handles.erase(handle), 1u) << handle; }
    int32_t GetInstanceIDField(ScriptingObjectPtr wrapper) override { return wrapper->instanceID; }
    Object* GetNativePointerField(ScriptingObjectPtr wrapper) override { return wrapper->native; }
    void SetNativePointerField(ScriptingObjectPtr wrapper, Object* native) override { wrapper->native = native; }

    std::map<uint32_t, Handle> handles;

private:
    uint32_t Add(Handle handle)
    {
        // Counting up first makes 1 the first handle and leaves 0 to mean none. Numbers are not
        // reused, so a stale handle cannot pass for a newer one.
        handles[++m_Next] = handle;
        return m_Next;
    }
    uint32_t m_Next = 0;
};

class ScriptingBinding : public ClassRegistryFixture
{
protected:
    void SetUp() override
    {
        ClassRegistryFixture::SetUp();
        SetScriptingObjectHooks(&m_Host);
        m_Object = Make(EditorExtension::kClassID);
        // Filled in by hand and not yet bound: no handle exists until a test calls
        // SetScriptingObject.
        m_Wrapper = {m_Object->GetInstanceID(), m_Object};
    }
    FakeScriptHost m_Host;
    Object* m_Object = nullptr;
    ScriptingObject m_Wrapper{};
};

TEST_F(ScriptingBinding, BindingPinsTheWrapperAndReleasingClearsItsNativePointer)
{
    Object::SetScriptingObject(m_Object, &m_Wrapper);
    ASSERT_NE(m_Object->GetScriptingHandle(), 0u);
    EXPECT_EQ(m_Object->GetCachedScriptingObject(), &m_Wrapper);
    EXPECT_FALSE(m_Host.handles.at(m_Object->GetScriptingHandle()).weak);
    EXPECT_EQ(ScriptingObjectToNative(&m_Wrapper), m_Object);

    Object::SetScriptingObject(m_Object, nullptr);
    EXPECT_EQ(m_Object->GetScriptingHandle(), 0u);
    EXPECT_EQ(m_Object->GetCachedScriptingObject(), nullptr);
    // Only the pointer is cleared; the wrapper keeps its instance ID, which the look-up below
    // relies on.
    EXPECT_EQ(m_Wrapper.native, nullptr);
    EXPECT_TRUE(m_Host.handles.empty());
    // Without the cached pointer the wrapper's instance ID finds the object.
    EXPECT_EQ(ScriptingObjectToNative(&m_Wrapper), m_Object);
    EXPECT_EQ(ScriptingObjectToNative(nullptr), nullptr);
}

TEST_F(ScriptingBinding, WeakDuringCollectionThenStrongAgainWhileTheWrapperLives)
{
    Object::SetScriptingObject(m_Object, &m_Wrapper);
    Object::MakeScriptingHandleWeak(m_Object);
    // Still one entry: the weak handle has replaced the pinned one, which was freed.
    ASSERT_EQ(m_Host.handles.size(), 1u);
    EXPECT_TRUE(m_Host.handles.at(m_Object->GetScriptingHandle()).weak);
    EXPECT_EQ(m_Object->GetCachedScriptingObject(), nullptr);
    EXPECT_EQ(m_Wrapper.native, nullptr);

    EXPECT_TRUE(Object::MakeScriptingHandleStrong(m_Object));
    ASSERT_EQ(m_Host.handles.size(), 1u);
    EXPECT_FALSE(m_Host.handles.at(m_Object->GetScriptingHandle()).weak);
    EXPECT_EQ(m_Object->GetCachedScriptingObject(), &m_Wrapper);
}

TEST_F(ScriptingBinding, StrongAgainFailsOnceTheWrapperWasCollected)
{
    Object::SetScriptingObject(m_Object, &m_Wrapper);
    Object::MakeScriptingHandleWeak(m_Object);
    // Plays the part of the collector: from here on the host returns null for the handle's target.
    m_Wrapper.alive = false;
    // A failed attempt also frees the weak handle and resets the object's handle to 0.
    EXPECT_FALSE(Object::MakeScriptingHandleStrong(m_Object));
    EXPECT_EQ(m_Object->GetScriptingHandle(), 0u);
    EXPECT_EQ(m_Object->GetCachedScriptingObject(), nullptr);
    EXPECT_TRUE(m_Host.handles.empty());
}

TEST_F(ScriptingBinding, StrongWithoutAHandleChangesNothing)
{
    EXPECT_FALSE(Object::MakeScriptingHandleStrong(m_Object));
    Object::MakeScriptingHandleWeak(m_Object);
    EXPECT_EQ(m_Object->GetScriptingHandle(), 0u);
    EXPECT_TRUE(m_Host.handles.empty());
}

TEST_F(ScriptingBinding, DestructionReleasesStrongAndWeakHandles)
{
    Object::SetScriptingObject(m_Object, &m_Wrapper);
    Destroy(m_Object);
    EXPECT_TRUE(m_Host.handles.empty());
    EXPECT_EQ(m_Wrapper.native, nullptr);

    Object* other = Make(EditorExtension::kClassID);
    ScriptingObject wrapper{other->GetInstanceID(), other};
    Object::SetScriptingObject(other, &wrapper);
    Object::MakeScriptingHandleWeak(other);
    // Destroyed while the local wrapper still exists, since releasing the handle may write to it.
    Destroy(other);
    EXPECT_TRUE(m_Host.handles.empty());
}

TEST_F(ScriptingBinding, RebindingFreesThePreviousHandle)
{
    ScriptingObject second{m_Object->GetInstanceID(), m_Object};
    Object::SetScriptingObject(m_Object, &m_Wrapper);
    Object::SetScriptingObject(m_Object, &second);
    // One entry after two bindings shows that the first handle was freed and not just overwritten.
    EXPECT_EQ(m_Host.handles.size(), 1u);
    EXPECT_EQ(m_Object->GetCachedScriptingObject(), &second);
    Object::SetScriptingObject(m_Object, nullptr);
    EXPECT_TRUE(m_Host.handles.empty());
}

TEST_F(ScriptingBinding, WithoutAScriptHostNothingIsBound)
{
    // Removed after SetUp has made the object, so only the binding calls run without a host.
    SetScriptingObjectHooks(nullptr);
    ConsoleCapture capture;
    Object::SetScriptingObject(m_Object, &m_Wrapper);
    EXPECT_NE(capture.Take().find("Cannot bind a managed object: no script host is installed"), std::string::npos);
    EXPECT_EQ(m_Object->GetScriptingHandle(), 0u);
    // The wrapper still holds the pointer given in SetUp, but its fields are read through the
    // host, so the result is null.
    EXPECT_EQ(ScriptingObjectToNative(&m_Wrapper), nullptr);
}
}
