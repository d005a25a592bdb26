#pragma once
// The engine multiplayer network kit over ENet: one peer per user (the network manager's), which
// listens or connects, sends bit streams with a reliability to one address or to all but one,
// hands received messages and its own notifications to the application as packets, carries remote
// procedure calls by name, and checks a connection password in its connect request. The wire
// framing is in NetKitFraming.h. Everything runs on the caller's thread: Receive services ENet.
// Priorities are accepted and not used (ENet sends in order of submission).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/NetKitFraming.h"

// An IPv4 address (its four bytes in dotted order) and a port.
struct SystemAddress
{
    uint8_t ip[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    uint16_t port = 0xFFFF;

    static SystemAddress Unassigned() { return SystemAddress(); }
    static SystemAddress FromText(const char* dotted, uint16_t port);
    bool IsUnassigned() const { return *this == SystemAddress(); }
    // The address part as one word (bytes in dotted order, first byte lowest); 0 means none.
    uint32_t AddressWord() const { return ip[0] | (ip[1] << 8) | (ip[2] << 16) | (uint32_t(ip[3]) << 24); }
    void SetAddressWord(uint32_t word);
    // "a.b.c.d:port", or without the port.
    std::string ToString(bool withPort = true) const;
    bool operator==(const SystemAddress& other) const;
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    bool operator<(const SystemAddress& other) const;
};

// A peer's 64-bit identity, random per peer.
struct NetKitGUID
{
    uint64_t value = 0;
    std::string ToString() const { return std::to_string(value); }
    bool operator==(const NetKitGUID& other) const { return value == other.value; }
};

enum PacketPriority : int32_t
{
    kSystemPacketPriority = 0,
    kHighPacketPriority = 1,
    kMediumPacketPriority = 2,
    kLowPacketPriority = 3,
};

enum PacketReliability : int32_t
{
    kUnreliable = 0,
    kUnreliableSequenced = 1,
    kReliable = 2,
    kReliableOrdered = 3,
};

// A received message or notification; the first byte is its id.
struct NetKitPacket
{
    SystemAddress systemAddress;
    NetKitGUID guid;
    std::vector<uint8_t> data;
    size_t Length() const { return data.size(); }
};

class NetKitPeer;

// The lightweight database client's cells and tables (framing in NetKitFraming.h).
struct DatabaseCell
{
    std::string column;
    uint8_t kind = NETKIT_CELL_NUMBER;
    bool present = false;
    double number = 0.0;
    std::string bytes; // text or bytes
};

struct DatabaseTable
{
    struct Column
    {
        std::string name;
        uint8_t kind = NETKIT_CELL_NUMBER;
    };
    struct Row
    {
        uint32_t rowID = 0;
        std::vector<DatabaseCell> cells; // one per column
    };
    std::vector<Column> columns;
    std::vector<std::vector<Row>> pages;
};

// The table decoder: false for a table that is cut short or whose counts or lengths exceed the
// bytes left (nothing is allocated beyond them).
bool DecodeDatabaseTable(const uint8_t* data, size_t length, DatabaseTable& table);

// What an RPC handler is given.
struct RPCParameters
{
    const char* functionName = nullptr;
    const uint8_t* input = nullptr;
    size_t numberOfBitsOfData = 0;
    SystemAddress sender;
    uint64_t remoteTimestamp = 0;
    NetKitPeer* recipient = nullptr;
};
using RPCHandler = void (*)(RPCParameters* parameters);

class NetKitPeer
{
public:
    // The kit's factory.
    static NetKitPeer* Create();
    static void Destroy(NetKitPeer* peer);
    // Where the kit's own lines go (default: standard error); null restores the default.
    using LogFunction = void (*)(const char* line);
    static void SetLogFunction(LogFunction function);
    // Milliseconds of a monotonic clock shared by every peer of the process.
    static uint64_t GetTime();
    // The clock's one seam for tests: a function answering milliseconds; null restores the real one.
    using ClockFunction = uint64_t (*)();
    static void SetClock(ClockFunction clock);

    // Opens the host: up to maxConnections peers; a listening port (0: any free port) on
    // bindAddress (null: all interfaces). False when ENet cannot open it.
    bool Startup(uint16_t maxConnections, uint16_t port, const char* bindAddress = nullptr);
    // Stops the host: notified disconnections, waiting up to blockMilliseconds for them to leave.
    void Shutdown(uint32_t blockMilliseconds, uint8_t orderingChannel = 0, PacketPriority priority = kLowPacketPriority);
    bool IsActive() const { return m_Host != nullptr; }

    // Starts a connection; its outcome arrives as a notification (14, 15, 16, 18 or 23). The
    // attempts of intervalMilliseconds each make the connect timeout. False when the host is not
    // running or the address doesn't resolve.
    bool Connect(const char* host, uint16_t port, const std::string& password, int32_t attempts,
                 int32_t intervalMilliseconds);
    bool IsConnected(const SystemAddress& address) const;
    int32_t NumberOfConnections() const;
    // The connections the host was opened for (0 while it is not running).
    int32_t GetMaximumNumberOfPeers() const { return m_MaxConnections; }
    // Ends a connection: notified (the other side gets 19) or dropped at once.
    void CloseConnection(const SystemAddress& address, bool sendNotification, uint8_t orderingChannel = 0,
                         PacketPriority priority = kLowPacketPriority);
    // The password a client must present; empty accepts every client.
    void SetIncomingPassword(const std::string& password) { m_IncomingPassword = password; }
    const std::string& GetIncomingPassword() const { return m_IncomingPassword; }
    // A ping every 5 s to each connected system.
    void SetOccasionalPing(bool enabled);

