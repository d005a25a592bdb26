/*
 * Lists this game on a master server and fetches the list of other hosts from it. Registration and
 * row updates travel over the network manager's peer, host list queries over a separate peer owned
 * here. When a connection is lacking, a request starts one, sets its pending flag and returns;
 * ProcessPacket repeats the request once the connection is accepted. NetworkUpdate resends changed
 * rows at intervals, closes an idle query peer and feeds received packets to ProcessPacket.
 * Results and failures reach scripts as broadcast events, and m_GameType is shared by registering
 * and querying.
 */
#include "Runtime/Network/MasterServerInterface.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kMasterSourceFile = "Runtime/Network/MasterServerInterface";
constexpr int32_t kConnectAttempts = 12;
constexpr int32_t kConnectIntervalMs = 500;
// The longest text of a 202 that is logged.
constexpr int32_t kMaxMessageText = 4096;

void MasterLine(const std::string& line, int32_t mode = kLogModeError)
{
    ReportLogMessageString(line, 0, kMasterSourceFile, 0, mode, 0, 0);
}

int64_t NowSeconds()
{
    return static_cast<int64_t>(NetKitPeer::GetTime() / 1000);
}

void Broadcast(const MessageIdentifier& message, int32_t value)
{
    SendToAllGameObjects(message, MessageData::FromInt(value));
}

DatabaseCell NumberCell(const char* column, double value)
{
    DatabaseCell cell;
    cell.column = column;
    cell.kind = NETKIT_CELL_NUMBER;
    cell.present = true;
    cell.number = value;
    return cell;
}

DatabaseCell TextCell(const char* column, const std::string& text, uint8_t kind = NETKIT_CELL_TEXT)
{
    DatabaseCell cell;
    cell.column = column;
    cell.kind = kind;
    cell.present = true;
    cell.bytes = text;
    return cell;
}

bool SameCell(const DatabaseCell& a, const DatabaseCell& b)
{
    // Column names are left out because BuildRow puts its cells in a fixed order, so cells at the
    // same index belong to the same column.
    return a.kind == b.kind && a.number == b.number && a.bytes == b.bytes;
}
}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    // The slot is checked for emptiness and for the class id before the downcast, so a different
    // manager in it yields null.
    GameManager* manager = GetManagerSlot(kMasterServerInterfaceSlot);
    return manager != nullptr && manager->GetClassID() == MasterServerInterface::kClassID
               ? static_cast<MasterServerInterface*>(manager)
               : nullptr;
}

void MasterServerInterface::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "MasterServerInterface",
                         static_cast<int32_t>(sizeof(MasterServerInterface)),
                         &Object::ProduceInstance<MasterServerInterface>, false);
}

MasterServerInterface::MasterServerInterface(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QueryPeer(NetKitPeer::Create())
{
    m_QueryPeer->AttachDatabaseClient(true);
    m_MasterServerAddress.port = kDefaultPort;
    // The 20-second idle limit in NetworkUpdate counts from this time, so it starts at
    // construction rather than at zero.
    m_LastQueryTime = NowSeconds();
}

MasterServerInterface::~MasterServerInterface()
{
    NetKitPeer::Destroy(m_QueryPeer);
}

template <class TransferFunction>
void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
}
ZENTRO_IMPLEMENT_TRANSFER(MasterServerInterface)

void MasterServerInterface::NetworkOnApplicationQuit()
{
    m_QueryPeer->Shutdown(100, 0, kLowPacketPriority);
    m_HostList.clear();
    m_Registered = false;
    m_MasterServerAddress = SystemAddress::Unassigned();
    // Set after the address, since the assignment above replaces the port as well.
    m_MasterServerAddress.port = kDefaultPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RowIdentifier = -1;
    m_PendingRegistration = m_PendingQuery = m_PendingUpdate = false;
    m_UpdateRate = 10;
    m_Dedicated = false;
}

bool MasterServerInterface::ResolveMasterServer()
{
    return ResolveAddress(m_MasterServerAddress, GetNetworkSettings().defaultMasterServerHost.c_str(),
                          "Cannot resolve master server address, you must be connected to the internet before using it "
                          "or set the address to something accessible to you.");
}

