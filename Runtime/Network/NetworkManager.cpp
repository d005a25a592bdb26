/*
 * Runs one network peer as a server or a client and handles what travels over it: the connection
 * handshake, the player table, view state, remote calls and networked clones. NetworkUpdate drains
 * the peer's packets into ProcessPacket, which picks a handler by message ID, then sends view
 * state at the send rate. Named calls arrive in static callbacks, which find their manager through
 * the peer's user data. The server is the hub: it gives out player IDs and view ID batches, relays
 * calls and buffers some for later players. Disconnect shuts the peer down before ResetState
 * clears the shared state.
 */
#include "Runtime/Network/NetworkManager.h"

#include <algorithm>
#include <set>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/NetworkScriptState.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectLifetime.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// The asset GUID in the asset-to-prefab map: four UInt32 "data[0]" to "data[3]".
template <>
struct SerializeTraits<GUID>
{
    static const char* GetTypeString() { return "GUID"; }
    // The GUID is four plain numbers, so there are no object references in it to follow.
    static constexpr bool kMightContainReferences = false;
    static constexpr bool kStoredAsMemory = false;

    template <class TransferFunction>
    static void Transfer(GUID& data, TransferFunction& transfer)
    {
        // The four words are separate named fields, so reading back stored data depends on these
        // names staying as they are.
        transfer.TransferWithTypeString(data.data[0], "data[0]", "UInt32");
        transfer.TransferWithTypeString(data.data[1], "data[1]", "UInt32");
        transfer.TransferWithTypeString(data.data[2], "data[2]", "UInt32");
        transfer.TransferWithTypeString(data.data[3], "data[3]", "UInt32");
    }
};

namespace
{
constexpr const char* kSourceFile = "Runtime/Network/NetworkManager";
constexpr uint16_t kFacilitatorPort = 50005;
constexpr uint16_t kConnectionTesterPort = 10737;
constexpr uint16_t kProxyPort = 10746;
// With the interval below, one attempt to connect goes on for about 6 seconds (12 times 500 ms).
constexpr int32_t kConnectAttempts = 12;
constexpr int32_t kConnectIntervalMs = 500;
// A group mask has one bit per group, so it covers groups 0 to 31; here all 32 are on.
constexpr uint32_t kAllGroups = 0xFFFFFFFFu;

// Every name a bound script class carries as an RPC; each new manager registers them all.
std::set<std::string>& ScriptRPCNames()
{
    // A function-local static is built on first use, so a name can be added before any manager
    // exists, and the set outlives each manager.
    static std::set<std::string> names;
    return names;
}

// Called by the script layer once InitializeClass has installed it. The name is stored first, so
// that a manager created later picks it up in its constructor; a manager that already exists
// registers it at once.
void OnScriptRPCBound(const char* methodName)
{
    if (methodName == nullptr)
        return;
    ScriptRPCNames().insert(methodName);
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RegisterRPCName(methodName);
}

// Logs whatever m_DebugLevel is. NetworkError, NetworkInfo and NetworkLog check the level first
// and then end here, so a direct call is for messages that a low level must not hide.
void Unconditional(const std::string& line, int32_t mode = kLogModeError)
{
    ReportLogMessageString(line, 0, kSourceFile, 0, mode, 0, 0);
}

// Such an address has a port but no host yet. TestConnection and ConnectAsClient pass theirs to
// ResolveAddress before using it.
SystemAddress WithPort(uint16_t port)
{
    SystemAddress address;
    address.port = port;
    return address;
}

// Scripts get a single integer with the message: a player ID for the player messages, otherwise a
// code such as the packet ID that caused it.
void Broadcast(const MessageIdentifier& message, int32_t value)
{
    SendToAllGameObjects(message, MessageData::FromInt(value));
}

// The manager whose peer received the call (the peer carries it as its user data).
NetworkManager* ManagerOf(const RPCParameters& parameters)
{
    // The constructor stores the manager as the peer's user data. The result is null when the call
    // names no recipient, so each RPC callback checks it before going on.
    return parameters.recipient != nullptr ? static_cast<NetworkManager*>(parameters.recipient->GetUserData()) : nullptr;
}

// The call's payload bits as a stream to read.
BitStream PayloadOf(const RPCParameters& parameters)
{
    // The bit count is rounded up to whole bytes: 19 bits give (19 + 7) / 8 = 3 bytes, so the
    // stream holds 24 bits and the last 5 are padding. That does no harm when fields are read one
    // by one, but bits to be passed on must come from ExactPayloadOf.
    return BitStream(parameters.input, (parameters.numberOfBitsOfData + 7) / 8);
}

// The call's payload with exactly its bits, to pass on.
BitStream ExactPayloadOf(const RPCParameters& parameters)
{
    // The loop stops at the call's own bit count and so drops the padding: of 24 readable bits in
    // a 19-bit call, 19 are copied. The returned stream is a copy, so it does not depend on the
    // caller's buffer.
    BitStream whole = PayloadOf(parameters);
    BitStream exact;
    bool bit = false;
    for (size_t i = 0; i < parameters.numberOfBitsOfData && whole.ReadBit(bit); ++i)
        exact.WriteBit(bit);
    return exact;
}

// The unread bits of a stream, bit by bit (a partial last byte stays exact).
void CopyUnreadBits(BitStream& from, BitStream& to)
{
    // Copying starts at the read position of the source, so header fields that were already read
    // are left out. The source is used up afterwards.
    bool bit = false;
    while (from.ReadBit(bit))
        to.WriteBit(bit);
}

// The low two bits of a mode choose the receivers: RelayRPC sends 1 and 2 on to the players, and 3
// names a single player. Bit 2 asks for buffering, so three bits hold a whole mode, and that is
// how many SendRPC writes.
constexpr uint8_t kRPCModeReceivers = 3;
constexpr uint8_t kRPCModeToPlayer = 3;
constexpr uint8_t kRPCModeBuffered = 4;
// An instantiation: every peer (bits 0-1 equal to 2), buffered.
constexpr uint8_t kInstantiateRelayMode = 6;
}

bool GUIDLess::operator()(const GUID& a, const GUID& b) const
{
    // Compares the four words from first to last, the first difference deciding. Equal GUIDs are
    // less in neither direction, which a map needs to see them as one key.
    return std::lexicographical_compare(a.data, a.data + 4, b.data, b.data + 4);
}

NetworkManager* GetNetworkManagerPtr()
{
    // The slot is typed as a plain GameManager, so the class ID is checked before the cast. The
    // result is null for an empty slot or an object of another class.
    GameManager* manager = GetManagerSlot(kNetworkManagerSlot);
    return manager != nullptr && manager->GetClassID() == NetworkManager::kClassID ? static_cast<NetworkManager*>(manager)
                                                                                     : nullptr;
}

// --- Class ----------------------------------------------------------------------------------------

void NetworkManager::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "NetworkManager", static_cast<int32_t>(sizeof(NetworkManager)),
                         &Object::ProduceInstance<NetworkManager>, false);
}

void NetworkManager::InitializeClass()
{
    // From here on, names that scripts bind reach OnScriptRPCBound; CleanupClass takes the hook
    // away again.
    SetRPCRegistrationCallback(&OnScriptRPCBound);
}

void NetworkManager::CleanupClass()
{
    SetRPCRegistrationCallback(nullptr);
}

NetworkManager::NetworkManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_Peer = NetKitPeer::Create();
    // Set before the RPCs are registered, because their callbacks reach this object through the
    // user data and do nothing without it.
    m_Peer->SetUserData(this);
    m_Peer->RegisterRPC("__RPCNetworkInstantiate", &RPCNetworkInstantiate);
    m_Peer->RegisterRPC("__RPCNetworkDestroy", &RPCNetworkDestroy);
    m_Peer->RegisterRPC("__RPCReceiveViewIDBatch", &RPCReceiveViewIDBatch);
    m_Peer->RegisterRPC("__RPCRequestViewIDBatch", &RPCRequestViewIDBatch);
    // The engine's own RPCs above are registered first on purpose of order: RegisterRPCName skips
    // a name that is taken, so a script method called "__RPCNetworkDestroy" cannot replace the
    // engine's handler.
    for (const std::string& name : ScriptRPCNames())
        RegisterRPCName(name.c_str());
    m_Peer->SetOccasionalPing(true);
    m_FacilitatorAddress = WithPort(kFacilitatorPort);
    m_ConnectionTesterAddress = WithPort(kConnectionTesterPort);
    m_ProxyAddress = WithPort(kProxyPort);
    // Puts the members into their disconnected state by the same path as a later disconnect, so
    // there is one place that defines that state.
    Disconnect(0, true);
}

NetworkManager::~NetworkManager()
{
    // The ping thread comes first, since destroying a std::thread that is still joinable ends the
    // program. The tester was given a reference to this manager, so it goes while the manager's
    // peer still exists, and the peer goes last.
    JoinPingThread();
    m_ConnectionTester.reset();
    NetKitPeer::Destroy(m_Peer);
}

bool NetworkManager::TestConnection(int32_t phase)
{
    // Returns false before a tester is made when the address cannot be resolved. Otherwise a new
    // tester replaces the one from an earlier test, and the phase is handed to its Start.
    if (!ResolveAddress(m_ConnectionTesterAddress, GetNetworkSettings().defaultConnectionTesterHost.c_str(),
                        "Cannot resolve connection tester address, you must be connected to the internet before using "
                        "it or set the address to something accessible to you."))
        return false;
    m_ConnectionTester = std::make_unique<ConnectionTester>(*this, m_ConnectionTesterAddress);
    const bool started = m_ConnectionTester->Start(phase);
    // Copied at once, so that the status is current before the next NetworkUpdate refreshes it.
    m_ConnectionTesterStatus = m_ConnectionTester->GetStatus();
    return started;
}

void NetworkManager::JoinPingThread()
{
    // Joining blocks until the ping has finished. NetworkUpdate calls this only when no ping is
    // running or the last one is done, so it hardly waits there; on quit and in the destructor it
    // may wait for a running ping.
    if (m_PingThread.joinable())
        m_PingThread.join();
    m_PingRecord.reset();
}

std::shared_ptr<PingTime> NetworkManager::QueuePing(const std::string& ip)
{
    // The record is shared by the queue, later the ping thread, and the caller, who can look at it
    // for the result. It lives until the last of them lets go. NetworkUpdate starts the pings in
    // the order they were queued.
    auto record = std::make_shared<PingTime>();
    record->ip = ip;
    m_PingQueue.push_back(record);
    return record;
}

void NetworkManager::OnLoadedOrCreated(int32_t mode)
{
    GlobalGameManager::OnLoadedOrCreated(mode);
    // The reverse map is not stored; it is rebuilt from m_AssetToPrefab after each load. emplace
    // does not overwrite, so when two assets point at the same prefab the first one met keeps the
    // entry.
    m_PrefabToAsset.clear();
    for (const auto& [guid, prefab] : m_AssetToPrefab)
        m_PrefabToAsset.emplace(prefab.GetInstanceID(), guid);
}

template <class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    // Stores settings only: the two levels and the prefab map. Nothing about the connection is
    // saved, and the reverse prefab map is derived in OnLoadedOrCreated.
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab", 1);
}
ZENTRO_IMPLEMENT_TRANSFER(NetworkManager)

// --- Logging --------------------------------------------------------------------------------------

void NetworkManager::NetworkError(const std::string& line) const
{
    // Errors show from level 0, NetworkInfo from 1 and NetworkLog from 2. A negative level
    // silences all three, but not the lines that go straight to Unconditional.
    if (m_DebugLevel >= 0)
        Unconditional(line);
}

void NetworkManager::NetworkInfo(const std::string& line) const
{
    if (m_DebugLevel >= 1)
        Unconditional(line, kLogModeLog);
}

void NetworkManager::NetworkLog(const std::string& line) const
{
    if (m_DebugLevel >= 2)
        Unconditional(line, kLogModeLog);
}

// --- Entry points ---------------------------------------------------------------------------------