    // Sends the stream's bytes to the address, or with broadcast to every connected system but the
    // address (unassigned: to all). False when nothing could be sent.
    bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, uint8_t orderingChannel,
              const SystemAddress& address, bool broadcast);
    bool Send(const uint8_t* data, size_t length, PacketPriority priority, PacketReliability reliability,
              uint8_t orderingChannel, const SystemAddress& address, bool broadcast);

    // The next packet, or null. Without RPC dispatch a received RPC comes as a packet whose first
    // byte is NETKIT_RPC; with it the kit runs the registered handler itself.
    NetKitPacket* Receive(bool dispatchRPC = false);
    void DeallocatePacket(NetKitPacket* packet);
    // Lets queued sends leave.
    void Flush();

    // --- Remote procedure calls ---
    void RegisterRPC(const char* name, RPCHandler handler);
    void UnregisterRPC(const char* name);
    bool IsRPCRegistered(const char* name) const { return m_RPCs.count(name) != 0; }
    // Runs the handler of an RPC packet (first byte NETKIT_RPC); answers an error text, empty on
    // success.
    std::string HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender);
    // Calls the named RPC with the payload's bits and the sender's time.
    bool RPC(const char* name, const BitStream* payload, PacketPriority priority, PacketReliability reliability,
             uint8_t orderingChannel, const SystemAddress& address, bool broadcast, uint64_t timestamp);
    // The same call wrapped for a relay: a data frame to the relay holding the header's bits, then
    // the call's record (NETKIT_RPC and the RPC frame's bytes), so that the relay can forward it.
    bool RPCThroughRelay(const char* name, const BitStream* payload, PacketPriority priority,
                         PacketReliability reliability, const BitStream& header, const SystemAddress& relay,
                         uint64_t timestamp);

    // --- Pings and plug-ins (framing in NetKitFraming.h) ---
    // A ping to a connected system; its pong arrives as NETKIT_PONG.
    bool Ping(const SystemAddress& address);
    void AttachNatPunchthroughClient(bool attached) { m_NatPunchthrough = attached; }
    bool IsNatPunchthroughClientAttached() const { return m_NatPunchthrough; }
    // Asks the connected facilitator for a path to the target GUID.
    bool OpenNATPath(NetKitGUID target, const SystemAddress& facilitator);
    void AttachNatTypeDetectionClient(bool attached) { m_NatTypeDetection = attached; }
    bool IsNatTypeDetectionClientAttached() const { return m_NatTypeDetection; }
    // Asks the connected tester which NAT this peer is behind.
    bool DetectNATType(const SystemAddress& tester);

    // The lightweight database client: row updates, removals and table queries to a connected
    // master server; its replies arrive as notifications 78 to 80 while it is attached.
    void AttachDatabaseClient(bool attached) { m_DatabaseClient = attached; }
    bool IsDatabaseClientAttached() const { return m_DatabaseClient; }
    bool UpdateRow(const std::vector<uint8_t>& protocol, const std::string& table, uint8_t updateMode, bool hasRowID,
                   uint32_t rowID, const std::vector<DatabaseCell>& cells, const SystemAddress& server);
    bool RemoveRow(const std::string& table, uint32_t rowID, const SystemAddress& server);
    bool QueryTable(const std::vector<uint8_t>& protocol, const std::string& table, const SystemAddress& server);

    // --- Identity ---
    // This peer's address as others on this machine reach it: the bound address, or 127.0.0.1 for a
    // host bound to all interfaces, with the host's port.
    SystemAddress GetInternalAddress() const;
    NetKitGUID GetGuid() const { return m_Guid; }
    // The GUID a connected system presented; zero when none.
    NetKitGUID GetGuidOfSystem(const SystemAddress& address) const;

    // The owner's pointer, for RPC handlers to find their owner through the recipient.
    void SetUserData(void* data) { m_UserData = data; }
    void* GetUserData() const { return m_UserData; }

    ~NetKitPeer();

private:
    NetKitPeer();
    struct Connection;
    struct Host;

    void Service();
    void HandleConnect(void* enetPeer, uint32_t data);
    void HandleReceive(void* enetPeer, const uint8_t* data, size_t length);
    void HandleDisconnect(void* enetPeer, uint32_t data);
    void CheckDeadlines();
    void Notify(uint8_t id, const Connection& connection, const uint8_t* extra = nullptr, size_t extraLength = 0);
    Connection* Find(const SystemAddress& address) const;
    bool SendFrame(Connection& connection, const std::vector<uint8_t>& frame, PacketReliability reliability);
    void Forget(void* enetPeer);

    Host* m_Host = nullptr;
    NetKitGUID m_Guid;
    uint16_t m_MaxConnections = 0;
    std::string m_IncomingPassword;
    bool m_OccasionalPing = false;
    std::map<void*, std::unique_ptr<Connection>> m_Connections;
    std::deque<NetKitPacket*> m_Queue;
    std::map<std::string, RPCHandler> m_RPCs;
    void* m_UserData = nullptr;
    bool m_NatPunchthrough = false;
    bool m_NatTypeDetection = false;
    bool m_DatabaseClient = false;
    SystemAddress m_Facilitator;
};

// The kit's socket layer: a host name (or dotted text) resolved to its IPv4 address in dotted
// form; false when it doesn't resolve.
bool NetKitResolveHost(const char* host, std::string& dotted);

// Strings in bit streams: a 16-bit big-endian byte count, then the bytes. Decoding refuses a
// count above maxCharacters or above the bytes left.
namespace StringCompressor
{
void EncodeString(const std::string& text, uint32_t maxCharacters, BitStream& stream);
bool DecodeString(std::string& text, uint32_t maxCharacters, BitStream& stream);
}