// Returns true only if the connection to the master server already stands. Otherwise it begins
// connecting and returns false with m_PendingRegistration set; the caller then has to stop, and
// ProcessPacket carries on when the connection is accepted.
bool MasterServerInterface::EnsureRegistrationConnection()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return false;
    ResolveMasterServer();
    NetKitPeer* peer = manager->GetPeer();
    if (peer->IsActive() && peer->IsConnected(m_MasterServerAddress))
        return true;
    const std::string host = m_MasterServerAddress.ToString(false);
    if (!peer->Connect(host.c_str(), m_MasterServerAddress.port, std::string(), kConnectAttempts, kConnectIntervalMs))
    {
        MasterLine("Internal error while attempting to connect to master server\n");
        Broadcast(kOnFailedToConnectToMasterServer, -5);
    }
    manager->NetworkInfo(FormatString("Attempting to connect to master server at %s:%d", host.c_str(),
                                      m_MasterServerAddress.port));
    m_PendingRegistration = true;
    return false;
}

// Builds the row describing this host and returns whether it differs from the last one; m_Row is
// replaced only then. The network manager must exist, which both callers check beforehand.
bool MasterServerInterface::BuildRow()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    NetKitPeer* peer = manager->GetPeer();
    char ips[kMaxInternalIPs][kInternalIPLength] = {};
    // The address cell is a run of fixed 16-byte entries, so two addresses make 32 bytes;
    // HandleHostList walks the same layout. Finding none is logged, but the row is still built
    // with an empty cell.
    const int count = GetInternalIPs(ips);
    if (count == 0)
        MasterLine("Could not retrieve internal IP address. Host registration failed.");
    // Unless the server is dedicated, the host itself counts as a player in both numbers: 3
    // connections with a limit of 8 are listed as 4 of 9, on a dedicated server as 3 of 8.
    const int32_t extra = m_Dedicated ? 0 : 1;
    // The order matters: RegisterHost reads cells 2, 3 and 4 by index, the comparison below reads
    // cell 5, and HandleHostList expects the same sequence.
    std::vector<DatabaseCell> row = {
        NumberCell("NAT", manager->GetUseNAT() ? 1 : 0),
        TextCell("Game name", m_GameName),
        NumberCell("Connected players", manager->GetConnectionCount() + extra),
        NumberCell("Player limit", manager->GetPlayerLimit() + extra),
        NumberCell("Password protected", peer->GetIncomingPassword().empty() ? 0 : 1),
        TextCell("IP address", std::string(&ips[0][0], static_cast<size_t>(count) * kInternalIPLength), NETKIT_CELL_BYTES),
        NumberCell("Port", peer->IsActive() ? peer->GetInternalAddress().port : 0),
        TextCell("Comment", m_Comment),
    };
    // A previous row without addresses always counts as changed.
    const bool unchanged = m_Row.size() == row.size() && !m_Row[5].bytes.empty() &&
                           std::equal(row.begin(), row.end(), m_Row.begin(), &SameCell);
    // The size test in front of std::equal keeps it from reading past a shorter m_Row. It also
    // makes the row count as changed after UnregisterHost or Redirect has emptied m_Row.
    if (unchanged)
        return false;
    m_Row = row;
    return true;
}

// Sends m_Row as it stands, so BuildRow has to run first. Without an identifier yet,
// m_RowIdentifier is -1 and converts to 4294967295; withIdentifier is false in that case.
void MasterServerInterface::SendRow(bool withIdentifier)
{
    GetNetworkManagerPtr()->GetPeer()->UpdateRow(m_ProtocolVersion, m_GameType, 1, withIdentifier,
                                                 static_cast<uint32_t>(m_RowIdentifier), m_Row, m_MasterServerAddress);
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    // Calls are dropped without an event while a registration waits for its connection or within
    // two seconds of the last send. After a send at second 100, a call at 101 is ignored and one
    // at 102 goes through.
    if (m_PendingRegistration || NowSeconds() - m_LastUpdateTime < 2)
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    if (gameType.empty())
    {
        MasterLine("Empty game type given during host registration, aborting");
        Broadcast(kOnMasterServerEvent, 0);
        return;
    }
    if (gameName.empty())
    {
        MasterLine("Empty game name given during host registration, aborting");
        Broadcast(kOnMasterServerEvent, 1);
        return;
    }
    // This also covers a missing network manager; the two checks above do not touch it.
    if (manager == nullptr || !manager->GetPeer()->IsActive())
    {
        MasterLine("It's not possible to register a host until it is running.");
        Broadcast(kOnMasterServerEvent, 2);
        return;
    }
    // Stored before the connection is tried, because ProcessPacket takes the three texts from
    // these members when it repeats the registration.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    manager->GetPeer()->AttachDatabaseClient(true);
    if (!EnsureRegistrationConnection())
        return;
    // The result is ignored on purpose: a registration is sent even when the row is unchanged, and
    // m_Row then already holds the right cells.
    BuildRow();
    m_LastUpdateTime = NowSeconds();
    // Sent as a row without identifier. The master server's identifier arrives later in its own
    // message, and SendHostUpdate uses it from then on.
    SendRow(false);
    manager->NetworkLog(FormatString("Sent host registration to master server, registering a %sNAT assisted game as\n "
                                     "\"%s\", %d, %d, %s, \"%s\"",
                                     manager->GetUseNAT() ? "" : "non-", m_GameName.c_str(),
                                     static_cast<int32_t>(m_Row[2].number), static_cast<int32_t>(m_Row[3].number),
                                     m_Row[4].number != 0 ? "password protected" : "not password protected",
                                     m_Comment.c_str()));
    m_Registered = true;
}

