#pragma once
// Asks an outside tester program whether this device can be reached from the internet (phase
// other than 1: message 253 with the network manager's port, answered by 254 or by the tester
// connecting back) or behind which NAT it is (phase 1: the kit's NAT type detection). The network
// manager owns at most one and runs its update every frame, copying the status. Timeouts count on
// the kit's clock.

#include <cstdint>

#include "Platform/NetKit/NetKit.h"

class NetworkManager;

class ConnectionTester
{
public:
    // Status codes of a finished or failed test.
    enum : int32_t
    {
        kError = -2,
        kUndetermined = -1,
        kReachedFromOutside = 2,
        kTesterReplied = 3,
    };
    static constexpr uint64_t kTimeoutSeconds = 60;

    ConnectionTester(NetworkManager& manager, const SystemAddress& tester);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Starts the tester's own peer and connects it to the tester; false when the kit refuses.
    bool Start(int32_t phase);
    // The status after handling what arrived (and the 60-second limit).
    int32_t Update();
    // Ends the test with the status and shuts the tester's peer down.
    void SetStatus(int32_t status);
    int32_t GetStatus() const { return m_Status; }
    int32_t GetPhase() const { return m_Phase; }
    // The status a NAT type reported by the tester gives; -2 for a type outside 0 to 4.
    static int32_t StatusOfNATType(int32_t type);

private:
    void StartTest();

    NetworkManager& m_Manager;
    NetKitPeer* m_Peer = nullptr;
    SystemAddress m_TesterAddress;
    int32_t m_Status = kUndetermined;
    int32_t m_Phase = 0;
    uint64_t m_StartTime = 0;
};
