/*
 * Tracks the granted permission bits and at most one open request, made up of its bits, an
 * operation and a dialog. A request stores its bits and returns an operation that polls them;
 * while they are non-zero, GetAuthorizationDialog finds or builds the dialog. The reply grants the
 * bits or drops them, zeroes the request, destroys the dialog and then resumes the waiting
 * coroutine.
 */
#include "Runtime/Misc/UserAuthorizationManager.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/ScriptBehaviourHooks.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr const char* kDialogClassName = "UserAuthorizationDialog";
// Hidden from the hierarchy's listings.
constexpr int32_t kDialogHideFlags = 1;

class UserAuthorizationManagerOperation : public AsyncOperation
{
public:
    explicit UserAuthorizationManagerOperation(const UserAuthorizationManager& manager) : m_Manager(manager) {}
    // Reads the manager's live state, so zeroing the requested bits is what finishes the
    // operation.
    bool IsDone() override { return m_Manager.GetRequestedModes() == 0; }
    float GetProgress() override { return 0.0f; }

private:
    const UserAuthorizationManager& m_Manager;
};

// Done from the start; serves both a second request while one is open and a mode that is already
// granted.
class UserAuthorizationManagerErrorOperation : public AsyncOperation
{
public:
    bool IsDone() override { return true; }
    float GetProgress() override { return 0.0f; }
};
}

UserAuthorizationManager& UserAuthorizationManager::Instance()
{
    static UserAuthorizationManager manager;
    return manager;
}

UserAuthorizationManager::UserAuthorizationManager()
{
    // The member initialisers have already made the pending operation null, so Reset finds nothing
    // to release here.
    Reset();
}

// The one instance ends with the process, after the engine and the script runtime: an operation
// still pending then is left to the process's end rather than released into a runtime that is gone.
UserAuthorizationManager::~UserAuthorizationManager() = default;

AsyncOperation* UserAuthorizationManager::RequestUserAuthorization(int32_t mode)
{
    if (m_PendingOperation != nullptr)
    {
        ErrorStringAt("A RequestUserAuthorization is already pending.", "Runtime/Utilities/UserAuthorizationManager", 69);
        return new UserAuthorizationManagerErrorOperation();
    }
    // Mode 0 ends here too, so an open request has at least one bit set and its operation can't
    // read as done early.
    if (HasUserAuthorization(mode))
        return new UserAuthorizationManagerErrorOperation();
    m_RequestedModes = mode;
    m_PendingOperation = new UserAuthorizationManagerOperation(*this);
    // The manager's own reference, beside the caller's; the reply or Reset releases it.
    m_PendingOperation->Retain();
    return m_PendingOperation;
}

bool UserAuthorizationManager::HasUserAuthorization(int32_t mode) const
{
    // Compares with the whole mode: with only 1 granted, mode 3 leaves 1 and fails.
    return (m_GrantedModes & mode) == mode;
}

void UserAuthorizationManager::ReplyToUserAuthorizationRequest(bool reply, bool /*remember*/)
{
    if (reply)
        m_GrantedModes |= m_RequestedModes;
    m_RequestedModes = 0;
    if (Zentro::GameObject* dialog = PPtr<Zentro::GameObject>(m_Dialog).Resolve())
        DestroyObjectImmediately(dialog);
    m_Dialog = 0;
    // The operation now reads as done; a coroutine waiting for it goes on.
    if (AsyncOperation* operation = m_PendingOperation)
    {
        // Cleared before the coroutine runs, so that code resumed there can open a new request
        // without meeting the pending error.
        m_PendingOperation = nullptr;
        operation->InvokeCoroutine();
        operation->Release();
    }
}

Zentro::Component* UserAuthorizationManager::GetAuthorizationDialog()
{
    if (m_RequestedModes == 0)
        return nullptr;
    // Looked up by instance ID, so a dialog destroyed elsewhere resolves to null and is built
    // anew.
    Zentro::GameObject* dialog = PPtr<Zentro::GameObject>(m_Dialog).Resolve();
    if (dialog == nullptr)
    {
        // The dialog's script is a built-in resource: once it is loaded its class is known by name.
        ScriptBehaviourHooks* hooks = GetScriptBehaviourHooks();
        if (hooks != nullptr && hooks->FindScriptByClassName(kDialogClassName) == nullptr)
            GetBuiltinResourceManager().GetResource(ClassID::kMonoScript, kDialogClassName);
        static const char* const kComponents[] = {"Transform", kDialogClassName, nullptr};
        dialog = CreateGameObject("", kComponents);
        if (dialog == nullptr)
            return nullptr;
        m_Dialog = dialog->GetInstanceID();
        dialog->SetHideFlags(kDialogHideFlags);
    }
    return dialog->FindComponentExactClass(ClassID::kMonoBehaviour);
}

void UserAuthorizationManager::Reset()
{
    m_GrantedModes = 3;
    m_RequestedModes = 0;
    if (AsyncOperation* operation = m_PendingOperation)
    {
        m_PendingOperation = nullptr;
        // Drops the manager's reference only; unlike a reply, this resumes no coroutine.
        operation->Release();
    }
}