void MasterServerInterface::SendHostUpdate()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // Only one update may wait for a connection; when it is accepted, the row is built from the
    // values of that moment, so nothing is lost by ignoring this call.
    if (m_PendingUpdate)
    {
        manager->NetworkInfo("Still waiting for a master server reponse to another host update, ignoring this update.");
        return;
    }
    if (!EnsureRegistrationConnection())
    {
        // EnsureRegistrationConnection has marked a registration as pending. The mark is moved to
        // the update so that ProcessPacket resumes with SendHostUpdate and not with RegisterHost.
        m_PendingRegistration = false;
        m_PendingUpdate = true;
        return;
    }
    // An unchanged row is not sent and leaves m_LastUpdateTime alone. Once the interval has
    // passed, a later change therefore goes out on the next NetworkUpdate without waiting for
    // another interval.
    if (!BuildRow())
        return;
    m_LastUpdateTime = NowSeconds();
    if (m_RowIdentifier == -1)
        manager->NetworkInfo("Sent new host update to master server");
    else
        manager->NetworkInfo(FormatString("Sent host update to master server with identifier %d", m_RowIdentifier));
    SendRow(m_RowIdentifier != -1);
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
    {
        NetKitPeer* peer = manager->GetPeer();
        // The removal needs the game type and the identifier, so it comes before both are reset
        // below. Without an identifier there is no row to name.
        if (peer->IsConnected(m_MasterServerAddress) && m_RowIdentifier != -1)
            peer->RemoveRow(m_GameType, static_cast<uint32_t>(m_RowIdentifier), m_MasterServerAddress);
        if (manager->IsServer())
            peer->AttachDatabaseClient(false);
    }
    m_RowIdentifier = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
    // Emptied so that BuildRow reports a change for the next registration, even if its contents
    // are the same.
    m_Row.clear();
}

void MasterServerInterface::StopQueries()
{
    m_QueryPeer->Shutdown(200, 0, kLowPacketPriority);
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Renewed before any early return, so even a call that is dropped or fails puts off the idle
    // shutdown in NetworkUpdate.
    m_LastQueryTime = NowSeconds();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        MasterLine("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    // HandleHostList stamps this type on every host it lists, and the repeated query after
    // connecting reads it from here.
    m_GameType = gameType;
    ResolveMasterServer();
    if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterServerAddress))
    {
        // With the connection in place the query goes out at once; the reply comes back through
        // NetworkUpdate as NETKIT_DATABASE_QUERY_REPLY.
        m_QueryPeer->QueryTable(m_ProtocolVersion, m_GameType, m_MasterServerAddress);
        return;
    }
    // A peer that is active but not connected to the master server skips the startup and only gets
    // a new connection attempt.
    if (!m_QueryPeer->IsActive() && !m_QueryPeer->Startup(1, 0))
    {
        Broadcast(kOnFailedToConnectToMasterServer, -2);
        return;
    }
    const std::string host = m_MasterServerAddress.ToString(false);
    if (!m_QueryPeer->Connect(host.c_str(), m_MasterServerAddress.port, std::string(), kConnectAttempts, kConnectIntervalMs))
    {
        // Refused while holding no more connections than it was opened for: every slot is taken, some
        // by systems still connecting or being refused. Holding more, the refusal is an internal error.
        if (m_QueryPeer->GetMaximumNumberOfPeers() < m_QueryPeer->NumberOfConnections())
        {
            MasterLine("Internal error while attempting to connect to master server.");
            Broadcast(kOnFailedToConnectToMasterServer, -3);
        }
        else
            MasterLine("Internal error while connecting to master server. Too many connected peers.");
        return;
    }
    // Set only once the attempt has begun. Until it is cleared, further queries return early, and
    // the accepted connection triggers this one again.
    m_PendingQuery = true;
}

