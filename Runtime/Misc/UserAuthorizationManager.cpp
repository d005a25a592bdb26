#include "Runtime/Misc/UserAuthorizationManager.h"

#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
class UserAuthorizationManagerOperation : public AsyncOperation
{
public:
    explicit UserAuthorizationManagerOperation(const UserAuthorizationManager& manager) : m_Manager(manager) {}
    bool IsDone() override { return m_Manager.GetRequestedModes() == 0; }
    float GetProgress() override { return 0.0f; }

private:
    const UserAuthorizationManager& m_Manager;
};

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
    Reset();
}

UserAuthorizationManager::~UserAuthorizationManager()
{
    if (m_PendingOperation != nullptr)
        m_PendingOperation->Release();
}

AsyncOperation* UserAuthorizationManager::RequestUserAuthorization(int32_t mode)
{
    if (m_PendingOperation != nullptr)
    {
        ErrorStringAt("A RequestUserAuthorization is already pending.", "Runtime/Utilities/UserAuthorizationManager", 69);
        return new UserAuthorizationManagerErrorOperation();
    }
    if (HasUserAuthorization(mode))
        return new UserAuthorizationManagerErrorOperation();
    m_RequestedModes = mode;
    m_PendingOperation = new UserAuthorizationManagerOperation(*this);
    m_PendingOperation->Retain();
    return m_PendingOperation;
}

bool UserAuthorizationManager::HasUserAuthorization(int32_t mode) const
{
    return (m_GrantedModes & mode) == mode;
}

void UserAuthorizationManager::ReplyToUserAuthorizationRequest(bool reply, bool /*remember*/)
{
    if (reply)
        m_GrantedModes |= m_RequestedModes;
    m_RequestedModes = 0;
    // The operation now reads as done; a coroutine waiting for it goes on.
    if (AsyncOperation* operation = m_PendingOperation)
    {
        m_PendingOperation = nullptr;
        operation->InvokeCoroutine();
        operation->Release();
    }
}

void UserAuthorizationManager::Reset()
{
    m_GrantedModes = 3;
    m_RequestedModes = 0;
    if (AsyncOperation* operation = m_PendingOperation)
    {
        m_PendingOperation = nullptr;
        operation->Release();
    }
}
