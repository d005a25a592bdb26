#pragma once
// The master-server interface (global slot 16): a server announces itself as one row of its game
// type's table on a master server, through the kit's database client on the network manager's
// peer, and any peer queries the host list of a game type over a second peer of its own. Results
// reach scripts as "OnMasterServerEvent", "OnFailedToConnectToMasterServer" and
// "OnDisconnectedFromMasterServer". Polled once per frame after the network manager. Main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/NetKit/NetKit.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

// One host of a decoded host list.
struct HostRecord
{
    int32_t useNAT = 0;
    std::string gameType;
    std::string gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    std::vector<std::string> ip;
    int32_t port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

class MasterServerInterface : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kMasterServerInterface;
    static constexpr uint16_t kDefaultPort = 23466;

    MasterServerInterface(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    void NetworkUpdate() override;
    void NetworkOnApplicationQuit() override;

    // --- Entry points (tests; scripts have none) ---
    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void SendHostUpdate();
    void UnregisterHost();
    void StopQueries();
    void QueryHostList(const std::string& gameType);
    const std::vector<HostRecord>& GetHostList() const { return m_HostList; }

    // Packets from the master-server address, on either peer.
    void ProcessPacket(const NetKitPacket& packet);

    const SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetMasterServerAddress(const SystemAddress& address) { m_MasterServerAddress = address; }
    int32_t GetRowIdentifier() const { return m_RowIdentifier; }
    bool IsRegistered() const { return m_Registered; }
    void SetUpdateRate(int32_t seconds) { m_UpdateRate = seconds; }
    void SetDedicatedServer(bool dedicated) { m_Dedicated = dedicated; }
    NetKitPeer* GetQueryPeer() { return m_QueryPeer; }

    static void RegisterClassInfo();

protected:
    ~MasterServerInterface() override;

private:
    bool ResolveMasterServer();
    // True when the network manager's peer is connected to the master server; else starts the
    // connection and marks the registration pending.
    bool EnsureRegistrationConnection();
    // Builds the eight cells; false when they equal the row sent last time.
    bool BuildRow();
    void SendRow(bool withIdentifier);
    void HandleHostList(const NetKitPacket& packet);
    void Redirect(const NetKitPacket& packet);

    NetKitPeer* m_QueryPeer = nullptr;
    bool m_PendingRegistration = false;
    bool m_PendingQuery = false;
    bool m_PendingUpdate = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostRecord> m_HostList;
    int32_t m_RowIdentifier = -1;
    bool m_Registered = false;
    // Whole seconds of the kit's clock; none before the first registration.
    int64_t m_LastUpdateTime = INT64_MIN / 2;
    int64_t m_LastQueryTime = 0;
    SystemAddress m_MasterServerAddress;
    std::vector<uint8_t> m_ProtocolVersion = {2, 0, 0};
    int32_t m_UpdateRate = 10;
    bool m_Dedicated = false;
    std::vector<DatabaseCell> m_Row;
};

// The interface in global slot 16, or null.
MasterServerInterface* GetMasterServerInterfacePtr();
