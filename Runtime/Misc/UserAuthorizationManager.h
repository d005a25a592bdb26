#pragma once
// Permission requests of scripts for the device's camera and microphone, named by mode bits (1 and
// 2). A request hands out an asynchronous operation that finishes when the user has answered. This
// player has both permissions from the start, so a request for them is finished at once; only
// after the granted bits were reduced does a request stay open until ReplyToUserAuthorizationRequest.
// Main thread only.

#include <cstdint>

class AsyncOperation;
namespace Zentro
{
class Component;
}

class UserAuthorizationManager
{
public:
    static UserAuthorizationManager& Instance();

    UserAuthorizationManager();
    ~UserAuthorizationManager();
    UserAuthorizationManager(const UserAuthorizationManager&) = delete;
    UserAuthorizationManager& operator=(const UserAuthorizationManager&) = delete;

    // A new operation with the caller's reference: already finished when a request is open (that
    // is reported) or when every bit is granted; else pending until the reply.
    AsyncOperation* RequestUserAuthorization(int32_t mode);
    // Every bit of mode is granted (mode 0 always is).
    bool HasUserAuthorization(int32_t mode) const;
    // The bits of the open request; 0 when none is open.
    int32_t GetRequestedModes() const { return m_RequestedModes; }
    // With reply the requested bits join the granted ones; the open request ends either way, the
    // dialog goes and the operation finishes (resuming a coroutine that waits for it). remember has
    // no effect.
    void ReplyToUserAuthorizationRequest(bool reply, bool remember);
    // The script component that draws the question while a request is open (the GUI sends its
    // events to it alone), on a hidden game object made on first demand; null when no request is
    // open or the dialog's script can't be added (reported).
    Zentro::Component* GetAuthorizationDialog();

    int32_t GetGrantedModes() const { return m_GrantedModes; }
    void SetGrantedModes(int32_t modes) { m_GrantedModes = modes; }

    // Both bits granted, no request open (its operation released).
    void Reset();

private:
    int32_t m_GrantedModes = 3;
    int32_t m_RequestedModes = 0;
    AsyncOperation* m_PendingOperation = nullptr;
    // Instance ID of the dialog's game object; 0 when none was made.
    int32_t m_Dialog = 0;
};