bool NetworkManager::InitializeServer(int32_t connections, uint16_t port, const char* bindAddress)
{
    // Both tests are needed. While a client is still connecting, and after its attempt has failed,
    // m_PeerType is kDisconnected although the peer is up; such a peer must be shut down with
    // Disconnect before it can serve.
    if (m_PeerType != kDisconnected || m_Peer->IsActive())
    {
        NetworkError("Cannot start a server: the network peer is already running.");
        return false;
    }
    // The range is checked before the cast to 16 bits; without that, a limit of 65536 would turn
    // into 0.
    if (connections < 0 || connections > 0xFFFF ||
        !m_Peer->Startup(static_cast<uint16_t>(connections), port, bindAddress))
    {
        NetworkError(FormatString("Failed to initialize network interface on port %u.", port));
        return false;
    }
    m_PeerType = kServer;
    m_PlayerLimit = connections;
    // The server is player 0. ServeClientInit increments m_HighestPlayerID before using it, so the
    // first client becomes player 1.
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    m_SendingEnabledGroups = kAllGroups;
    // The last two arguments are the server's and this peer's player ID, both 0 here. The server
    // then takes enough batches for its own views to meet the minimum, where a client gets its
    // batches in the handshake.
    m_Allocator.Initialize(m_Allocator.GetBatchSize(), m_MinimumAllocatableViewIDs, 0, 0);
    for (uint32_t i = 0; i < m_Allocator.BatchesForMinimum(); ++i)
        m_Allocator.AllocateBatch(0);
    NetworkInfo(FormatString("Server initialized on port %u", m_Peer->GetInternalAddress().port));
    return true;
}

bool NetworkManager::Connect(const char* address, uint16_t port, const std::string& password)
{
    // m_PeerType stays kDisconnected until the server's reply arrives, so an attempt under way
    // shows only in m_ConnectingToServer.
    if (m_PeerType != kDisconnected || m_ConnectingToServer)
    {
        NetworkError("Cannot connect: the network peer is already connected or connecting.");
        return false;
    }
    // After a failed attempt the peer is still up and connects again.
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 0))
    {
        NetworkError("Failed to initialize network interface for a client connection.");
        return false;
    }
    m_ServerPassword = password;
    if (!m_Peer->Connect(address, port, password, kConnectAttempts, kConnectIntervalMs))
    {
        NetworkError(FormatString("Failed to connect to %s:%u.", address != nullptr ? address : "", port));
        // The attempt could not even start, so the peer is taken down again and InitializeServer
        // remains possible.
        m_Peer->Shutdown(0);
        return false;
    }
    // This only records the address meant. When the connection is accepted,
    // HandleAcceptedConnection replaces it with the address the packet came from, and
    // HandleClientInit checks the server's reply against that one.
    m_ServerAddress = SystemAddress::FromText(address, port);
    // Starting the attempt is not being connected. HandleClientInit later sets kClient and clears
    // this flag; FailedToConnect clears it when the attempt ends without a player ID.
    m_ConnectingToServer = true;
    NetworkInfo(FormatString("Connecting to %s:%u", address, port));
    return true;
}

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    m_Peer->SetIncomingPassword(password);
}

void NetworkManager::SetMinimumAllocatableViewIDs(uint32_t count)
{
    // At least one, so a request for 0 becomes 1. The value is kept in the manager as well as in
    // the allocator, because each Initialize of the allocator passes it in anew.
    m_MinimumAllocatableViewIDs = std::max<uint32_t>(count, 1);
    m_Allocator.SetMinimumAvailable(m_MinimumAllocatableViewIDs);
}

// --- Disconnection and reset ------------------------------------------------------------------------

void NetworkManager::Disconnect(int32_t blockMilliseconds, bool fullReset)
{
    // The host's row is announced over this manager's peer, so it has to be withdrawn before the
    // peer is shut down below.
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
    {
        master->UnregisterHost();
        master->StopQueries();
    }
    // Negative times count as 0; cast straight to unsigned, -1 would become a wait of more than
    // four billion milliseconds.
    m_Peer->Shutdown(static_cast<uint32_t>(std::max(0, blockMilliseconds)), 0, kLowPacketPriority);
    // Sent before ResetState, so that receivers still find the old player table and peer type. A
    // peer that was never a server or an accepted client sends nothing.
    if (m_PeerType == kServer || m_PeerType == kClient)
        Broadcast(kOnDisconnectedFromServer, NETKIT_DISCONNECTION_NOTIFICATION);
    // A plain disconnect keeps the password that incoming players must give, so a server can be
    // started again with it. Only a full reset clears it.
    if (fullReset)
        m_Peer->SetIncomingPassword(std::string());
    ResetState();
}

void NetworkManager::ResetState()
{
    m_Players.clear();
    m_PeerType = kDisconnected;
    // A queue that was paused during the last connection must not stay paused, or NetworkUpdate
    // would receive no packets in the next one.
    m_MessageQueueRunning = true;
    m_SendingEnabledGroups = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = SystemAddress::Unassigned();
    m_ServerPassword.clear();
    m_ConnectingToServer = false;
    m_WaitingForNATTarget = false;
    // -1 means no ID yet. A server sets 0 in InitializeServer and a client takes its ID from
    // HandleClientInit.
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    // A time before the clock's start makes the first state pass due without a wait: at 15 sends a
    // second, 1/15 - 1 is about -0.93, which is below any time since startup.
    m_LastSendTime = -1.0;
    m_UsedInitIndices.clear();
    m_RPCBuffer.clear();
    m_Allocator.Initialize(m_Allocator.GetBatchSize(), m_MinimumAllocatableViewIDs, 0, -1);
    // Views outlive the connection. Their record of what was sent and their owner belong to the
    // old one and would mislead the next, so each view forgets both.
    for (IntrusiveListNode* node = m_AllViews.Front(); node != m_AllViews.End(); node = node->m_Next)
        static_cast<ListNode<NetworkView>*>(node)->GetData()->ClearInitialStateAndOwner();
}

void NetworkManager::NetworkOnApplicationQuit()
{
    // Does nothing unless the input manager reports a requested quit; without that the connection
    // and the settings stay as they are.
    InputManager* input = GetInputManager();
    if (input == nullptr || !input->GetQuitRequested())
        return;
    // Gives the peer 100 ms to get its disconnect notices out before it closes.
    Disconnect(100, true);
    SetMinimumAllocatableViewIDs(100);
    // ResetState leaves these settings alone, so that addresses, proxy and NAT choices last from
    // one connection to the next. On quit they go back to their starting values as well, with the
    // services' hosts left to be resolved again.
    m_FacilitatorAddress = WithPort(kFacilitatorPort);
    m_ConnectionTesterAddress = WithPort(kConnectionTesterPort);
    m_ProxyAddress = WithPort(kProxyPort);
    m_ConnectionTester.reset();
    m_ConnectionTesterStatus = -1;
    m_PlayerLimit = 0;
    m_UseProxy = false;
    m_ProxyPassword.clear();
    SetUseNAT(false);
    JoinPingThread();
}

// --- Players --------------------------------------------------------------------------------------

int32_t NetworkManager::GetPlayerIDForAddress(const SystemAddress& address) const
{
    // -1 stands for an address that is no player. The callers that check permissions treat it as a
    // reason to refuse.
    const ConnectedPlayer* player = GetPlayerEntry(address);
    return player != nullptr ? player->playerID : -1;
}

const ConnectedPlayer* NetworkManager::GetPlayerEntry(int32_t playerID) const
{
    // A linear search; the pointer leads into m_Players and is valid only until the table changes.
    // Code that sends messages to scripts in between has to look the entry up again, as
    // RemovePlayer does.
    for (const ConnectedPlayer& player : m_Players)
        if (player.playerID == playerID)
            return &player;
    return nullptr;
}

const ConnectedPlayer* NetworkManager::GetPlayerEntry(const SystemAddress& address) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return &player;
    return nullptr;
}

SystemAddress NetworkManager::GetPlayerAddress(int32_t playerID) const
{
    const ConnectedPlayer* player = GetPlayerEntry(playerID);
    return player != nullptr ? player->address : SystemAddress::Unassigned();
}

bool NetworkManager::GetReceivingGroupEnabled(const SystemAddress& address, int32_t group) const
{
    const ConnectedPlayer* player = GetPlayerEntry(address);
    // The range test comes before the shift, because shifting a 32-bit value by 32 or more, or by
    // a negative count, is undefined. With a mask of binary 101, groups 0 and 2 are enabled and
    // group 1 is not. An unknown address has no group enabled.
    return player != nullptr && group >= 0 && group < 32 && ((player->receivingEnabledGroups >> group) & 1);
}

bool NetworkManager::GetSendingGroupEnabled(const SystemAddress& address, int32_t group) const
{
    const ConnectedPlayer* player = GetPlayerEntry(address);
    // Unlike the receiving check above, an unknown address is also logged here.
    if (player == nullptr)
    {
        NetworkInfo(FormatString("NetworkPlayer instance not found for address %s, probably not connected",
                                 address.ToString().c_str()));
        return false;
    }
    return group >= 0 && group < 32 && ((player->sendingEnabledGroups >> group) & 1);
}

int32_t NetworkManager::AllocateInitIndex()
{
    // Takes the lowest free slot, so indices stay small as players come and go: with slots 0 and 2
    // in use, the next player gets 1. RemovePlayer frees the slot. Views use the index to keep
    // their state for each player.
    size_t index = 0;
    while (index < m_UsedInitIndices.size() && m_UsedInitIndices[index])
        ++index;
    if (index == m_UsedInitIndices.size())
        m_UsedInitIndices.push_back(true);
    else
        m_UsedInitIndices[index] = true;
    // Every view starts the new player from its initial state, in scope.
    for (IntrusiveListNode* node = m_AllViews.Front(); node != m_AllViews.End(); node = node->m_Next)
    {
        NetworkView* view = static_cast<ListNode<NetworkView>*>(node)->GetData();
        // The slot may have belonged to a player who left, so what the views remember for that
        // index is overwritten before the new player uses it.
        view->SetInitialStateSent(static_cast<int32_t>(index), false);
        view->SetScope(static_cast<int32_t>(index), true);
    }
    return static_cast<int32_t>(index);
}

// --- Network views ----------------------------------------------------------------------------------

void NetworkManager::AddToAllViews(NetworkView& view)
{
    // A node can be linked once only; linking it again would break the list, so repeated calls are
    // ignored.
    if (!view.GetAllViewsNode().IsLinked())
        m_AllViews.PushBack(view.GetAllViewsNode());
}

// Both lists use the same node of the view, so a view can be in just one of them at a time.
void NetworkManager::AddToViewList(NetworkView& view, bool synchronised)
{
    (synchronised ? m_SyncViews : m_NonSyncViews).PushBack(view.GetListNode());
}

