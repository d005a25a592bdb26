#pragma once
// The engine's own multiplayer layer (global slot 15): one kit peer, one role at a time
// (disconnected, server, client), the table of connected players, the engine messages on top of
// the kit's, and the view-ID batches handed to clients. Polled once per frame by the player loop;
// scripts hear of it through messages sent to every game object. The game never starts a server
// or connects: InitializeServer and Connect are the entry points tests drive. Main thread only.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "Platform/NetKit/NetKit.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/IntrusiveList.h"
#include "Runtime/Utilities/GUID.h"

namespace Zentro
{
class GameObject;
}
class NetworkView;
struct NetworkMessageInfo;
struct PingTime;
class ConnectionTester;

struct ConnectedPlayer
{
    int32_t playerID = -1;
    int32_t initIndex = 0;
    SystemAddress address;
    uint32_t receivingEnabledGroups = 0xFFFFFFFFu;
    uint32_t sendingEnabledGroups = 0xFFFFFFFFu;
    bool disconnected = false;
    bool relayed = false;
    std::string guid;
};

// A call the server keeps for players that join later.
struct BufferedRpc
{
    std::string name;
    NetworkViewID viewID;
    int32_t playerID = -1;
    uint32_t group = 0;
    BitStream payload;
};

// The four words in order, the first most significant.
struct GUIDLess
{
    bool operator()(const GUID& a, const GUID& b) const;
};

class NetworkManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kNetworkManager;
    // How many view-ID batches one player may hold; a request beyond is refused.
    static constexpr uint32_t kDefaultMaxBatchesPerPlayer = 64;
    // How many calls of one player the RPC buffer keeps; a buffered call beyond is relayed only.
    static constexpr uint32_t kDefaultMaxBufferedRPCsPerPlayer = 256;

    enum PeerRole : int32_t
    {
        kDisconnected = 0,
        kServer = 1,
        kClient = 2,
    };

    NetworkManager(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    void NetworkUpdate() override;
    void NetworkOnApplicationQuit() override;

    // --- Entry points (tests) ---
    // Listens on the port for up to `connections` clients; the server is player 0 and takes its
    // own view-ID batches. False when the peer is busy or the port can't be opened.
    bool InitializeServer(int32_t connections, uint16_t port, const char* bindAddress = nullptr);
    // Starts connecting (12 attempts of 500 ms); the outcome arrives as messages.
    bool Connect(const char* address, uint16_t port, const std::string& password);
    void SetIncomingPassword(const std::string& password);

    // Shuts the peer down (waiting blockMilliseconds) and returns every run-time field to its
    // disconnected value; see NetworkManager.cpp.
    void Disconnect(int32_t blockMilliseconds, bool fullReset);

    // --- Players ---
    int32_t GetPlayerIDForAddress(const SystemAddress& address) const;
    const ConnectedPlayer* GetPlayerEntry(int32_t playerID) const;
    const ConnectedPlayer* GetPlayerEntry(const SystemAddress& address) const;
    SystemAddress GetPlayerAddress(int32_t playerID) const;
    int32_t GetConnectionCount() const { return static_cast<int32_t>(m_Players.size()); }
    const std::vector<ConnectedPlayer>& GetPlayers() const { return m_Players; }
    bool GetReceivingGroupEnabled(const SystemAddress& address, int32_t group) const;
    bool GetSendingGroupEnabled(const SystemAddress& address, int32_t group) const;

    // --- State ---
    PeerRole GetPeerType() const { return m_PeerType; }
    int32_t GetPlayerID() const { return m_PlayerID; }
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    NetKitPeer* GetPeer() { return m_Peer; }
    const SystemAddress& GetServerAddress() const { return m_ServerAddress; }
    NetworkViewIDAllocator& GetViewIDAllocator() { return m_Allocator; }
    int32_t FindOwner(const NetworkViewID& viewID) const { return m_Allocator.FindOwner(viewID); }
    bool IsMine(const NetworkViewID& viewID) const { return FindOwner(viewID) == m_PlayerID; }
    void SetMinimumAllocatableViewIDs(uint32_t count);
    void SetMaxBatchesPerPlayer(uint32_t count) { m_MaxBatchesPerPlayer = count; }
    int32_t GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int32_t level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    const std::map<GUID, PPtr<Zentro::GameObject>, GUIDLess>& GetAssetToPrefab() const { return m_AssetToPrefab; }

    // --- Network views ---
    void AddToAllViews(NetworkView& view);
    // The synchronised list when synchronised, else the unsynchronised one.
    void AddToViewList(NetworkView& view, bool synchronised);
    // Synchronised views first, then the others; none logs the lookup error.
    NetworkView* FindView(const NetworkViewID& viewID) const;
    // The largest scene ID of every view plus 1 (prefix 0); 1 when there is none.
    NetworkViewID NextSceneViewID() const;
    // The ID when it is a scene ID other than 0 that no other enabled view carries; else the next
    // scene view ID, logged.
    NetworkViewID ValidateSceneViewID(const NetworkView& view, const NetworkViewID& viewID) const;
    int32_t GetLevelPrefix() const { return m_LevelPrefix; }
    void SetLevelPrefix(int32_t prefix) { m_LevelPrefix = prefix; }
    size_t GetUsedInitIndexCount() const { return m_UsedInitIndices.size(); }
    // A packed state to one player: to a relayed player through the proxy behind 134 and its
    // address; a client using the proxy puts 133 before it. `kind` names the refusal's line.
    void SendStateMessage(const ConnectedPlayer& player, const BitStream& message, PacketReliability reliability,
                          const char* kind);
    uint32_t GetSendingEnabledGroups() const { return m_SendingEnabledGroups; }

    // --- Connection tester ---
    // Test entry point: starts a test against the connection-tester address (phase 1: the NAT
    // type; any other: reachability). The status is copied every frame; -1 while none exists.
    bool TestConnection(int32_t phase);
    int32_t GetConnectionTesterStatus() const { return m_ConnectionTesterStatus; }

    // --- Pings ---
    // Queues an echo measurement of the dotted address; the per-frame update runs one at a time
    // on the ping thread.
    std::shared_ptr<PingTime> QueuePing(const std::string& ip);

    // --- NAT punch-through and the proxy ---
    // Attaches or detaches the kit's punch-through client when the value changes.
    void SetUseNAT(bool useNAT);
    bool GetUseNAT() const { return m_UseNAT; }
    void SetUseProxy(bool useProxy) { m_UseProxy = useProxy; }
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
    void SetServerGUID(NetKitGUID guid) { m_ServerGUID = guid; }
    uint16_t GetRelayPort() const { return m_RelayPort; }
    // Connects to the server, through the proxy with use proxy: 0, -2 (proxy refused), -3 (refused).
    int32_t ConnectAsClient(const char* host, uint16_t port, const std::string& password);
    // Test entry points of what this program does not start itself: a NAT-assisted connection
    // (the facilitator, then the path to the server GUID), a proxied server's connection to the
    // proxy, and the wait for a NAT target that answers a ping.
    bool ConnectToFacilitator();
    bool ConnectServerToProxy();
    void WaitForNATTarget(const SystemAddress& target);
    // The master server's redirect of the facilitator.
    void ChangeFacilitator(const SystemAddress& facilitator);
    void SetPreviousMasterServerAddress(const SystemAddress& address) { m_PreviousMasterServerAddress = address; }
    // The player limit a server reports to the master server.
    int32_t GetPlayerLimit() const { return m_PlayerLimit; }

    // --- Other servers; their defaults are settings ---
    void SetProxyAddress(const SystemAddress& address) { m_ProxyAddress = address; }
    void SetFacilitatorAddress(const SystemAddress& address) { m_FacilitatorAddress = address; }
    void SetConnectionTesterAddress(const SystemAddress& address) { m_ConnectionTesterAddress = address; }
    const SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    const SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    const SystemAddress& GetConnectionTesterAddress() const { return m_ConnectionTesterAddress; }

    // --- Remote procedure calls ---
    // Registers one script RPC name on the peer.
    void RegisterRPCName(const char* name);
    void RequestViewIDBatch();
    // Test entry points: a script RPC (header, then the packed arguments) sent by mode, as a
    // script's call would; on a server the call also runs the server's relay and buffer.
    bool SendRPC(const char* name, const NetworkViewID& viewID, uint8_t mode, int32_t target, const BitStream& arguments);
    // Instantiates the prefab of the asset here and on the other peers with the given view IDs
    // (from this peer's batches); the clone's root, or null.
    Zentro::GameObject* NetworkInstantiate(const GUID& asset, const Vector3f& position, const Quaternionf& rotation,
                                           uint32_t group, const std::vector<NetworkViewID>& viewIDs);
    // Destroys the view's game object here and on the other peers.
    void NetworkDestroy(const NetworkViewID& viewID);
    // Relay(name, mode, view ID, group, time, sender, payload): on a server, modes 1 and 2 go to
    // every player but the sender; bit 2 buffers the call (capped per player).
    void RelayRPC(const char* name, uint8_t mode, const NetworkViewID& viewID, uint32_t group, uint64_t time,
                  const SystemAddress& sender, const BitStream& payload);
    // A client asks the server (message 130); a server removes from its buffer. A client's request
    // removes only its own calls.
    void RemoveRPCs(int32_t playerID, const NetworkViewID& viewID, uint32_t groupMask);
    const std::vector<BufferedRpc>& GetRPCBuffer() const { return m_RPCBuffer; }
    void SetMaxBufferedRPCsPerPlayer(uint32_t count) { m_MaxBufferedRPCsPerPlayer = count; }
    void SetAssetPrefab(const GUID& asset, Zentro::GameObject* prefab);

    // --- Packets ---
    // The dispatch of one received packet (the per-frame update runs it for every packet).
    void ProcessPacket(const NetKitPacket& packet);

    // Log lines by the debug level: errors at 0 or more, information at 1, tracing at 2.
    void NetworkError(const std::string& line) const;
    void NetworkInfo(const std::string& line) const;
    void NetworkLog(const std::string& line) const;

    static void RegisterClassInfo();
    // Installs the script host's RPC-registration hook.
    static void InitializeClass();
    static void CleanupClass();

protected:
    ~NetworkManager() override;

private:
    void ResetState();
    void HandleAcceptedConnection(const NetKitPacket& packet);
    void HandleClientInitRequest(const NetKitPacket& packet);
    // The server side of the handshake: the request stands after its id.
    void ServeClientInit(BitStream& request, const SystemAddress& client, const NetKitGUID& guid, bool relayed);
    void HandleNATMessage(const NetKitPacket& packet, int32_t id);
    void HandleRelayReply(const NetKitPacket& packet);
    void HandleRelayedMessage(const NetKitPacket& packet);
    // A message to one player: behind 134 and its address through the proxy when it is relayed.
    bool SendToPlayer(const ConnectedPlayer& player, const BitStream& message);
    // A kit RPC to one player (high priority, reliable ordered, channel 0, no network ID): to a
    // relayed player through the proxy behind 134 and the player's address, else directly.
    bool SendRPCToPlayer(const ConnectedPlayer& player, const char* name, const BitStream& payload, uint64_t time);
    void HandleClientInit(const NetKitPacket& packet);
    void HandleDisconnection(const NetKitPacket& packet, int32_t id);
    void HandleStateMessage(const NetKitPacket& packet);
    // Runs the state receiver on a message (127 or 128, maybe timestamped) from `sender`.
    void ReceiveStateMessage(BitStream& stream, const SystemAddress& sender);
    void SendStatePass();
    void HandleRemoveRPCs(const NetKitPacket& packet);
    void RemovePlayer(const SystemAddress& address);
    int32_t SendRPCToPlayers(const char* name, const BitStream& payload, const SystemAddress& excluded, uint64_t time,
                             uint32_t group);
    void RelayRPCToPlayer(const char* name, const BitStream& payload, int32_t playerID);
    void SendBufferedRPCs(const ConnectedPlayer& player);
    void RemoveBufferedRPCs(int32_t playerID, const NetworkViewID& viewID, uint32_t groupMask);
    // Clones the prefab, gives the view IDs and calls OnNetworkInstantiate; null after an error.
    Zentro::GameObject* InstantiatePrefab(const GUID& asset, uint8_t componentIndex, const Vector3f& position,
                                          const Quaternionf& rotation, const std::vector<NetworkViewID>& viewIDs,
                                          const NetworkMessageInfo& info);
    void DestroyView(NetworkView& view);
    void FailedToConnect(const std::string& line, int32_t code, bool unconditional);
    int32_t AllocateInitIndex();

    static void RPCRequestViewIDBatch(RPCParameters* parameters);
    static void RPCReceiveViewIDBatch(RPCParameters* parameters);
    static void RPCNetworkInstantiate(RPCParameters* parameters);
    static void RPCNetworkDestroy(RPCParameters* parameters);
    static void RPCScriptCall(RPCParameters* parameters);

    // Serialized.
    int32_t m_DebugLevel = 0;
    float m_Sendrate = 15.0f;
    std::map<GUID, PPtr<Zentro::GameObject>, GUIDLess> m_AssetToPrefab;

    // Run time.
    NetKitPeer* m_Peer = nullptr;
    PeerRole m_PeerType = kDisconnected;
    bool m_MessageQueueRunning = true;
    double m_LastSendTime = -1.0;
    int32_t m_PlayerID = -1;
    int32_t m_HighestPlayerID = 0;
    uint32_t m_MinimumAllocatableViewIDs = 100;
    uint32_t m_MaxBatchesPerPlayer = kDefaultMaxBatchesPerPlayer;
    uint32_t m_MaxBufferedRPCsPerPlayer = kDefaultMaxBufferedRPCsPerPlayer;
    std::vector<BufferedRpc> m_RPCBuffer;
    int32_t m_LevelPrefix = 0;
    BitStream m_Scratch;
    SystemAddress m_ServerAddress;
    std::string m_ServerPassword;
    bool m_ConnectingToServer = false;
    std::vector<ConnectedPlayer> m_Players;
    NetworkViewIDAllocator m_Allocator;
    uint32_t m_SendingEnabledGroups = 0;
    std::vector<bool> m_UsedInitIndices;
    SystemAddress m_FacilitatorAddress;
    SystemAddress m_ConnectionTesterAddress;
    SystemAddress m_ProxyAddress;
    std::map<int32_t, GUID> m_PrefabToAsset;
    bool m_UseProxy = false;
    bool m_UseNAT = false;
    int32_t m_PlayerLimit = 0;
    std::string m_ProxyPassword;
    uint16_t m_RelayPort = 0;
    NetKitGUID m_ServerGUID;
    bool m_WaitingForNATTarget = false;
    uint64_t m_NATWaitStart = 0;
    SystemAddress m_NATTarget;
    SystemAddress m_PreviousFacilitatorAddress;
    SystemAddress m_PreviousMasterServerAddress;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    int32_t m_ConnectionTesterStatus = -1;
    std::deque<std::shared_ptr<PingTime>> m_PingQueue;
    std::shared_ptr<PingTime> m_PingRecord;
    std::thread m_PingThread;
    void JoinPingThread();
    IntrusiveList m_SyncViews;
    IntrusiveList m_NonSyncViews;
    IntrusiveList m_AllViews;
};

// The manager in global slot 15, or null.
NetworkManager* GetNetworkManagerPtr();