void MasterServerInterface::NetworkUpdate()
{
    if (m_QueryPeer == nullptr)
        return;
    // An update rate of 0 or less turns the automatic updates off. The comparison is strict: with
    // a rate of 10 and a last send at second 100, the next update is tried at 111.
    if (m_UpdateRate > 0 && m_Registered && NowSeconds() - m_LastUpdateTime > m_UpdateRate && m_GameName.size() > 1 &&
        !m_PendingRegistration)
        SendHostUpdate();
    if (!m_QueryPeer->IsActive())
        return;
    // A query peer unused for more than 20 seconds is closed, unless a registration is active or
    // waiting. QueryHostList starts it again when needed.
    if (!m_Registered && !m_PendingRegistration && NowSeconds() - m_LastQueryTime > 20)
    {
        m_QueryPeer->Shutdown(50, 0, kLowPacketPriority);
        return;
    }
    while (NetKitPacket* packet = m_QueryPeer->Receive(true))
    {
        // Copied and released before handling, because a redirect shuts this peer down from inside
        // ProcessPacket; the loop then ends instead of receiving from an inactive peer.
        const NetKitPacket copy = *packet;
        m_QueryPeer->DeallocatePacket(packet);
        ProcessPacket(copy);
        if (!m_QueryPeer->IsActive())
            break;
    }
}