NetworkView* NetworkManager::FindView(const NetworkViewID& viewID) const
{
    // Searches the synchronised views, then the others, one by one. A view that is only in
    // m_AllViews is not found. A miss is logged as an error here, so callers need not explain it
    // again and must expect null.
    for (const IntrusiveList* list : {&m_SyncViews, &m_NonSyncViews})
        for (const IntrusiveListNode* node = list->Front(); node != list->End(); node = node->m_Next)
        {
            NetworkView* view = static_cast<const ListNode<NetworkView>*>(node)->GetData();
            if (view->GetViewID() == viewID)
                return view;
        }
    NetworkError(FormatString("View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str()));
    return nullptr;
}

NetworkViewID NetworkManager::NextSceneViewID() const
{
    // One above the highest scene ID in use: with scene IDs 3 and 7 the result is 8, and gaps are
    // not filled. With none the result is 1, which keeps 0 free, the number ValidateSceneViewID
    // rejects.
    uint32_t highest = 0;
    for (const IntrusiveListNode* node = m_AllViews.Front(); node != m_AllViews.End(); node = node->m_Next)
    {
        const NetworkViewID& id = static_cast<const ListNode<NetworkView>*>(node)->GetData()->GetViewID();
        if (id.IsSceneID() && id.m_ID > highest)
            highest = id.m_ID;
    }
    return NetworkViewID::Scene(highest + 1, 0);
}

NetworkViewID NetworkManager::ValidateSceneViewID(const NetworkView& view, const NetworkViewID& viewID) const
{
    // Valid means a scene ID, not 0, and used by no other view. The view itself is left out of the
    // comparison, since it may already be listed with this ID. Once the flag turns false the inner
    // loops end at their condition.
    bool valid = viewID.IsSceneID() && viewID.m_ID != 0;
    for (const IntrusiveList* list : {&m_SyncViews, &m_NonSyncViews})
        for (const IntrusiveListNode* node = list->Front(); valid && node != list->End(); node = node->m_Next)
        {
            const NetworkView* other = static_cast<const ListNode<NetworkView>*>(node)->GetData();
            valid = other == &view || other->GetViewID() != viewID;
        }
    if (valid)
        return viewID;
    // The replacement is only returned; this method is const and the caller has to give the ID to
    // the view.
    Unconditional(FormatString("Fixing invalid scene view ID %s", viewID.ToString().c_str()), kLogModeLog);
    return NextSceneViewID();
}

void NetworkManager::SendStateMessage(const ConnectedPlayer& player, const BitStream& message,
                                      PacketReliability reliability, const char* kind)
{
    // Declared out here because the pointer below may refer to it until the send at the end.
    BitStream wrapped;
    const BitStream* sent = &message;
    SystemAddress to = player.address;
    // There are three routes. A server reaches a relayed player by wrapping the message with that
    // player's address and sending it to the proxy; a client that uses the proxy wraps it without
    // an address; otherwise the message goes out unwrapped.
    if (player.relayed)
    {
        wrapped.WriteUInt8(kProxyServerMessage);
        WriteSystemAddress(wrapped, player.address);
        wrapped.WriteBits(message.GetData(), message.GetNumberOfBitsUsed());
        sent = &wrapped;
        to = m_ProxyAddress;
        // The kind affects only the wording of the log: "update" or, for any other text, an
        // initial state.
        NetworkLog(FormatString("Sending %s relay message through proxy, destination is %s",
                                std::string(kind) == "update" ? "state update" : "initial state",
                                player.address.ToString().c_str()));
    }
    else if (m_UseProxy && m_PeerType == kClient)
    {
        // The destination needs no change here. With a proxy in use, HandleClientInit entered the
        // server in the table under the address its reply came from, which is the proxy's.
        wrapped.WriteUInt8(kProxyClientMessage);
        wrapped.WriteBits(message.GetData(), message.GetNumberOfBitsUsed());
        sent = &wrapped;
    }
    if (!m_Peer->Send(*sent, kHighPacketPriority, reliability, 0, to, false))
        NetworkError(std::string(kind) == "update"
                         ? (player.relayed ? "Failed to send relayed state update" : "Failed to send state update")
                         : (player.relayed ? "Failed to send relayed initial update" : "Failed to send initial update"));
}

void NetworkManager::SendStatePass()
{
    const SystemAddress own = m_Peer->GetInternalAddress();
    // A view's OnSerializeNetworkView may disable or destroy any synchronised view, its own or
    // another: the pass walks the instance IDs taken before it and finds each view again before its
    // turn, skipping one that is gone or no longer synchronised.
    std::vector<int32_t> views;
    for (IntrusiveListNode* node = m_SyncViews.Front(); node != m_SyncViews.End(); node = node->m_Next)
        views.push_back(static_cast<ListNode<NetworkView>*>(node)->GetData()->GetInstanceID());
    for (int32_t id : views)
    {
        // An ID whose view has been destroyed resolves to null. The other two tests catch a view
        // that still exists but left the list or stopped synchronising during this pass.
        NetworkView* view = PPtr<NetworkView>(id).Resolve();
        if (view == nullptr || !view->GetListNode().IsLinked() || view->GetStateSynchronization() == NetworkView::kSyncOff)
            continue;
        const int32_t group = view->GetGroup();
        // This is the peer's own mask, 0 while disconnected; the masks of single players are
        // separate.
        if (group >= 0 && group < 32 && ((m_SendingEnabledGroups >> group) & 1))
        {
            // A server sends every view in an enabled group, whoever owns it, because its players
            // hear about each other through it. A client sends only views it owns, as
            // ReceiveStateMessage on the server refuses the rest.
            if (m_PeerType == kServer)
                view->SendState(view->GetOwnerAddress(), true);
            else if (m_PeerType == kClient && view->GetOwnerAddress() == own)
                view->SendState(m_ServerAddress, false);
        }
    }
}

void NetworkManager::RemovePlayer(const SystemAddress& address)
{
    auto found = std::find_if(m_Players.begin(), m_Players.end(),
                              [&](const ConnectedPlayer& player) { return player.address == address; });
    // Nothing can be undone for an address that is not in the table, so it is logged and no
    // message goes to scripts.
    if (found == m_Players.end())
    {
        Unconditional("A client which was not in the connected player list disconnected. ???");
        return;
    }
    // The entry stays in the table while scripts are told, so its details can still be looked up,
    // but the mark makes SendRPCToPlayers skip it. The ID and index are copied first, since the
    // iterator may be invalid after the message.
    found->disconnected = true;
    const int32_t playerID = found->playerID;
    const int32_t index = found->initIndex;
    Broadcast(kOnPlayerDisconnected, playerID);
    if (index >= 0 && static_cast<size_t>(index) < m_UsedInitIndices.size())
        m_UsedInitIndices[index] = false;
    // A receiver of the message may have changed the table: find the entry again.
    found = std::find_if(m_Players.begin(), m_Players.end(),
                         [&](const ConnectedPlayer& player) { return player.address == address; });
    if (found != m_Players.end())
        m_Players.erase(found);
}

// --- The per-frame update ---------------------------------------------------------------------------

void NetworkManager::NetworkUpdate()
{
    // The clock is in milliseconds and is cut to whole seconds, as is the start. The wait
    // therefore ends after five to six seconds: begun at 10.9 s (stored as 10), it ends at 16.0 s,
    // where 16 - 10 is more than 5.
    if (m_WaitingForNATTarget && NetKitPeer::GetTime() / 1000 - m_NATWaitStart > 5)
    {
        m_WaitingForNATTarget = false;
        NetworkError("Unable to connect internally to NAT target(s), no response.");
        Broadcast(kOnFailedToConnect, -5);
    }
    if (m_ConnectionTester != nullptr)
        m_ConnectionTesterStatus = m_ConnectionTester->Update();
    // One ping at a time: the next starts once the last one is done.
    if (!m_PingQueue.empty() && (m_PingRecord == nullptr || m_PingRecord->IsDone()))
    {
        // The finished thread must be joined before m_PingThread is assigned again, because
        // assigning to a joinable std::thread ends the program. The new thread gets its own shared
        // pointer to the record.
        JoinPingThread();
        m_PingRecord = m_PingQueue.front();
        m_PingQueue.pop_front();
        m_PingThread = std::thread(&Ping, m_PingRecord);
    }
    // The flag is tested again before each packet, so a handler that stops the queue takes effect
    // at once and the packets left wait in the peer.
    NetKitPacket* packet = m_MessageQueueRunning ? m_Peer->Receive(false) : nullptr;
    while (packet != nullptr)
    {
        MasterServerInterface* master = GetMasterServerInterfacePtr();
        // The master server's packets are told apart by address, so they must be caught before
        // ProcessPacket, which would take them for game traffic.
        if (master != nullptr && packet->systemAddress == master->GetMasterServerAddress())
            master->ProcessPacket(*packet);
        else
            ProcessPacket(*packet);
        // The packet's bytes are valid only up to here; handlers copy what they want to keep.
        m_Peer->DeallocatePacket(packet);
        packet = m_MessageQueueRunning ? m_Peer->Receive(false) : nullptr;
    }
    // Pings, the tester and the NAT wait above run without an active peer; sending does not.
    if (!m_Peer->IsActive())
        return;
    // The state send pass: paced by the send rate and only while someone listens.
    TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
    // At a rate of 15 a pass is due once more than 1/15 s (about 67 ms) has gone by. A rate of 0
    // or less turns state sending off, and testing it first also keeps the division from dividing
    // by zero.
    if (m_Sendrate > 0.0f && 1.0 / m_Sendrate + m_LastSendTime < now && !m_Players.empty())
    {
        SendStatePass();
        // Set to the current time and not moved on by one interval, so a long frame leads to one
        // pass and not to several to catch up.
        m_LastSendTime = now;
    }
    // Runs in each update with an active peer, also when no state pass was due, so calls queued
    // during the frame do not wait for the next one.
    m_Peer->Flush();
}

void NetworkManager::FailedToConnect(const std::string& line, int32_t code, bool unconditional)
{
    // The last parameter decides whether the line is shown at any debug level or only when errors
    // are enabled.
    if (unconditional)
        Unconditional(line);
    else
        NetworkError(line);
    // Cleared before scripts are told, so that a receiver can start a new attempt from within the
    // message; Connect refuses while the flag is set.
    m_ConnectingToServer = false;
    Broadcast(kOnFailedToConnect, code);
}

void NetworkManager::ProcessPacket(const NetKitPacket& packet)
{
    const std::string from = packet.systemAddress.ToString();
    // A state message may begin with a timestamp, which ReceiveStateMessage reads for itself, so
    // the ID comes from this helper and not from the first byte.
    const int32_t id = DispatchIDOfPacket(packet.data.data(), packet.data.size());
    switch (id)
    {
    case NETKIT_INTERNAL:
        break;
    case NETKIT_RPC:
    {
        // The peer finds the registered callback by name and runs it from within this call; a text
        // comes back only when that failed.
        const std::string error = m_Peer->HandleRPCPacket(packet.data.data(), packet.data.size(), packet.systemAddress);
        if (!error.empty())
            NetworkError(error);
        break;
    }
    case NETKIT_CONNECTION_REQUEST_ACCEPTED:
        HandleAcceptedConnection(packet);
        break;
    case NETKIT_CONNECTION_ATTEMPT_FAILED:
        FailedToConnect(FormatString("The connection request to %s failed. Are you sure the server can be connected to?",
                                     from.c_str()),
                        id, true);
        break;
    case NETKIT_ALREADY_CONNECTED:
        FailedToConnect(FormatString("Failed to connect to %s because this system is already connected. This can occur "
                                     "when the network connection is disconnected too quickly for the remote system to "
                                     "receive the disconnect notification, for example when using Network.Disconnect(0).",
                                     from.c_str()),
                        id, false);
        break;
    case NETKIT_NEW_INCOMING_CONNECTION:
        // The tester connecting back: this peer is reached from outside.
        if (packet.systemAddress.AddressWord() == m_ConnectionTesterAddress.AddressWord() &&
            m_ConnectionTester != nullptr && m_ConnectionTester->GetPhase() > 0)
        {
            m_ConnectionTester->SetStatus(ConnectionTester::kReachedFromOutside);
            m_ConnectionTesterStatus = ConnectionTester::kReachedFromOutside;
        }
        else if (m_PeerType == kServer)
            NetworkInfo(FormatString("New connection established (%s)", from.c_str()));
        else
        {
            // Only a server takes connections, so a stray one is closed at once, with a notice to
            // the other side.
            m_Peer->CloseConnection(packet.systemAddress, true, 0, kLowPacketPriority);
            NetworkError("New incoming connection but not a server.");
        }
        break;
    case NETKIT_NO_FREE_INCOMING_CONNECTIONS:
        FailedToConnect("The system we attempted to connect to is not accepting new connections.", id, true);
        break;
    case NETKIT_DISCONNECTION_NOTIFICATION:
    case NETKIT_CONNECTION_LOST:
        HandleDisconnection(packet, id);
        break;
    case NETKIT_RSA_PUBLIC_KEY_MISMATCH:
        FailedToConnect("We preset an RSA public key which does not match what the system we connected to is using.", id,
                        true);
        break;
    case NETKIT_CONNECTION_BANNED:
        FailedToConnect("We are banned from the system we attempted to connect to.", id, true);
        break;
    case NETKIT_INVALID_PASSWORD:
        FailedToConnect(packet.systemAddress == m_ProxyAddress
                            ? "The proxy server is using a password and has refused our connection because we did not "
                              "set it correctly."
                            : "The remote system is using a password and has refused our connection because we did not "
                              "set the correct password.",
                        id, true);
        break;
    case NETKIT_MODIFIED_PACKET:
        Unconditional("A packet has been tampered with in transit.");
        break;
    case NETKIT_PONG:
    case NETKIT_NAT_TARGET_NOT_CONNECTED:
    case NETKIT_NAT_TARGET_UNRESPONSIVE:
    case NETKIT_PUNCHTHROUGH_FAILED:
    case NETKIT_PUNCHTHROUGH_SUCCEEDED:
        HandleNATMessage(packet, id);
        break;
    case kProxyRelayedMessage:
    case kProxyRelayServiceMessage:
        // Relayed messages name their own sender: they are taken from the proxy only.
        if (packet.systemAddress != m_ProxyAddress || !m_UseProxy)
            NetworkError(FormatString("Refused the relay message %d from %s: it is not the proxy server.", id, from.c_str()));
        else if (id == kProxyRelayedMessage)
            HandleRelayedMessage(packet);
        else
            HandleRelayReply(packet);
        break;
    case kStateUpdateMessage:
    case kInitialStateMessage:
        HandleStateMessage(packet);
        break;
    case kClientInitMessage:
        HandleClientInit(packet);
        break;
    case kRemoveRPCsMessage:
        HandleRemoveRPCs(packet);
        break;
    case kRequestClientInitMessage:
        HandleClientInitRequest(packet);
        break;
    default:
        NetworkError(FormatString("Unhandled message %d from %s", id, from.c_str()));
        break;
    }
}

// --- The handshake -----------------------------------------------------------------------------------

void NetworkManager::HandleAcceptedConnection(const NetKitPacket& packet)
{
    const std::string from = packet.systemAddress.ToString();
    const bool fromFacilitator = packet.systemAddress == m_FacilitatorAddress;
    const bool fromProxy = packet.systemAddress == m_ProxyAddress;
    // Which end was reached decides the next step. A server only notes the facilitator. A client
    // that uses NAT asks it to open a path to the server. A server that reached the proxy asks for
    // relaying. What is left is a client, which asks for its player ID.
    if (fromFacilitator)
    {
        if (!m_UseNAT)
        {
            if (m_PeerType == kServer)
            {
                NetworkInfo(FormatString("Connected to facilitator at %s\n", from.c_str()));
                return;
            }
        }
        else
        {
            NetworkInfo(FormatString("Connected to facilitator at %s\n", from.c_str()));
            if (m_PeerType != kServer)
            {
                NetworkInfo(FormatString("Doing NAT punch through to %s using %s\n", m_ServerGUID.ToString().c_str(),
                                         from.c_str()));
                // The result comes back as a punch-through message to HandleNATMessage, which then
                // connects to the server itself.
                m_Peer->OpenNATPath(m_ServerGUID, m_FacilitatorAddress);
            }
            return;
        }
    }
    if (fromProxy && m_PeerType == kServer)
    {
        if (!m_UseProxy)
        {
            Unconditional("Connected to proxy server but proxy support not enabled.");
            return;
        }
        m_Scratch.Reset();
        // The proxy answers with a message of the same service, read by HandleRelayReply, which
        // learns the port.
        m_Scratch.WriteUInt8(kProxyRelayServiceMessage);
        m_Scratch.WriteInt32(1);
        if (!m_Peer->Send(m_Scratch, kHighPacketPriority, kReliableOrdered, 0, m_ProxyAddress, false))
        {
            Unconditional("Failed to send server init to proxy server.");
            return;
        }
        NetworkInfo(FormatString("Sending init req. to proxy server at %s", from.c_str()));
        return;
    }
    m_Scratch.Reset();
    SystemAddress to = packet.systemAddress;
    if (m_UseProxy)
    {
        // The proxy passes the request on to the server. The password travels in clear: ENet does
        // not encrypt, and the log says only whether there is one.
        m_Scratch.WriteUInt8(kProxyInitRequestMessage);
        m_Scratch.WriteInt32(kNetworkProtocolVersion);
        WriteSystemAddress(m_Scratch, m_ServerAddress);
        // One bit tells whether a length and the password bytes follow, so an empty password costs
        // a single bit.
        m_Scratch.WriteBit(!m_ServerPassword.empty());
        if (!m_ServerPassword.empty())
        {
            m_Scratch.WriteUInt32(static_cast<uint32_t>(m_ServerPassword.size()));
            m_Scratch.WriteBytes(m_ServerPassword.data(), m_ServerPassword.size());
        }
        m_Scratch.WriteBit(m_UseNAT);
        m_Scratch.WriteInt32(1);
        // The server's address travels inside the message, and the message itself goes to the
        // proxy. m_ServerAddress must still be the real server here; HandleClientInit turns it
        // into the proxy's only after this request is answered.
        to = m_ProxyAddress;
        NetworkInfo(FormatString("Sending init req. to %s, relayed through proxy (%s)",
                                 m_ServerAddress.ToString().c_str(),
                                 m_ServerPassword.empty() ? "no password" : "with a password"));
    }
    else
    {
        // A client reached its server: it asks for its player ID.
        m_Scratch.WriteUInt8(kRequestClientInitMessage);
        m_Scratch.WriteInt32(kNetworkProtocolVersion);
        // From now on the server is known by the address it answered from. HandleClientInit, the
        // state handler and the RPC callbacks compare senders with it.
        m_ServerAddress = packet.systemAddress;
    }
    if (!m_Peer->Send(m_Scratch, kHighPacketPriority, kReliableOrdered, 0, to, false))
        Unconditional("Failed to send client init to server.");
    NetworkInfo(FormatString("Connected to %s\n", from.c_str()));
}

// --- NAT punch-through and the proxy ---------------------------------------------------------------

void NetworkManager::SetUseNAT(bool useNAT)
{
    // Attaching happens on a change only, so repeated calls with the same value do not touch the
    // peer.
    if (useNAT == m_UseNAT)
        return;
    m_UseNAT = useNAT;
    m_Peer->AttachNatPunchthroughClient(useNAT);
}

int32_t NetworkManager::ConnectAsClient(const char* host, uint16_t port, const std::string& password)
{
    // The return value is 0 once the attempt has started, -2 for a failure on the way to the proxy
    // and -3 when the peer or a direct connection cannot start. A later failure arrives as a
    // packet.
    SetUseNAT(false);
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 0))
        return -3;
    if (m_UseProxy)
    {
        if (!ResolveAddress(m_ProxyAddress, GetNetworkSettings().defaultProxyHost.c_str(),
                            "Cannot resolve proxy address, make sure you are connected to the internet before connecting "
                            "to a server."))
            return -2;
        const std::string proxy = m_ProxyAddress.ToString(false);
        if (!m_Peer->Connect(proxy.c_str(), m_ProxyAddress.port, m_ProxyPassword, kConnectAttempts, kConnectIntervalMs))
        {
            Unconditional(FormatString("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str()));
            return -2;
        }
        // Connecting to the proxy does not reach the server yet. Its address is kept here for the
        // request that HandleAcceptedConnection sends through the proxy, together with the
        // password.
        m_ServerAddress = SystemAddress::FromText(host, port);
        if (!password.empty())
            m_ServerPassword = password;
        NetworkInfo(FormatString("Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str()));
    }
    else
    {
        if (!m_Peer->Connect(host, port, password, kConnectAttempts, kConnectIntervalMs))
        {
            Unconditional("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                          "existing connections.");
            return -3;
        }
        m_ServerAddress = SystemAddress::FromText(host, port);
        m_ServerPassword = password;
    }
    m_ConnectingToServer = true;
    NetworkInfo("Running as client. No player ID set yet.");
    return 0;
}

bool NetworkManager::ConnectToFacilitator()
{
    // Connect starts a client with one connection, while this asks for four: the facilitator takes
    // one and the server found through it needs another.
    if (!m_Peer->IsActive() && !m_Peer->Startup(4, 0))
        return false;
    const std::string host = m_FacilitatorAddress.ToString(false);
    // For a client the facilitator is the first step towards its server, so the whole attempt
    // counts as connecting; HandleClientInit would ignore the server's reply without this flag.
    if (m_PeerType != kServer)
        m_ConnectingToServer = true;
    return m_Peer->Connect(host.c_str(), m_FacilitatorAddress.port, std::string(), kConnectAttempts, kConnectIntervalMs);
}

bool NetworkManager::ConnectServerToProxy()
{
    if (m_PeerType != kServer)
        return false;
    // The address is used as it stands, so its host must be set before the call: the constructor
    // fills in only the port. Once connected, HandleAcceptedConnection asks the proxy for its
    // relay service.
    const std::string host = m_ProxyAddress.ToString(false);
    NetworkInfo(FormatString("Connecting to the proxy at %s (%s)", m_ProxyAddress.ToString().c_str(),
                             m_ProxyPassword.empty() ? "no password" : "with a password"));
    return m_Peer->Connect(host.c_str(), m_ProxyAddress.port, m_ProxyPassword, kConnectAttempts, kConnectIntervalMs);
}

void NetworkManager::WaitForNATTarget(const SystemAddress& target)
{
    // Two things end the wait: a pong from this target, which HandleNATMessage answers by
    // connecting, or the timeout in NetworkUpdate. The start is kept in whole seconds, the unit
    // used there.
    m_WaitingForNATTarget = true;
    m_NATWaitStart = NetKitPeer::GetTime() / 1000;
    m_NATTarget = target;
}

void NetworkManager::ChangeFacilitator(const SystemAddress& facilitator)
{
    // Read before the connection is closed, or it would no longer say whether there was one.
    // Without an earlier connection only the address changes and nothing is dialled.
    const bool wasConnected = m_Peer->IsConnected(m_FacilitatorAddress);
    m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, kLowPacketPriority);
    // A server's HandleDisconnection compares with this address, so the late notice from the old
    // facilitator is not taken for a player leaving.
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = facilitator;
    if (!wasConnected)
        return;
    const std::string host = facilitator.ToString(false);
    if (!m_Peer->Connect(host.c_str(), facilitator.port, std::string(), kConnectAttempts, kConnectIntervalMs))
        Unconditional("Internal problem connecting to new facilitator address");
}

void NetworkManager::HandleNATMessage(const NetKitPacket& packet, int32_t id)
{
    const std::string from = packet.systemAddress.ToString();
    BitStream stream(packet.data.data(), packet.data.size());
    stream.IgnoreBits(8);
    switch (id)
    {
    case NETKIT_PUNCHTHROUGH_SUCCEEDED:
    {
        uint8_t starter = 0;
        stream.ReadUInt8(starter);
        // Both ends are told of the success, but only the one that started the punch-through goes
        // on to connect. The other just logs and waits for the incoming connection.
        if (starter == 0)
        {
            NetworkInfo(FormatString("Successfully accepted NAT punchthrough connection from %s\n", from.c_str()));
            return;
        }
        NetworkInfo(FormatString("Successfully performed NAT punchthrough to %s\n", from.c_str()));
        // The address that was opened replaces the one known before, since the reply in
        // HandleClientInit must come from exactly this address and port.
        m_ServerAddress = packet.systemAddress;
        const std::string host = packet.systemAddress.ToString(false);
        if (!m_Peer->Connect(host.c_str(), packet.systemAddress.port, m_ServerPassword, kConnectAttempts, kConnectIntervalMs))
            Unconditional("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                          "existing connections.");
        return;
    }
    case NETKIT_PUNCHTHROUGH_FAILED:
    {
        bool starter = false;
        stream.ReadBit(starter);
        const std::string guid = packet.guid.ToString();
        // Both ends log the failure, but scripts are told only on the end that made the attempt.
        if (starter)
        {
            Unconditional(FormatString("Initiating NAT punchthrough attempt to target %s failed\n", guid.c_str()));
            Broadcast(kOnFailedToConnect, NETKIT_PUNCHTHROUGH_FAILED);
        }
        else
            Unconditional(FormatString("Receiving NAT punchthrough attempt from target %s failed\n", guid.c_str()));
        return;
    }
    case NETKIT_NAT_TARGET_NOT_CONNECTED:
    case NETKIT_NAT_TARGET_UNRESPONSIVE:
    {
        uint64_t guid = 0;
        stream.ReadUInt64(guid);
        if (id == NETKIT_NAT_TARGET_NOT_CONNECTED)
            Unconditional(FormatString("NAT target %s not connected to NAT facilitator %s\n", std::to_string(guid).c_str(),
                                       from.c_str()));
        else
            Unconditional(FormatString("Connection to target %s lost\n", std::to_string(guid).c_str()));
        // The attempt is over, so the flag is cleared before the message and a receiver can
        // connect again. The packet ID itself serves as the error code.
        m_ConnectingToServer = false;
        Broadcast(kOnFailedToConnect, id);
        return;
    }
    case NETKIT_PONG:
        Unconditional(FormatString("Received pong from %s", from.c_str()), kLogModeLog);
        if (!m_WaitingForNATTarget)
            return;
        // Only the target awaited is connected to; any other answer is no reason to connect.
        if (packet.systemAddress != m_NATTarget)
        {
            NetworkError(FormatString("Ignored a pong from %s: the NAT target awaited is %s", from.c_str(),
                                      m_NATTarget.ToString().c_str()));
            return;
        }
        // Cleared before connecting, so the timeout in NetworkUpdate cannot report a failure for a
        // target that has answered.
        m_WaitingForNATTarget = false;
        ConnectAsClient(packet.systemAddress.ToString(false).c_str(), packet.systemAddress.port, m_ServerPassword);
        return;
    default:
        return;
    }
}

void NetworkManager::HandleRelayReply(const NetKitPacket& packet)
{
    m_Scratch = BitStream(packet.data.data(), packet.data.size());
    m_Scratch.IgnoreBits(8);
    int32_t version = 0;
    uint16_t port = 0;
    // The reply carries a version and then a port. If either is cut off, it is dropped before
    // anything changes or scripts hear of it.
    if (!m_Scratch.ReadInt32(version) || !m_Scratch.ReadUInt16(port))
    {
        NetworkError(FormatString("Ignored a malformed relay reply from %s", packet.systemAddress.ToString().c_str()));
        return;
    }
    NetworkLog(FormatString("Proxy version %d", version));
    // Port 0 means that the proxy had none to give. Scripts get the same message either way, with
    // -2 when relaying works and -1 when it does not. The port is stored first, so it is there
    // when they look.
    if (port != 0)
    {
        m_RelayPort = port;
        NetworkLog(FormatString("Successfully initialized relay service from proxy server. Using port %u.", port));
        Broadcast(kOnServerInitialized, -2);
    }
    else
    {
        NetworkLog("Failed to initialize relay service from proxy server. No available ports reported.");
        Broadcast(kOnServerInitialized, -1);
    }
}

void NetworkManager::HandleRelayedMessage(const NetKitPacket& packet)
{
    const std::string proxy = packet.systemAddress.ToString();
    BitStream stream(packet.data.data(), packet.data.size());
    stream.IgnoreBits(8);
    SystemAddress client;
    // The wrapper takes 7 bytes, the ID and the client's address, and the client's own message
    // starts right after it. Asking for 8 bytes leaves at least one for that message, so the
    // length below is 1 or more and cannot wrap below zero.
    if (m_PeerType != kServer || packet.data.size() < 8 || !ReadSystemAddress(stream, client))
    {
        NetworkError(FormatString("Ignored a malformed or unexpected relayed message from %s", proxy.c_str()));
        return;
    }
    const std::string from = client.ToString();
    const uint8_t* message = packet.data.data() + 7;
    const size_t length = packet.data.size() - 7;
    const int32_t id = DispatchIDOfPacket(message, length);
    switch (id)
    {
    case NETKIT_RPC:
    {
        // The handlers get the client's address in place of the proxy's, so player lookups and
        // ownership checks work as they do for a direct client.
        const std::string error = m_Peer->HandleRPCPacket(message, length, client);
        if (!error.empty())
            NetworkError(FormatString("Error receiving proxy RPC: %s", error.c_str()));
        break;
    }
    case NETKIT_DISCONNECTION_NOTIFICATION:
        NetworkInfo(FormatString("A proxied client has disconnected from this server. Player ID %d, IP %s",
                                 GetPlayerIDForAddress(client), from.c_str()));
        RemovePlayer(client);
        break;
    case kStateUpdateMessage:
    case kInitialStateMessage:
    {
        NetworkLog(FormatString("State update from client %s, through proxy", from.c_str()));
        BitStream state(message, length);
        ReceiveStateMessage(state, client);
        break;
    }
    case kRequestClientInitMessage:
    {
        BitStream request(message, length);
        request.IgnoreBits(8);
        // An empty GUID is passed, because the packet's own GUID belongs to the proxy and not to
        // this client.
        ServeClientInit(request, client, NetKitGUID(), true);
        break;
    }
    default:
        NetworkError(FormatString("Unhandled relayed message %d from %s", id, from.c_str()));
        break;
    }
}

bool NetworkManager::SendToPlayer(const ConnectedPlayer& player, const BitStream& message)
{
    if (!player.relayed)
        return m_Peer->Send(message, kHighPacketPriority, kReliableOrdered, 0, player.address, false);
    BitStream wrapped;
    wrapped.WriteUInt8(kProxyServerMessage);
    WriteSystemAddress(wrapped, player.address);
    // The length is given in bits and not in bytes, so a message that ends inside a byte arrives
    // without extra bits.
    wrapped.WriteBits(message.GetData(), message.GetNumberOfBitsUsed());
    return m_Peer->Send(wrapped, kHighPacketPriority, kReliableOrdered, 0, m_ProxyAddress, false);
}

void NetworkManager::HandleClientInitRequest(const NetKitPacket& packet)
{
    BitStream request(packet.data.data(), packet.data.size());
    request.IgnoreBits(8);
    ServeClientInit(request, packet.systemAddress, packet.guid, false);
}

void NetworkManager::ServeClientInit(BitStream& request, const SystemAddress& client, const NetKitGUID& guid, bool relayed)
{
    const std::string from = client.ToString();
    // Only a server hands out player IDs, and only once per connection.
    if (m_PeerType != kServer)
    {
        NetworkError(FormatString("Ignored a client initialisation request from %s: this peer is not a server.",
                                  from.c_str()));
        return;
    }
    // Also guards the table: entries are found by address, so a second one for the same address
    // would hide behind the first and use up another index and more batches.
    if (GetPlayerEntry(client) != nullptr)
    {
        NetworkError(FormatString("Ignored a second client initialisation request from %s: it is player %d already.",
                                  from.c_str(), GetPlayerIDForAddress(client)));
        return;
    }
    int32_t version = 0;
    if (!request.ReadInt32(version))
    {
        NetworkError(FormatString("Ignored a client initialisation request from %s: it has no protocol version.",
                                  from.c_str()));
        return;
    }
    // The number only grows while the server runs, so the ID of a player who left is not given to
    // a new one. Buffered calls and view ID batches are recorded by player ID and would otherwise
    // pass to a stranger.
    const int32_t playerID = ++m_HighestPlayerID;
    NetworkLog(FormatString(relayed ? "Proxy version %d" : "Network protocol version %d connected", version));
    ConnectedPlayer player;
    player.playerID = playerID;
    player.initIndex = AllocateInitIndex();
    player.address = client;
    player.relayed = relayed;
    player.guid = guid.ToString();
    if (relayed)
        NetworkInfo(FormatString("Registering new proxied client %s", from.c_str()));
    m_Players.push_back(player);

    // The message holds, in order, the protocol version, the server's ID, the new player's ID, the
    // batch size, the batch count and then each batch. HandleClientInit reads the same fields in
    // the same order, so the two must change together.
    const uint32_t batches = m_Allocator.BatchesForMinimum();
    m_Scratch.Reset();
    m_Scratch.WriteUInt8(kClientInitMessage);
    m_Scratch.WriteInt32(kNetworkProtocolVersion);
    m_Scratch.WriteInt32(m_PlayerID);
    m_Scratch.WriteInt32(playerID);
    m_Scratch.WriteUInt32(m_Allocator.GetBatchSize());
    m_Scratch.WriteUInt32(batches);
    // The batches are allotted in the player's name, which is how FindOwner can later tell that
    // view IDs from them belong to this player.
    for (uint32_t i = 0; i < batches; ++i)
        m_Scratch.WriteUInt32(m_Allocator.AllocateBatch(playerID));
    NetworkLog(FormatString("Allocated %d batches of size %d for player %d", batches, m_Allocator.GetBatchSize(), playerID));
    if (SendToPlayer(m_Players.back(), m_Scratch))
        NetworkInfo(FormatString("Sent initalization to player %d", playerID));
    else
        Unconditional("Failed to send initialization message to new client");
    // The order matters: the initialisation goes out first, so that the client has its ID before
    // any call reaches it, then the buffered calls, and only then are scripts told. Calls they
    // make in response thus come after the older ones.
    SendBufferedRPCs(m_Players.back());
    Broadcast(kOnPlayerConnected, playerID);
}

void NetworkManager::HandleClientInit(const NetKitPacket& packet)
{
    const std::string from = packet.systemAddress.ToString();
    // Only a client that is connecting takes its player ID, and only from the server it reached.
    const SystemAddress& expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
    // Until this message is taken, m_PeerType is still kDisconnected. Taking it sets kClient and
    // clears the flag, so a second one is refused here and cannot change the player ID.
    if (m_PeerType != kDisconnected || !m_ConnectingToServer || packet.systemAddress != expected)
    {
        NetworkError(FormatString("Ignored a client initialisation from %s: this peer is not connecting to it.",
                                  from.c_str()));
        return;
    }
    m_Scratch = BitStream(packet.data.data(), packet.data.size());
    m_Scratch.IgnoreBits(8);
    int32_t version = 0, serverID = 0, ownID = 0;
    uint32_t batchSize = 0, batchCount = 0;
    const bool header = m_Scratch.ReadInt32(version) && m_Scratch.ReadInt32(serverID) && m_Scratch.ReadInt32(ownID) &&
                        m_Scratch.ReadUInt32(batchSize) && m_Scratch.ReadUInt32(batchCount);
    // The count is bounded by the bytes that are there before anything is kept.
    if (!header || batchSize == 0 || static_cast<uint64_t>(batchCount) * 32 > m_Scratch.GetNumberOfUnreadBits())
    {
        NetworkError(FormatString("Ignored a malformed client initialisation from %s (%zu bytes).", from.c_str(),
                                  packet.data.size()));
        return;
    }
    m_PlayerID = ownID;
    // Same argument order as on the server: the server's player ID, then this peer's own.
    m_Allocator.Initialize(batchSize, m_MinimumAllocatableViewIDs, serverID, ownID);
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        uint32_t batch = 0;
        m_Scratch.ReadUInt32(batch);
        m_Allocator.AddBatch(batch);
    }
    ConnectedPlayer server;
    server.playerID = serverID;
    // A client's table has one entry, the server, so the first index will do and AllocateInitIndex
    // is not needed.
    server.initIndex = 0;
    server.address = packet.systemAddress;
    server.guid = packet.guid.ToString();
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_ConnectingToServer = false;
    m_SendingEnabledGroups = kAllGroups;
    // With a proxy, messages for the server go to the proxy and the server's calls come from it.
    // Taking over its address here lets the later sends and sender checks use one address in both
    // cases.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    // Sent last, when the ID, the allocator and the player table are ready, so receivers can make
    // network calls at once.
    SendToAllGameObjects(kOnConnectedToServer, MessageData());
    NetworkInfo(FormatString("Set player ID to %d\n", ownID));
}

void NetworkManager::HandleDisconnection(const NetKitPacket& packet, int32_t id)
{
    const std::string from = packet.systemAddress.ToString();
    // The order of the checks matters. On a server, an address that is none of the services is
    // taken for a player further down, so these services have to be sorted out first.
    if (m_PeerType == kServer &&
        (packet.systemAddress == m_PreviousMasterServerAddress || packet.systemAddress == m_PreviousFacilitatorAddress))
        return;
    if (packet.systemAddress == m_ConnectionTesterAddress)
        return;
    if (packet.systemAddress == m_FacilitatorAddress && m_PeerType == kServer)
    {
        const std::string host = m_FacilitatorAddress.ToString(false);
        if (m_Peer->Connect(host.c_str(), m_FacilitatorAddress.port, std::string(), kConnectAttempts, kConnectIntervalMs))
            Unconditional("Connection lost to NAT facilitator, reconnecting.\n", kLogModeLog);
        else
            Unconditional(FormatString("Failed to reconnect to NAT facilitator at %s\n", from.c_str()));
        return;
    }
    if (packet.systemAddress == m_ProxyAddress && m_UseProxy)
    {
        NetworkLog(FormatString("Lost connection to proxy server at %s", from.c_str()));
        // A client reaches its server only through the proxy, so losing the proxy is losing the
        // server. A server keeps running for its direct players and just logs the loss.
        if (m_PeerType == kClient)
        {
            Broadcast(kOnDisconnectedFromServer, id);
            m_PeerType = kDisconnected;
            m_Players.clear();
        }
        return;
    }
    if (m_PeerType == kServer)
    {
        NetworkInfo(FormatString("A client has disconnected from this server. Player ID %d, IP %s",
                                 GetPlayerIDForAddress(packet.systemAddress), from.c_str()));
        RemovePlayer(packet.systemAddress);
        return;
    }
    if (m_PeerType == kClient && packet.systemAddress == m_ServerAddress)
    {
        Unconditional("The server has disconnected from the client. Most likely the server has shut down.", kLogModeLog);
        // Scripts are told while the peer still counts as a client and the server is still in the
        // table; both are cleared afterwards.
        Broadcast(kOnDisconnectedFromServer, id);
        m_PeerType = kDisconnected;
        m_Players.clear();
        return;
    }
    // Dropped after the kit's connect but before the server accepted this client: the attempt failed,
    // and the peer is ready to connect again.
    if (m_PeerType == kDisconnected && m_ConnectingToServer && packet.systemAddress == m_ServerAddress)
        FailedToConnect(FormatString("The connection to the server at %s was lost before it accepted this client.",
                                     from.c_str()),
                        NETKIT_CONNECTION_ATTEMPT_FAILED, false);
}

// --- State and buffer messages -------------------------------------------------------------------

void NetworkManager::HandleStateMessage(const NetKitPacket& packet)
{
    m_Scratch = BitStream(packet.data.data(), packet.data.size());
    ReceiveStateMessage(m_Scratch, packet.systemAddress);
}

// Serves direct and relayed messages alike; for a relayed one the sender is the client and not the
// proxy. The stream must stand at the very start, where a timestamp may come before the message
// ID.
void NetworkManager::ReceiveStateMessage(BitStream& stream, const SystemAddress& sender)
{
    const std::string from = sender.ToString();
    uint8_t id = 0;
    stream.ReadUInt8(id);
    NetworkMessageInfo info;
    if (id == kTimestampMessage)
    {
        uint64_t time = 0;
        // After the timestamp comes the real message ID, which takes the place of the timestamp's
        // in the variable.
        if (!stream.ReadUInt64(time) || !stream.ReadUInt8(id))
        {
            NetworkError(FormatString("Received a truncated state update from %s", from.c_str()));
            return;
        }
        // The wire has milliseconds and scripts get seconds: 1500 becomes 1.5.
        info.timestamp = static_cast<double>(time) / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.ReadCompact(stream))
    {
        NetworkError(FormatString("Received a state update from %s too short for its view ID", from.c_str()));
        return;
    }
    info.sender = GetPlayerIDForAddress(sender);
    info.viewID = viewID;
    NetworkView* view = FindView(viewID);
    if (view == nullptr)
    {
        NetworkError(FormatString("Received state update for view id' %s' but the NetworkView doesn't exist",
                                  viewID.ToString().c_str()));
        return;
    }
    // The group belongs to the view and not to the message, so this can be tested only once the
    // view is found. An address that is not a player fails here too.
    if (!GetReceivingGroupEnabled(sender, view->GetGroup()))
    {
        NetworkInfo(FormatString("Received state update for view '%s' and ignored it because the channel %d is "
                                 "disabled.\n",
                                 viewID.ToString().c_str(), view->GetGroup()));
        return;
    }
    if (m_PeerType == kClient)
    {
        // On a client, an owner address that is not zero marks a view of this player's own. Its
        // state is made here, so an update from outside must not overwrite it.
        if (view->GetOwnerAddress().AddressWord() != 0)
        {
            NetworkError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (sender != (m_UseProxy ? m_ProxyAddress : m_ServerAddress))
        {
            NetworkError(FormatString("State update was received from someone else than the server. Packet was "
                                      "ignored. Sender was %s",
                                      from.c_str()));
            return;
        }
    }
    else if (m_PeerType == kServer)
    {
        // A server takes a view's state only from the player that owns the view.
        const int32_t owner = FindOwner(viewID);
        if (info.sender == -1 || owner != info.sender)
        {
            NetworkError(FormatString("Refused a state update for view '%s' from %s: the view belongs to player %d, "
                                      "not to the sender (player %d).",
                                      viewID.ToString().c_str(), from.c_str(), owner, info.sender));
            return;
        }
    }
    else
    {
        NetworkError(FormatString("Ignored a state update from %s: this peer is not connected.", from.c_str()));
        return;
    }
    // The stream now stands at the state data itself. The message ID goes along, so the view can
    // tell an initial state from an update.
    view->ReceiveState(stream, info, id);
}

void NetworkManager::HandleRemoveRPCs(const NetKitPacket& packet)
{
    const std::string from = packet.systemAddress.ToString();
    if (m_PeerType != kServer)
    {
        NetworkError(FormatString("Unhandled message %d from %s", kRemoveRPCsMessage, from.c_str()));
        return;
    }
    m_Scratch = BitStream(packet.data.data(), packet.data.size());
    m_Scratch.IgnoreBits(8);
    int32_t playerID = 0;
    NetworkViewID viewID;
    uint32_t groupMask = 0;
    if (!m_Scratch.ReadInt32(playerID) || !viewID.ReadCompact(m_Scratch) || !m_Scratch.ReadUInt32(groupMask))
    {
        NetworkError(FormatString("Ignored a malformed remove-RPCs message from %s", from.c_str()));
        return;
    }
    // A client removes only its own buffered calls: "any player" means the sender.
    const int32_t sender = GetPlayerIDForAddress(packet.systemAddress);
    // For player 3, a request for player -1 or 3 removes the calls of player 3, and a request for
    // player 5 is refused. Addresses outside the player table are refused as well.
    if (sender == -1 || (playerID != -1 && playerID != sender))
    {
        NetworkError(FormatString("Refused to remove buffered RPCs of player %d for %s (player %d): a client may remove "
                                  "only its own.",
                                  playerID, from.c_str(), sender));
        return;
    }
    RemoveBufferedRPCs(sender, viewID, groupMask);
}

// --- Relaying and the buffer ---------------------------------------------------------------------------

int32_t NetworkManager::SendRPCToPlayers(const char* name, const BitStream& payload, const SystemAddress& excluded,
                                         uint64_t time, uint32_t group)
{
    // Walks a copy, so a change to the player table during a send cannot invalidate the loop.
    for (const ConnectedPlayer& player : std::vector<ConnectedPlayer>(m_Players))
    {
        // The excluded address is the caller's, who already has the call. Marked players are being
        // removed by RemovePlayer. The group is tested for its range before the shift, so a group
        // of 32 or more reaches nobody.
        if (player.address == excluded || player.disconnected || group >= 32 || !((player.sendingEnabledGroups >> group) & 1))
            continue;
        if (!SendRPCToPlayer(player, name, payload, time))
            NetworkError(FormatString(player.relayed ? "Couldn't send RPC function '%s' through proxy\n"
                                                     : "Couldn't send RPC function '%s'\n",
                                      name));
    }
    // This is the number of connections and not of calls sent; skipped players and failed sends
    // are not taken off.
    return GetConnectionCount();
}

void NetworkManager::RelayRPCToPlayer(const char* name, const BitStream& payload, int32_t playerID)
{
    const ConnectedPlayer* player = GetPlayerEntry(playerID);
    // Serves the server's own calls to one player as well as those a client asked to have relayed.
    // The target may have left in the meantime, so a missing player is only logged.
    if (player == nullptr)
    {
        NetworkError(FormatString("Couldn't relay RPC call '%s' because the player %d is not connected", name, playerID));
        return;
    }
    if (player->relayed)
        NetworkLog(FormatString("Server sending proxied relay specific target RPC '%s' to %s", name,
                                player->address.ToString().c_str()));
    if (!SendRPCToPlayer(*player, name, payload, NetKitPeer::GetTime()))
        NetworkError(FormatString("Couldn't relay RPC call '%s'", name));
}

bool NetworkManager::SendRPCToPlayer(const ConnectedPlayer& player, const char* name, const BitStream& payload,
                                     uint64_t time)
{
    if (!player.relayed)
        return m_Peer->RPC(name, &payload, kHighPacketPriority, kReliableOrdered, 0, player.address, false, time);
    BitStream header;
    header.WriteUInt8(kProxyServerMessage);
    WriteSystemAddress(header, player.address);
    // The header goes in front of the packed call, so the proxy can read the destination and pass
    // the rest on.
    return m_Peer->RPCThroughRelay(name, &payload, kHighPacketPriority, kReliableOrdered, header, m_ProxyAddress, time);
}

void NetworkManager::RelayRPC(const char* name, uint8_t mode, const NetworkViewID& viewID, uint32_t group, uint64_t time,
                              const SystemAddress& sender, const BitStream& payload)
{
    NetworkLog(FormatString("Relay RPC - name: %s - mode %d - sender %s", name, mode & kRPCModeReceivers,
                            sender.ToString().c_str()));
    // Only a server relays. Callers need not check this themselves: RPCScriptCall and
    // RPCNetworkInstantiate call this on clients too, where it ends after the log line.
    if (m_PeerType != kServer)
        return;
    const uint8_t receivers = mode & kRPCModeReceivers;
    // Mode 6, for example, gives receivers 2 and the buffered bit, so the call is sent and kept.
    // With receivers 0 the call stays on the server, and 3 is handled by RelayRPCToPlayer. The
    // sender is left out in both cases here.
    if (receivers == 1 || receivers == 2)
        SendRPCToPlayers(name, payload, sender, time, group);
    if ((mode & kRPCModeBuffered) == 0)
        return;
    // An unassigned sender stands for a call made on the server itself, which is booked under the
    // server's own ID.
    const int32_t playerID = sender.IsUnassigned() ? m_PlayerID : GetPlayerIDForAddress(sender);
    const auto held = static_cast<uint32_t>(std::count_if(m_RPCBuffer.begin(), m_RPCBuffer.end(), [&](const BufferedRpc& rpc) {
        return rpc.playerID == playerID;
    }));
    // The limit counts per player, so one player cannot fill the buffer for all. It only stops the
    // call from being kept: those connected now were sent it above.
    if (held >= m_MaxBufferedRPCsPerPlayer)
    {
        NetworkError(FormatString("Refused to buffer RPC '%s' from player %d: it has %u buffered calls, the most a player "
                                  "may have.",
                                  name, playerID, held));
        return;
    }
    BufferedRpc rpc;
    rpc.name = name;
    rpc.viewID = viewID;
    rpc.playerID = playerID;
    rpc.group = group;
    // The payload still has its view ID and mode in front, so SendBufferedRPCs can send it
    // unchanged. The view ID, player and group are stored beside it for RemoveBufferedRPCs to
    // match.
    rpc.payload = payload;
    m_RPCBuffer.push_back(std::move(rpc));
    NetworkInfo(FormatString("Added RPC '%s' to buffer.", name));
}

void NetworkManager::SendBufferedRPCs(const ConnectedPlayer& player)
{
    // Sent oldest first over an ordered channel, so a new player sees a clone being created before
    // the later calls to its views.
    for (const BufferedRpc& rpc : m_RPCBuffer)
        if (!SendRPCToPlayer(player, rpc.name.c_str(), rpc.payload, NetKitPeer::GetTime()))
            Unconditional(player.relayed ? "Couldn't send buffered RPCs to proxied client"
                                         : "Couldn't send buffered RPCs to client");
}

void NetworkManager::RemoveRPCs(int32_t playerID, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (m_PeerType == kServer)
    {
        RemoveBufferedRPCs(playerID, viewID, groupMask);
        return;
    }
    if (m_PeerType != kClient)
        return;
    // A client has no buffer of its own, so it asks the server. The fields must match what
    // HandleRemoveRPCs reads, and the server allows a client to remove only its own calls,
    // whatever ID is sent.
    m_Scratch.Reset();
    m_Scratch.WriteUInt8(kRemoveRPCsMessage);
    m_Scratch.WriteInt32(playerID);
    viewID.WriteCompact(m_Scratch);
    m_Scratch.WriteUInt32(groupMask);
    if (m_Peer->Send(m_Scratch, kHighPacketPriority, kReliableOrdered, 0, m_ServerAddress, false))
        NetworkInfo("Sent remove RPCs player command to server");
    else
        NetworkError("Failed to send remove RPCs command to network");
}

void NetworkManager::RemoveBufferedRPCs(int32_t playerID, const NetworkViewID& viewID, uint32_t groupMask)
{
    int32_t removed = 0;
    for (auto rpc = m_RPCBuffer.begin(); rpc != m_RPCBuffer.end();)
    {
        // All three tests must hold. An unassigned view ID matches every view and player -1 every
        // player; the mask has no such wildcard, so 6 (binary 110) picks groups 1 and 2 only.
        const bool matches = rpc->group < 32 && ((groupMask >> rpc->group) & 1) &&
                             (viewID.IsUnassigned() || rpc->viewID == viewID) &&
                             (playerID == -1 || rpc->playerID == playerID);
        if (!matches)
        {
            ++rpc;
            continue;
        }
        NetworkInfo(FormatString("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", rpc->name.c_str(),
                                 rpc->viewID.ToString().c_str(), rpc->playerID, rpc->group));
        // erase returns the entry after the removed one, so the iterator is moved on by hand only
        // for entries that stay.
        rpc = m_RPCBuffer.erase(rpc);
        ++removed;
    }
    NetworkInfo(FormatString("%d RPC function were removed with RemoveRPC", removed));
}

// --- Remote procedure calls -------------------------------------------------------------------------

void NetworkManager::RegisterRPCName(const char* name)
{
    // A script method never takes the place of an engine RPC of the same name.
    if (name != nullptr && !m_Peer->IsRPCRegistered(name))
        m_Peer->RegisterRPC(name, &RPCScriptCall);
}

void NetworkManager::RequestViewIDBatch()
{
    if (m_PeerType != kClient)
        return;
    // The call has no payload, since the server knows the asking player by address. The answer
    // arrives in RPCReceiveViewIDBatch.
    m_Peer->RPC("__RPCRequestViewIDBatch", nullptr, kHighPacketPriority, kReliableOrdered, 0, m_ServerAddress, false,
                NetKitPeer::GetTime());
}

bool NetworkManager::SendRPC(const char* name, const NetworkViewID& viewID, uint8_t mode, int32_t target,
                             const BitStream& arguments)
{
    if (m_PeerType == kDisconnected)
        return false;
    // The payload begins with the view ID and three mode bits. A call to one player adds a relay
    // bit, and the target's ID when that bit is set. The arguments follow. RPCScriptCall reads the
    // same layout.
    BitStream payload;
    viewID.WriteCompact(payload);
    payload.WriteBits(&mode, 3);
    const bool toPlayer = (mode & kRPCModeReceivers) == kRPCModeToPlayer;
    if (toPlayer)
    {
        // A client asks the server to relay; the server sends to the target itself.
        payload.WriteBit(m_PeerType == kClient);
        if (m_PeerType == kClient)
            payload.WriteInt32(target);
    }
    // Reading moves the stream's position, so a copy is used, and it is rewound so that all
    // arguments are taken, wherever the caller had stopped reading.
    BitStream copy = arguments;
    copy.ResetReadPointer();
    CopyUnreadBits(copy, payload);
    const uint64_t now = NetKitPeer::GetTime();
    // A client sends each call to the server, whatever the mode; the mode bits tell the server
    // what to do with it.
    if (m_PeerType == kClient)
        return m_Peer->RPC(name, &payload, kHighPacketPriority, kReliableOrdered, 0, m_ServerAddress, false, now);
    if (toPlayer)
    {
        RelayRPCToPlayer(name, payload, target);
        return true;
    }
    NetworkView* view = FindView(viewID);
    // The group comes from the view, or is 0 when the view is missing. The result is true even if
    // a single player could not be reached; such failures are logged.
    RelayRPC(name, mode, viewID, view != nullptr ? static_cast<uint32_t>(view->GetGroup()) : 0, now,
             SystemAddress::Unassigned(), payload);
    return true;
}

void NetworkManager::SetAssetPrefab(const GUID& asset, Zentro::GameObject* prefab)
{
    m_AssetToPrefab[asset] = prefab;
    m_PrefabToAsset.emplace(prefab != nullptr ? prefab->GetInstanceID() : 0, asset);
}

void NetworkManager::RPCRequestViewIDBatch(RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOf(*parameters);
    if (manager == nullptr)
        return;
    const int32_t playerID = manager->GetPlayerIDForAddress(parameters->sender);
    // Batches come from the server alone, and only for an address in the player table, because a
    // batch is allotted to a player ID.
    if (manager->m_PeerType != kServer || playerID == -1)
    {
        manager->NetworkError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const uint32_t held = manager->m_Allocator.CountBatchesOf(playerID);
    // Counts the batches from the handshake too. Without the limit one client could use up the
    // batches by asking again and again.
    if (held >= manager->m_MaxBatchesPerPlayer)
    {
        manager->NetworkError(FormatString("Refused a view ID batch to player %d: it holds %u batches, the most a "
                                           "player may hold.",
                                           playerID, held));
        return;
    }
    const uint32_t batch = manager->m_Allocator.AllocateBatch(playerID);
    BitStream payload;
    payload.WriteUInt32(batch);
    const ConnectedPlayer* player = manager->GetPlayerEntry(playerID);
    if (player != nullptr && manager->SendRPCToPlayer(*player, "__RPCReceiveViewIDBatch", payload, NetKitPeer::GetTime()))
        manager->NetworkLog(
            FormatString("Sent batch %d of size %d to %d\n", batch, manager->m_Allocator.GetBatchSize(), playerID));
    else
        manager->NetworkError("Failed to send RPC batch to client!");
}

void NetworkManager::RPCReceiveViewIDBatch(RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOf(*parameters);
    if (manager == nullptr)
        return;
    BitStream payload = PayloadOf(*parameters);
    uint32_t batch = 0;
    // The bit count is tested as well as the read, because PayloadOf rounds up: 25 bits would look
    // like a full 4 bytes. Only a client takes a batch, and only from its server.
    if (parameters->numberOfBitsOfData >= 32 && payload.ReadUInt32(batch) && manager->m_PeerType == kClient &&
        parameters->sender == manager->m_ServerAddress)
    {
        manager->m_Allocator.AddBatch(batch);
        manager->m_Allocator.BatchRequestAnswered();
    }
    else
        manager->NetworkError("Failed receiving RPC batch index");
}

// --- Instantiation and destruction ------------------------------------------------------------------

namespace
{
// The game object's network views, then its children's, depth first.
void CollectViews(Zentro::GameObject& gameObject, std::vector<NetworkView*>& views)
{
    // The order of the walk is part of the protocol: InstantiatePrefab pairs view IDs with views
    // by position, so each peer must visit the same prefab in the same way.
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentClassIDAt(i) == NetworkView::kClassID)
            if (Zentro::Component* component = gameObject.GetComponentAt(i))
                views.push_back(static_cast<NetworkView*>(component));
    auto* transform = static_cast<Transform*>(gameObject.FindComponentOfClass(Transform::kClassID));
    for (int32_t i = 0; transform != nullptr && i < transform->GetChildrenCount(); ++i)
        if (Transform* child = transform->GetChild(i))
            if (Zentro::GameObject* childObject = child->GetGameObject())
                CollectViews(*childObject, views);
}

void CollectScripts(Zentro::GameObject& gameObject, std::vector<Zentro::GameObject*>& owners,
                    std::vector<MonoBehaviour*>& scripts)
{
    // Fills two lists in step: owners[i] is the game object that holds scripts[i]. Here derived
    // classes count too, while CollectViews wants the exact class.
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Object::IsClassDerivedFrom(gameObject.GetComponentClassIDAt(i), MonoBehaviour::kClassID))
            if (Zentro::Component* component = gameObject.GetComponentAt(i))
            {
                owners.push_back(&gameObject);
                scripts.push_back(static_cast<MonoBehaviour*>(component));
            }
    auto* transform = static_cast<Transform*>(gameObject.FindComponentOfClass(Transform::kClassID));
    for (int32_t i = 0; transform != nullptr && i < transform->GetChildrenCount(); ++i)
        if (Transform* child = transform->GetChild(i))
            if (Zentro::GameObject* childObject = child->GetGameObject())
                CollectScripts(*childObject, owners, scripts);
}
}

Zentro::GameObject* NetworkManager::InstantiatePrefab(const GUID& asset, uint8_t componentIndex, const Vector3f& position,
                                                      const Quaternionf& rotation,
                                                      const std::vector<NetworkViewID>& viewIDs,
                                                      const NetworkMessageInfo& info)
{
    const auto entry = m_AssetToPrefab.find(asset);
    if (entry == m_AssetToPrefab.end())
    {
        NetworkError("Network.Instantiate on the receiving client failed because the asset couldn't be found in the "
                     "project");
        return nullptr;
    }
    Zentro::GameObject* prefab = entry->second;
    if (prefab == nullptr)
    {
        NetworkError("Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    // 255 stands for the prefab's game object as a whole; any other value is the index of one of
    // its components to clone from. The index comes from the network, so it is checked against the
    // component count.
    if (componentIndex != 255)
    {
        if (componentIndex >= prefab->GetComponentCount() || prefab->GetComponentAt(componentIndex) == nullptr)
        {
            NetworkError("Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentAt(componentIndex);
    }
    TempRemapTable table;
    Object* clone = InstantiateWithRemapTable(*source, position, rotation, table);
    if (clone == nullptr)
        return nullptr;
    // Cloning from a component gives back a component, so the root is then the game object it sits
    // on.
    Zentro::GameObject* root = clone->GetClassID() == Zentro::GameObject::kClassID
                                   ? static_cast<Zentro::GameObject*>(clone)
                                   : static_cast<Zentro::Component*>(clone)->GetGameObject();
    std::vector<NetworkView*> views;
    if (root != nullptr)
        CollectViews(*root, views);
    // The IDs are set before the clones awake, so that no view starts up under the ID copied from
    // the prefab. If the numbers differ, the pairs that exist are filled, the rest is left and the
    // clone is kept.
    for (size_t i = 0; i < views.size() && i < viewIDs.size(); ++i)
        views[i]->SetViewID(viewIDs[i]);
    if (views.size() != viewIDs.size())
        NetworkError("Network.Instantiate received non-matching number of view id's as contained in prefab");
    AwakeAndActivateClones(table);
    if (root == nullptr)
        return nullptr;
    std::vector<Zentro::GameObject*> owners;
    std::vector<MonoBehaviour*> scripts;
    // Collected only after the clones are awake, so the list reflects what their start-up code
    // left in place.
    CollectScripts(*root, owners, scripts);
    NetworkMessageInfo instantiateInfo = info;
    // The call is about the whole object and not about one of its views, so no view ID is passed
    // along.
    instantiateInfo.viewID = NetworkViewID();
    for (size_t i = 0; i < scripts.size(); ++i)
    {
        if (scripts[i]->GetInstance() == nullptr)
        {
            NetworkError(FormatString("Network instantiated object, %s, has a missing script component attached",
                                      owners[i]->GetName()));
            continue;
        }
        MonoScript* script = scripts[i]->GetScript();
        MonoMethod* method = script != nullptr ? script->GetMethod(MonoScript::kNetworkInstantiate) : nullptr;
        if (method == nullptr)
            continue;
        // The method gets no arguments from the wire; who made the clone and when is in the info.
        BitStream empty;
        UnpackAndInvokeRPC(*scripts[i], method, empty, instantiateInfo, scripts[i]->GetInstanceID());
    }
    return root;
}

Zentro::GameObject* NetworkManager::NetworkInstantiate(const GUID& asset, const Vector3f& position,
                                                       const Quaternionf& rotation, uint32_t group,
                                                       const std::vector<NetworkViewID>& viewIDs)
{
    if (m_PeerType == kDisconnected)
        return nullptr;
    BitStream payload;
    // The group comes first, because the receiver reads it alone to decide whether to look at the
    // rest. After it come the asset's four words, the component index, seven floats, the ID count
    // and the IDs.
    payload.WriteUInt32(group);
    for (uint32_t word : asset.data)
        payload.WriteUInt32(word);
    payload.WriteUInt8(255);
    for (float v : {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w})
        payload.WriteFloat(v);
    payload.WriteUInt32(static_cast<uint32_t>(viewIDs.size()));
    for (const NetworkViewID& id : viewIDs)
        id.WriteCompact(payload);
    NetworkMessageInfo info;
    info.timestamp = static_cast<double>(NetKitPeer::GetTime()) / 1000.0;
    info.sender = m_PlayerID;
    // The caller's own clone is made straight away, without waiting for the server, which leaves
    // the sender out when it passes the call on.
    Zentro::GameObject* root = InstantiatePrefab(asset, 255, position, rotation, viewIDs, info);
    if (m_PeerType == kClient)
        m_Peer->RPC("__RPCNetworkInstantiate", &payload, kHighPacketPriority, kReliableOrdered, 0, m_ServerAddress, false,
                    NetKitPeer::GetTime());
    else
        RelayRPC("__RPCNetworkInstantiate", kInstantiateRelayMode, NetworkViewID(), group, NetKitPeer::GetTime(),
                 SystemAddress::Unassigned(), payload);
    return root;
}

void NetworkManager::RPCNetworkInstantiate(RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOf(*parameters);
    if (manager == nullptr)
        return;
    const std::string from = parameters->sender.ToString();
    BitStream payload = PayloadOf(*parameters);
    uint32_t group = 0;
    if (!payload.ReadUInt32(group))
    {
        manager->NetworkError(FormatString("Network.Instantiate from %s is too short", from.c_str()));
        return;
    }
    // A group above the signed range turns negative in the cast and is refused by the range test
    // in GetReceivingGroupEnabled. An unknown sender is turned away here as well.
    if (!manager->GetReceivingGroupEnabled(parameters->sender, static_cast<int32_t>(group)))
    {
        manager->NetworkInfo("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // The group was read only for the check above; going back to the start lets the whole message
    // be read in one sequence.
    payload.ResetReadPointer();
    GUID asset;
    uint8_t componentIndex = 0;
    float values[7] = {};
    uint32_t count = 0;
    bool ok = payload.ReadUInt32(group) && payload.ReadUInt32(asset.data[0]) && payload.ReadUInt32(asset.data[1]) &&
              payload.ReadUInt32(asset.data[2]) && payload.ReadUInt32(asset.data[3]) && payload.ReadUInt8(componentIndex);
    // Once one read has failed, the flag keeps the later ones from running, so one test at the end
    // covers the header.
    for (float& v : values)
        ok = ok && payload.ReadFloat(v);
    ok = ok && payload.ReadUInt32(count);
    // Every view ID takes 16 bits at least: the count is bounded by the bits left.
    if (!ok || static_cast<uint64_t>(count) * 16 > payload.GetNumberOfUnreadBits())
    {
        manager->NetworkError(FormatString("Network.Instantiate from %s is too short", from.c_str()));
        return;
    }
    std::vector<NetworkViewID> viewIDs(count);
    for (NetworkViewID& id : viewIDs)
        if (!id.ReadCompact(payload))
        {
            manager->NetworkError(FormatString("Network.Instantiate from %s is too short", from.c_str()));
            return;
        }
    const int32_t sender = manager->GetPlayerIDForAddress(parameters->sender);
    if (manager->m_PeerType == kServer)
    {
        // The clone's views must be named from the sender's own batches.
        for (const NetworkViewID& id : viewIDs)
            if (id.IsSceneID() || sender == -1 || manager->FindOwner(id) != sender)
            {
                manager->NetworkError(FormatString("Refused Network.Instantiate from %s: the view ID %s is not one of the "
                                                   "sender's.",
                                                   from.c_str(), id.ToString().c_str()));
                return;
            }
    }
    else if (manager->m_PeerType != kClient || parameters->sender != manager->m_ServerAddress)
    {
        manager->NetworkError(FormatString("Refused Network.Instantiate from %s: it is not the server.", from.c_str()));
        return;
    }
    NetworkMessageInfo info;
    info.timestamp = static_cast<double>(parameters->remoteTimestamp) / 1000.0;
    info.sender = sender;
    // The server relays only what it could create itself; a failed clone is neither passed on nor
    // buffered.
    if (manager->InstantiatePrefab(asset, componentIndex, Vector3f(values[0], values[1], values[2]),
                                   Quaternionf(values[3], values[4], values[5], values[6]), viewIDs, info) == nullptr)
        return;
    // The payload goes on bit for bit, with the sender left out, and is buffered in the sender's
    // name. On a client this ends after its log line.
    manager->RelayRPC("__RPCNetworkInstantiate", kInstantiateRelayMode, NetworkViewID(), group,
                      parameters->remoteTimestamp, parameters->sender, ExactPayloadOf(*parameters));
}

void NetworkManager::DestroyView(NetworkView& view)
{
    // The whole game object goes, not just the view, and it goes by instance ID through the
    // delayed path with a delay of 0.
    if (Zentro::GameObject* gameObject = view.GetGameObject())
        DestroyObjectDelayed(gameObject->GetInstanceID(), 0.0f);
}

void NetworkManager::NetworkDestroy(const NetworkViewID& viewID)
{
    NetworkView* view = FindView(viewID);
    // Read before the object is destroyed, since the group still decides below which players are
    // told. A missing view counts as group 0, and the others are told all the same.
    const uint32_t group = view != nullptr ? static_cast<uint32_t>(view->GetGroup()) : 0;
    if (view != nullptr)
        DestroyView(*view);
    BitStream payload;
    viewID.WriteCompact(payload);
    // A client tells the server, which passes the call on. A disconnected peer destroys only its
    // own copy.
    if (m_PeerType == kClient)
        m_Peer->RPC("__RPCNetworkDestroy", &payload, kHighPacketPriority, kReliableOrdered, 0, m_ServerAddress, false,
                    NetKitPeer::GetTime());
    else if (m_PeerType == kServer)
        SendRPCToPlayers("__RPCNetworkDestroy", payload, SystemAddress::Unassigned(), NetKitPeer::GetTime(), group);
}

void NetworkManager::RPCNetworkDestroy(RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOf(*parameters);
    if (manager == nullptr)
        return;
    const std::string from = parameters->sender.ToString();
    BitStream payload = PayloadOf(*parameters);
    NetworkViewID viewID;
    if (!viewID.ReadCompact(payload))
    {
        manager->NetworkError(FormatString("Network.Destroy from %s is too short", from.c_str()));
        return;
    }
    manager->NetworkLog(FormatString("Network destroying view ID '%s'", viewID.ToString().c_str()));
    // A client destroys only what it owns; on a client only the server destroys.
    const int32_t sender = manager->GetPlayerIDForAddress(parameters->sender);
    // FindOwner names the player whose batch the ID comes from. The explicit test for -1 is needed
    // so that an unknown sender cannot match an ID that has no owner.
    const bool allowed = manager->m_PeerType == kServer
                             ? sender != -1 && manager->FindOwner(viewID) == sender
                             : manager->m_PeerType == kClient && parameters->sender == manager->m_ServerAddress;
    if (!allowed)
    {
        manager->NetworkError(FormatString("Refused Network.Destroy of view '%s' from %s: the view is not the sender's.",
                                           viewID.ToString().c_str(), from.c_str()));
        return;
    }
    NetworkView* view = manager->FindView(viewID);
    uint32_t group = 0;
    if (view != nullptr)
    {
        group = static_cast<uint32_t>(view->GetGroup());
        manager->DestroyView(*view);
    }
    else
        manager->NetworkError(FormatString("Couldn't perform remote Network.Destroy because the network view '%s' could "
                                           "not be located.",
                                           viewID.ToString().c_str()));
    // Passed on even if the server has no such view, with group 0 then, because players may still
    // have it. The sender has already destroyed its own copy.
    if (manager->m_PeerType == kServer)
        manager->SendRPCToPlayers("__RPCNetworkDestroy", ExactPayloadOf(*parameters), parameters->sender,
                                  parameters->remoteTimestamp, group);
}

// --- Script calls -------------------------------------------------------------------------------------

void NetworkManager::RPCScriptCall(RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOf(*parameters);
    if (manager == nullptr)
        return;
    const char* name = parameters->functionName;
    const std::string from = parameters->sender.ToString();
    // The exact bits are needed here, because whatever follows the header is copied or unpacked as
    // arguments, and padding would count as part of them.
    BitStream payload = ExactPayloadOf(*parameters);
    NetworkViewID viewID;
    uint8_t mode = 0;
    if (!viewID.ReadCompact(payload) || !payload.ReadBits(&mode, 3))
    {
        manager->NetworkError(FormatString("The RPC '%s' from %s is too short for its header", name, from.c_str()));
        return;
    }
    manager->NetworkLog(FormatString("Received RPC '%s'- mode %d - sender %s", name, mode & kRPCModeReceivers, from.c_str()));
    // A server runs and relays the calls of its players only; a client those of its server.
    const int32_t sender = manager->GetPlayerIDForAddress(parameters->sender);
    if ((manager->m_PeerType == kServer && sender == -1) ||
        (manager->m_PeerType == kClient && parameters->sender != manager->m_ServerAddress) ||
        manager->m_PeerType == kDisconnected)
    {
        manager->NetworkError(FormatString("Refused the RPC '%s' from %s: the sender is not a connected player.", name,
                                           from.c_str()));
        return;
    }
    if ((mode & kRPCModeReceivers) == kRPCModeToPlayer)
    {
        bool relay = false;
        if (!payload.ReadBit(relay))
        {
            manager->NetworkError(FormatString("The RPC '%s' from %s is too short for its header", name, from.c_str()));
            return;
        }
        // The bit is set only by a client calling one player by ID. The server then just forwards
        // the call and returns without running it.
        if (relay)
        {
            int32_t target = 0;
            if (manager->m_PeerType != kServer || !payload.ReadInt32(target))
            {
                manager->NetworkError(FormatString("Refused to relay the RPC '%s' from %s", name, from.c_str()));
                return;
            }
            BitStream relayed;
            viewID.WriteCompact(relayed);
            relayed.WriteBits(&mode, 3);
            // The header is written anew with the relay bit off and without the target's ID, so
            // the target runs the call and does not try to relay it.
            relayed.WriteBit(false);
            CopyUnreadBits(payload, relayed);
            manager->RelayRPCToPlayer(name, relayed, target);
            return;
        }
    }
    NetworkView* view = manager->FindView(viewID);
    if (view == nullptr)
    {
        manager->NetworkError(FormatString("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist",
                                           name, viewID.ToString().c_str()));
        return;
    }
    // Comes before the relay, so a call in a group that is disabled for this sender is neither
    // run, passed on nor buffered.
    if (!manager->GetReceivingGroupEnabled(parameters->sender, view->GetGroup()))
    {
        manager->NetworkInfo(FormatString("RPC %s is ignored since the group of the network view is disabled.", name));
        return;
    }
    // Relayed before it runs here, so the other players get this call before any that the script
    // makes in response. The payload is taken again from the start, since the one above has been
    // read past its header.
    manager->RelayRPC(name, mode, viewID, static_cast<uint32_t>(view->GetGroup()), parameters->remoteTimestamp,
                      parameters->sender, ExactPayloadOf(*parameters));
    NetworkMessageInfo info;
    info.timestamp = static_cast<double>(parameters->remoteTimestamp) / 1000.0;
    info.sender = sender;
    info.viewID = viewID;
    // The payload now stands at the first argument. A view without a game object has nothing to
    // run the call on, but the relay above has taken place.
    if (Zentro::GameObject* target = view->GetGameObject())
        InvokeRPCOnGameObject(name, payload, info, *target, *view);
}