void MasterServerInterface::ProcessPacket(const NetKitPacket& packet)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || packet.data.empty())
        return;
    const std::string from = packet.systemAddress.ToString();
    const uint8_t id = packet.data[0];
    switch (id)
    {
    case NETKIT_CONNECTION_REQUEST_ACCEPTED:
        manager->NetworkInfo(FormatString("Connected to master server at %s", from.c_str()));
        // Each pending flag is cleared before its request is repeated, since RegisterHost,
        // QueryHostList and SendHostUpdate all return early while their own flag is set.
        if (m_PendingRegistration)
        {
            m_PendingRegistration = false;
            // Copied so that RegisterHost is not handed references to the very members it assigns.
            const std::string type = m_GameType, name = m_GameName, comment = m_Comment;
            // Puts the last send far enough back to pass the two-second check. Half the minimum is
            // used because subtracting INT64_MIN itself from the current time would overflow.
            m_LastUpdateTime = INT64_MIN / 2;
            RegisterHost(type, name, comment);
        }
        if (m_PendingQuery)
        {
            m_PendingQuery = false;
            QueryHostList(m_GameType);
        }
        if (m_PendingUpdate)
        {
            m_PendingUpdate = false;
            SendHostUpdate();
        }
        break;
    case NETKIT_CONNECTION_ATTEMPT_FAILED:
        MasterLine(FormatString("Failed to connect to master server at %s", from.c_str()));
        Broadcast(kOnFailedToConnectToMasterServer, NETKIT_CONNECTION_ATTEMPT_FAILED);
        m_PendingRegistration = m_PendingUpdate = m_Registered = false;
        break;
    case NETKIT_ALREADY_CONNECTED:
        manager->NetworkError("Already connected to the master server, the server probably hasn't cleaned up because "
                              "of an abrupt disconnection.");
        Broadcast(kOnFailedToConnectToMasterServer, NETKIT_ALREADY_CONNECTED);
        m_PendingQuery = false;
        break;
    case NETKIT_DISCONNECTION_NOTIFICATION:
        manager->NetworkInfo("Disconnected from master server");
        Broadcast(kOnDisconnectedFromMasterServer, NETKIT_DISCONNECTION_NOTIFICATION);
        m_PendingQuery = false;
        break;
    case NETKIT_CONNECTION_LOST:
        if (manager->IsServer())
        {
            manager->NetworkInfo("Lost connection to master server, reconnecting and resending host info");
            // Cleared first because SendHostUpdate gives up at once while m_PendingUpdate is set.
            m_PendingRegistration = m_PendingUpdate = m_Registered = false;
            SendHostUpdate();
        }
        else
        {
            MasterLine("Connection with master server lost");
            Broadcast(kOnDisconnectedFromMasterServer, NETKIT_CONNECTION_LOST);
            m_PendingQuery = false;
        }
        break;
    case NETKIT_CONNECTION_BANNED:
        MasterLine("Temporarily banned from the master server");
        Broadcast(kOnFailedToConnectToMasterServer, NETKIT_CONNECTION_BANNED);
        break;
    case NETKIT_DATABASE_QUERY_REPLY:
        HandleHostList(packet);
        break;
    case NETKIT_DATABASE_UNKNOWN_TABLE:
        MasterLine("Unkown game type");
        break;
    case NETKIT_DATABASE_INCORRECT_PASSWORD:
        MasterLine("Incorrect master server password");
        break;
    case kMasterServerIdentifierMessage:
    {
        BitStream stream(packet.data.data(), packet.data.size());
        // Skips the message id byte.
        stream.IgnoreBits(8);
        uint32_t identifier = 0;
        if (!stream.ReadUInt32(identifier))
        {
            manager->NetworkError(FormatString("Ignored a master server identifier from %s that is too short", from.c_str()));
            break;
        }
        manager->NetworkInfo(FormatString("Received identifier %u from master server", identifier));
        Broadcast(kOnMasterServerEvent, 3);
        // Kept as a signed value in which -1 means no identifier. Large ones turn negative but
        // survive the trip: 3000000000 is stored as -1294967296 and SendRow converts it back. This
        // is why the tests compare with -1 and not with zero.
        m_RowIdentifier = static_cast<int32_t>(identifier);
        break;
    }
    case kMasterServerRedirectMessage:
        Redirect(packet);
        break;
    case kMasterServerTextMessage:
    {
        BitStream stream(packet.data.data(), packet.data.size());
        stream.IgnoreBits(8);
        int32_t length = 0;
        if (!stream.ReadInt32(length))
            break;
        // The length is bounded by the bytes that are there before anything is allocated.
        if (length > 0 && static_cast<uint64_t>(length) > stream.GetNumberOfUnreadBits() / 8)
        {
            manager->NetworkError(FormatString("Ignored a message from the master server announcing %d bytes but "
                                               "carrying %zu",
                                               length, stream.GetNumberOfUnreadBits() / 8));
            break;
        }
        if (length >= 1)
        {
            std::string text(static_cast<size_t>(length), '\0');
            stream.ReadBytes(text.data(), text.size());
            // The precision caps the logged text at 4096 characters; like any %s output it also
            // ends at the first zero byte.
            MasterLine(FormatString("Message from master server: %.*s", std::min(length, kMaxMessageText), text.c_str()),
                       kLogModeLog);
        }
        break;
    }
    default:
        manager->NetworkError(FormatString("Unknown message from master server (%s) %d", from.c_str(), id));
        break;
    }
}

// Moves to another master server and facilitator named by the current one. Both addresses are read
// before anything changes, so a truncated message leaves the state as it was. A server then sends
// its row to the new address, while a client repeats its host list query there.
void MasterServerInterface::Redirect(const NetKitPacket& packet)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    BitStream stream(packet.data.data(), packet.data.size());
    stream.IgnoreBits(8);
    SystemAddress master, facilitator;
    // Only the configured master server is routed here: a redirect from anyone else never arrives.
    if (packet.systemAddress != m_MasterServerAddress || !ReadSystemAddress(stream, master) ||
        !ReadSystemAddress(stream, facilitator))
    {
        manager->NetworkError(FormatString("Ignored a malformed master server redirect from %s",
                                           packet.systemAddress.ToString().c_str()));
        return;
    }
    manager->ChangeFacilitator(facilitator);
    manager->SetPreviousMasterServerAddress(m_MasterServerAddress);
    // The old address is kept because the member is overwritten next and the server still has to
    // close that connection.
    const SystemAddress old = m_MasterServerAddress;
    m_MasterServerAddress = master;
    m_PendingRegistration = m_PendingUpdate = m_Registered = false;
    if (manager->IsServer())
    {
        manager->GetPeer()->CloseConnection(old, true, 0, kLowPacketPriority);
        manager->NetworkInfo(FormatString("Redirecting master server host updates to %s", master.ToString().c_str()));
        manager->NetworkInfo(FormatString("Changing facilitator location to %s", facilitator.ToString().c_str()));
        // The new master server has not seen the row, so the remembered one is dropped; otherwise
        // BuildRow would find it unchanged and SendHostUpdate would send nothing.
        m_Row.clear();
        SendHostUpdate();
        return;
    }
    manager->NetworkInfo(FormatString("Redirecting master server host list queries to %s", master.ToString().c_str()));
    manager->NetworkInfo(FormatString("Changing facilitator location to %s", facilitator.ToString().c_str()));
    // Shutting the query peer down drops the old connection, so QueryHostList starts it afresh
    // towards the new address.
    StopQueries();
    QueryHostList(m_GameType);
}

void MasterServerInterface::HandleHostList(const NetKitPacket& packet)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    manager->NetworkInfo("Incoming host list query response from master server.");
    // The old list goes before the reply is decoded, so a reply that cannot be decoded leaves an
    // empty list and a single event.
    m_HostList.clear();
    DatabaseTable table;
    // Decoding starts after the message id byte. ProcessPacket has already turned away empty
    // packets, so the size minus one cannot wrap.
    if (!DecodeDatabaseTable(packet.data.data() + 1, packet.data.size() - 1, table))
    {
        Broadcast(kOnMasterServerEvent, 4);
        return;
    }
    // A number cell is a double from the wire: NaN, infinities and values out of
    // int range read as 0 rather than being converted (which would be undefined).
    auto whole = [](const DatabaseCell* from) -> int32_t {
        // Valid numbers lose their fraction: 3.9 becomes 3, while 1e12 reads as 0. A null cell is
        // 0 as well.
        if (from == nullptr || !(from->number >= -2147483648.0 && from->number <= 2147483647.0))
            return 0;
        return static_cast<int32_t>(from->number);
    };
    auto cell = [](const DatabaseTable::Row& row, size_t column) -> const DatabaseCell* {
        // A row may be shorter than expected or have gaps; both cases give null, so callers test
        // one pointer only.
        return column < row.cells.size() && row.cells[column].present ? &row.cells[column] : nullptr;
    };
    for (const std::vector<DatabaseTable::Row>& page : table.pages)
        for (const DatabaseTable::Row& row : page)
        {
            // The reply carries the columns of BuildRow shifted by four: the game name is cell 1
            // there and 5 here, the addresses 5 and 9, the port 6 and 10. Cell 12, the guid, has
            // no counterpart in BuildRow. A row lacking the name, an address, a nonzero port or
            // the guid is skipped, and the rest are still read.
            const DatabaseCell* name = cell(row, 5);
            const DatabaseCell* ip = cell(row, 9);
            const DatabaseCell* port = cell(row, 10);
            const DatabaseCell* guid = cell(row, 12);
            if (name == nullptr || ip == nullptr || ip->bytes.empty() || whole(port) == 0 ||
                guid == nullptr)
            {
                MasterLine("Received malformed data in the host list from the master server\n");
                continue;
            }
            HostRecord host;
            // The remaining cells are optional: a missing number reads as 0, a missing password
            // flag as false and a missing comment as empty.
            host.useNAT = whole(cell(row, 4));
            host.gameType = m_GameType;
            host.gameName = name->bytes;
            host.connectedPlayers = whole(cell(row, 6));
            host.playerLimit = whole(cell(row, 7));
            host.passwordProtected = cell(row, 8) != nullptr && cell(row, 8)->number != 0;
            host.port = whole(port);
            host.comment = cell(row, 11) != nullptr ? cell(row, 11)->bytes : std::string();
            host.guid = guid->bytes;
            // A length that is not a multiple of 16, such as 40, is logged and the host is listed
            // without addresses. Otherwise the entries are read up to the first one that starts
            // with a zero byte.
            if (ip->bytes.size() % kInternalIPLength != 0)
                MasterLine(FormatString("Malformed data inside IP information packet. Size was %zu", ip->bytes.size()));
            else
                // Each 16-byte entry is copied with its bound, never read as a C string.
                for (size_t at = 0; at < ip->bytes.size() && ip->bytes[at] != 0; at += kInternalIPLength)
                {
                    const char* entry = ip->bytes.data() + at;
                    host.ip.emplace_back(entry, strnlen(entry, kInternalIPLength));
                }
            m_HostList.push_back(host);
            // Sent after each host has been added, so three valid rows give three events and the
            // list already holds the new host each time.
            Broadcast(kOnMasterServerEvent, 4);
        }
}
