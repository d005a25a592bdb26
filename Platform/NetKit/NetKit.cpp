/*
 * Runs a peer on top of an ENet host: it connects with a password handshake, frames outgoing data
 * with a leading type byte, and turns what comes in into a queue of packets and notifications.
 * Receive drives everything: when the queue is empty it calls Service, which hands ENet's events
 * to the Handle methods, and these change the connection states and fill the queue. Startup must
 * succeed before anything can be sent, and results of Connect, Ping and the other requests arrive
 * later as queued notifications. Remote procedure calls run inside Receive, while database tables
 * are decoded by a separate bounded reader.
 */
#include "Platform/NetKit/NetKit.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <algorithm>

namespace
{
// Shared by all peers of the process; while it is null, lines go to stderr.
NetKitPeer::LogFunction gLog = nullptr;

void Log(const std::string& line)
{
    if (gLog != nullptr)
        gLog(line.c_str());
    else
        fprintf(stderr, "%s\n", line.c_str());
}

bool InitializeENet()
{
    // A function-local static, so ENet is initialised once, on first use; a failure is remembered
    // too and not retried.
    static const bool initialized = enet_initialize() == 0;
    return initialized;
}

SystemAddress FromENet(const ENetAddress& address)
{
    SystemAddress result;
    memcpy(result.ip, &address.host, 4); // ENet keeps the address in network order: dotted order in memory
    result.port = address.port;
    return result;
}

void PutUInt64(std::vector<uint8_t>& out, uint64_t value)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

uint64_t GetUInt64(const uint8_t* in)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | in[i];
    return value;
}

// Compares without an early exit, so the time taken tells nothing about the password.
bool SamePassword(const std::string& expected, const uint8_t* given, size_t length)
{
    // A length mismatch sets the result at the start, and bytes past the end of the expected text
    // are compared with zero. Without that first bit, "ab" would match "ab" followed by a zero
    // byte.
    unsigned difference = expected.size() != length ? 1u : 0u;
    for (size_t i = 0; i < length; ++i)
        difference |= static_cast<unsigned>(given[i] ^ (i < expected.size() ? static_cast<uint8_t>(expected[i]) : 0));
    return difference == 0;
}

uint8_t ChannelOf(PacketReliability reliability)
{
    // ENet keeps reliable packets in order within a channel. Giving kReliable a channel apart from
    // the ordered kinds means that a lost packet in one does not hold up the other.
    switch (reliability)
    {
    case kUnreliable:
    case kUnreliableSequenced:
        return NETKIT_CHANNEL_SEQUENCED;
    case kReliable:
        return NETKIT_CHANNEL_UNORDERED;
    default:
        return NETKIT_CHANNEL_ORDERED;
    }
}

uint32_t FlagsOf(PacketReliability reliability)
{
    // Zero is ENet's plain unreliable mode, which drops packets that arrive after a newer one; the
    // unsequenced flag turns that dropping off. The default covers the reliable kinds, whose
    // difference is made by ChannelOf.
    switch (reliability)
    {
    case kUnreliable:
        return ENET_PACKET_FLAG_UNSEQUENCED;
    case kUnreliableSequenced:
        return 0;
    default:
        return ENET_PACKET_FLAG_RELIABLE;
    }
}
}

// --- SystemAddress ----------------------------------------------------------------------------

SystemAddress SystemAddress::FromText(const char* dotted, uint16_t port)
{
    SystemAddress result;
    unsigned parts[4];
    char rest;
    if (dotted != nullptr && sscanf(dotted, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &rest) == 4 &&
        parts[0] < 256 && parts[1] < 256 && parts[2] < 256 && parts[3] < 256)
    {
        for (int i = 0; i < 4; ++i)
            result.ip[i] = static_cast<uint8_t>(parts[i]);
        result.port = port;
    }
    return result;
}

void SystemAddress::SetAddressWord(uint32_t word)
{
    // The word's lowest byte becomes the first number of the dotted form: 0x0100007F gives
    // 127.0.0.1.
    for (int i = 0; i < 4; ++i)
        ip[i] = static_cast<uint8_t>(word >> (8 * i));
}

std::string SystemAddress::ToString(bool withPort) const
{
    char text[32];
    if (withPort)
        snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", ip[0], ip[1], ip[2], ip[3], port);
    else
        snprintf(text, sizeof(text), "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    return text;
}

bool SystemAddress::operator==(const SystemAddress& other) const
{
    return memcmp(ip, other.ip, 4) == 0 && port == other.port;
}

bool SystemAddress::operator<(const SystemAddress& other) const
{
    // Byte order in memory is dotted order, so memcmp sorts by the first number, then the next;
    // the port decides between equal addresses. This agrees with operator==, as an ordered
    // container needs.
    const int order = memcmp(ip, other.ip, 4);
    return order != 0 ? order < 0 : port < other.port;
}

// --- The peer -----------------------------------------------------------------------------------

struct NetKitPeer::Host
{
    // Set by Startup; Shutdown destroys the ENet host before it deletes this wrapper.
    ENetHost* host = nullptr;
};

// The handshake state of one ENet peer, stored in m_Connections under the peer's pointer. An
// outgoing connection goes from kConnecting through kRequestSent to kConnected; an incoming one
// goes from kConnecting straight to kConnected once its request is accepted. kClosing is entered
// on a refusal or a notified close and lasts until ENet reports the disconnection.
struct NetKitPeer::Connection
{
    enum State
    {
        kConnecting,   // ENet handshake under way (outgoing) or connect request awaited (incoming)
        kRequestSent,  // outgoing: connect request sent, answer awaited
        kConnected,
        kClosing,
    };
    ENetPeer* peer = nullptr;
    SystemAddress address;
    // Default until the other side's handshake frame has brought it: the connect request for an
    // incoming connection, the acceptance for an outgoing one.
    NetKitGUID guid;
    State state = kConnecting;
    bool outgoing = false;
    // Filled for outgoing connections only; incoming requests are checked against
    // m_IncomingPassword.
    std::string password;
    // Absolute time on the GetTime clock in milliseconds; CheckDeadlines looks at it only before
    // the connection is established.
    uint64_t deadline = 0;
};

NetKitPeer::NetKitPeer()
{
    std::random_device device;
    // Each draw supplies 32 bits, so two of them fill the 64-bit value.
    m_Guid.value = (uint64_t(device()) << 32) | device();
}

NetKitPeer::~NetKitPeer()
{
    // Shutdown returns early when no host is running and then leaves the queue alone, so the queue
    // is released here as well. After a complete Shutdown it is already empty.
    Shutdown(0);
    for (NetKitPacket* packet : m_Queue)
        delete packet;
}

NetKitPeer* NetKitPeer::Create()
{
    return new NetKitPeer();
}

void NetKitPeer::Destroy(NetKitPeer* peer)
{
    delete peer;
}

void NetKitPeer::SetLogFunction(LogFunction function)
{
    gLog = function;
}

namespace
{
// Shared by all peers. Deadlines are stored as absolute times, so changing the clock while a
// handshake is pending would compare values from two different time bases.
NetKitPeer::ClockFunction s_Clock = nullptr;
}

void NetKitPeer::SetClock(ClockFunction clock)
{
    s_Clock = clock;
}

uint64_t NetKitPeer::GetTime()
{
    if (s_Clock != nullptr)
        return s_Clock();
    // Without a custom clock, time counts from the first call of this function; a steady clock
    // does not jump when the system time is changed.
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

bool NetKitPeer::Startup(uint16_t maxConnections, uint16_t port, const char* bindAddress)
{
    // A running peer must be shut down before it can be started again.
    if (m_Host != nullptr || !InitializeENet())
        return false;
    ENetAddress address;
    // Without a bind address the host listens on all interfaces. Port 0 lets the system choose
    // one, which GetInternalAddress can report afterwards.
    address.host = ENET_HOST_ANY;
    address.port = port;
    if (bindAddress != nullptr && enet_address_set_host_ip(&address, bindAddress) != 0)
        return false;
    // One slot more than allowed, so that a client past the limit can be told why it is refused.
    ENetHost* host = enet_host_create(&address, static_cast<size_t>(maxConnections) + 1, NETKIT_CHANNEL_COUNT, 0, 0);
    if (host == nullptr)
        return false;
    m_Host = new Host{host};
    m_MaxConnections = maxConnections;
    return true;
}

void NetKitPeer::Shutdown(uint32_t blockMilliseconds, uint8_t /*orderingChannel*/, PacketPriority /*priority*/)
{
    if (m_Host == nullptr)
        return;
    // With a block time what was sent last (a removal, a goodbye) is delivered before the
    // disconnection; without one the disconnection drops whatever is still queued.
    for (auto& [key, connection] : m_Connections)
        if (connection->state == Connection::kConnected)
        {
            if (blockMilliseconds > 0)
                enet_peer_disconnect_later(connection->peer, NETKIT_DISCONNECT_NOTIFIED);
            else
                enet_peer_disconnect(connection->peer, NETKIT_DISCONNECT_NOTIFIED);
        }
    // With a block time of zero the end is already reached, so the loop below is skipped and the
    // flush further down sends the disconnect commands out once.
    const uint64_t end = GetTime() + blockMilliseconds;
    ENetEvent event;
    bool anyLeft = true;
    while (anyLeft && GetTime() < end)
    {
        // Packets that still come in are discarded. ENet passes ownership with a receive event, so
        // they must be destroyed here.
        if (enet_host_service(m_Host->host, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        // Asks ENet's own peer slots and not m_Connections, so that half-open connections without
        // a finished handshake are waited for as well.
        anyLeft = false;
        for (size_t i = 0; i < m_Host->host->peerCount; ++i)
            if (m_Host->host->peers[i].state != ENET_PEER_STATE_DISCONNECTED)
                anyLeft = true;
    }
    // Must come before the resets: enet_peer_reset drops a peer without telling the other side,
    // along with whatever was still queued for it.
    enet_host_flush(m_Host->host);
    for (size_t i = 0; i < m_Host->host->peerCount; ++i)
        if (m_Host->host->peers[i].state != ENET_PEER_STATE_DISCONNECTED)
            enet_peer_reset(&m_Host->host->peers[i]);
    enet_host_destroy(m_Host->host);
    delete m_Host;
    m_Host = nullptr;
    // The entries point to peers inside the host that was just destroyed, so they go with it.
    // Notifications nobody has fetched yet are discarded too; packets already handed out by
    // Receive are not affected.
    m_Connections.clear();
    for (NetKitPacket* packet : m_Queue)
        delete packet;
    m_Queue.clear();
}

bool NetKitPeer::Connect(const char* host, uint16_t port, const std::string& password, int32_t attempts,
                         int32_t intervalMilliseconds)
{
    // True means only that an attempt is under way or a notification was queued. The outcome comes
    // through Receive: accepted, refused with a reason, or failed.
    if (m_Host == nullptr || host == nullptr || password.size() > NETKIT_MAX_PASSWORD)
        return false;
    ENetAddress address;
    if (enet_address_set_host(&address, host) != 0)
        return false;
    address.port = port;
    const SystemAddress target = FromENet(address);
    // Also matches an attempt that is still in progress, so calling twice for one address does not
    // open a second connection. Closing connections are not found, so the address can be dialled
    // again while the old one winds down.
    if (Connection* existing = Find(target); existing != nullptr)
    {
        Notify(NETKIT_ALREADY_CONNECTED, *existing);
        return true;
    }
    ENetPeer* peer = enet_host_connect(m_Host->host, &address, NETKIT_CHANNEL_COUNT, NETKIT_CONNECT_MAGIC);
    if (peer == nullptr)
        return false;
    // The attempts and their interval are merged into one time limit: 6 attempts of 500 ms give
    // 3000 ms. Values below 1 count as 1, so the limit cannot be zero.
    const uint32_t timeout = static_cast<uint32_t>(std::max(1, attempts) * std::max(1, intervalMilliseconds));
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, timeout, timeout);
    auto connection = std::make_unique<Connection>();
    connection->peer = peer;
    connection->address = target;
    connection->outgoing = true;
    connection->password = password;
    // ENet's timeout watches for acknowledgements; this deadline also ends the wait for a peer
    // that is reachable but does not answer the connect request.
    connection->deadline = GetTime() + timeout;
    // The peer's pointer is the key by which HandleConnect recognises the connection as one
    // started here.
    m_Connections[peer] = std::move(connection);
    return true;
}

NetKitPeer::Connection* NetKitPeer::Find(const SystemAddress& address) const
{
    // Closing connections are skipped, so to the public calls, which name peers by address, they
    // are already gone.
    for (auto& [key, connection] : m_Connections)
        if (connection->address == address && connection->state != Connection::kClosing)
            return connection.get();
    return nullptr;
}

bool NetKitPeer::IsConnected(const SystemAddress& address) const
{
    const Connection* connection = Find(address);
    return connection != nullptr && connection->state == Connection::kConnected;
}

int32_t NetKitPeer::NumberOfConnections() const
{
    // Handshakes in progress do not count, so a client takes up a place only once it has been
    // accepted.
    int32_t count = 0;
    for (auto& [key, connection] : m_Connections)
        count += connection->state == Connection::kConnected ? 1 : 0;
    return count;
}

void NetKitPeer::CloseConnection(const SystemAddress& address, bool sendNotification, uint8_t, PacketPriority)
{
    Connection* connection = Find(address);
    if (connection == nullptr)
        return;
    // A notified close sends what is queued first and keeps the entry until HandleDisconnect
    // removes it; the kClosing state keeps that from being reported as a lost connection.
    if (sendNotification)
    {
        connection->state = Connection::kClosing;
        enet_peer_disconnect_later(connection->peer, NETKIT_DISCONNECT_NOTIFIED);
    }
    else
    {
        // A reset is silent, so the other side finds out by its own timeout, and ENet raises no
        // event for it here. That is why the entry is removed at once. The pointer is copied first
        // because Forget destroys the connection.
        ENetPeer* peer = connection->peer;
        enet_peer_reset(peer);
        Forget(peer);
    }
}

void NetKitPeer::SetOccasionalPing(bool enabled)
{
    // Kept as a member so that connections established later take the longer interval as well; the
    // loop covers the present ones.
    m_OccasionalPing = enabled;
    for (auto& [key, connection] : m_Connections)
        enet_peer_ping_interval(connection->peer, enabled ? 5000 : ENET_PEER_PING_INTERVAL);
}

bool NetKitPeer::SendFrame(Connection& connection, const std::vector<uint8_t>& frame, PacketReliability reliability)
{
    // ENet copies the bytes, so the frame may be a temporary.
    ENetPacket* packet = enet_packet_create(frame.data(), frame.size(), FlagsOf(reliability));
    if (packet == nullptr)
        return false;
    // A packet accepted by enet_peer_send belongs to ENet; after a failure it still belongs to the
    // caller and must be destroyed here.
    if (enet_peer_send(connection.peer, ChannelOf(reliability), packet) != 0)
    {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

bool NetKitPeer::Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability,
                      uint8_t orderingChannel, const SystemAddress& address, bool broadcast)
{
    // Sends whole bytes without the bit count: 13 used bits arrive as 2 bytes with 3 zero bits at
    // the end, so the receiver must know how much to read.
    return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, orderingChannel, address,
                broadcast);
}

bool NetKitPeer::Send(const uint8_t* data, size_t length, PacketPriority, PacketReliability reliability, uint8_t,
                      const SystemAddress& address, bool broadcast)
{
    if (m_Host == nullptr || length == 0)
        return false;
    // The leading byte separates user data from handshake and control frames; HandleReceive strips
    // it again.
    std::vector<uint8_t> frame;
    frame.reserve(length + 1);
    frame.push_back(NETKIT_FRAME_DATA);
    frame.insert(frame.end(), data, data + length);
    if (!broadcast)
    {
        Connection* connection = Find(address);
        return connection != nullptr && connection->state == Connection::kConnected &&
               SendFrame(*connection, frame, reliability);
    }
    // In a broadcast the address names the one system to leave out. SendFrame stands to the left
    // of the || so that it still runs for the remaining connections after one has succeeded.
    bool sent = false;
    for (auto& [key, connection] : m_Connections)
        if (connection->state == Connection::kConnected && connection->address != address)
            sent = SendFrame(*connection, frame, reliability) || sent;
    return sent;
}

void NetKitPeer::Notify(uint8_t id, const Connection& connection, const uint8_t* extra, size_t extraLength)
{
    // Notifications share the queue with received data, so the caller sees a connection's events
    // in the order they happened. The id is the first byte and the extra bytes follow it. The
    // queue owns the packet until Receive hands it out.
    auto* packet = new NetKitPacket;
    packet->systemAddress = connection.address;
    packet->guid = connection.guid;
    packet->data.push_back(id);
    if (extra != nullptr)
        packet->data.insert(packet->data.end(), extra, extra + extraLength);
    m_Queue.push_back(packet);
}

void NetKitPeer::Forget(void* enetPeer)
{
    // Destroys the Connection, so references to it are dead afterwards and a Notify that needs it
    // must come first. ENet reuses its peer slots, so an entry must not outlive the connection it
    // describes.
    m_Connections.erase(enetPeer);
}

void NetKitPeer::HandleConnect(void* enetPeer, uint32_t data)
{
    // ENet raises the same event for both directions. An entry made by Connect marks our own
    // attempt; without one it is an incoming connection.
    auto* peer = static_cast<ENetPeer*>(enetPeer);
    auto found = m_Connections.find(peer);
    if (found != m_Connections.end() && found->second->outgoing)
    {
        // Our connection is up: present the connect request.
        Connection& connection = *found->second;
        // Layout: frame byte, 8 bytes of guid, 2 bytes of password length, the password. A 5-byte
        // password gives 16 bytes in all. HandleReceive reads these offsets, so the two must
        // change together.
        std::vector<uint8_t> request{NETKIT_FRAME_CONNECT_REQUEST};
        PutUInt64(request, m_Guid.value);
        request.push_back(static_cast<uint8_t>(connection.password.size() >> 8));
        request.push_back(static_cast<uint8_t>(connection.password.size()));
        request.insert(request.end(), connection.password.begin(), connection.password.end());
        connection.state = Connection::kRequestSent;
        SendFrame(connection, request, kReliableOrdered);
        if (m_OccasionalPing)
            enet_peer_ping_interval(peer, 5000);
        return;
    }
    // The value is what the other side passed to enet_host_connect. A foreign ENet program is
    // dropped before an entry exists, so nothing is reported for it.
    if (data != NETKIT_CONNECT_MAGIC)
    {
        Log("NetKit: refused a connection from " + FromENet(peer->address).ToString() + " that is not a kit peer");
        enet_peer_reset(peer);
        return;
    }
    // The entry starts as incoming and kConnecting, so it is neither counted nor able to exchange
    // data. Only a connect request within the time limit takes it further.
    auto connection = std::make_unique<Connection>();
    connection->peer = peer;
    connection->address = FromENet(peer->address);
    connection->deadline = GetTime() + NETKIT_CONNECT_REQUEST_TIMEOUT_MS;
    m_Connections[peer] = std::move(connection);
}

void NetKitPeer::HandleReceive(void* enetPeer, const uint8_t* data, size_t length)
{
    auto found = m_Connections.find(enetPeer);
    if (found == m_Connections.end() || length == 0)
        return;
    Connection& connection = *found->second;
    auto* peer = static_cast<ENetPeer*>(enetPeer);
    const std::string from = connection.address.ToString();
    const uint8_t frame = data[0];
    // The offsets mirror the request built in HandleConnect: guid from byte 1, password length in
    // bytes 9 and 10, password from byte 11. The minimum of 11 is tested before those length bytes
    // are read, and the total must fit exactly, so surplus bytes are refused as well.
    if (connection.state == Connection::kConnecting && !connection.outgoing)
    {
        // The first packet of a client must be its connect request.
        if (frame != NETKIT_FRAME_CONNECT_REQUEST || length < 11 || length != 11u + ((data[9] << 8) | data[10]))
        {
            Log("NetKit: dropped " + from + ": its first packet is not a connect request");
            enet_peer_reset(peer);
            Forget(enetPeer);
            return;
        }
        connection.guid.value = GetUInt64(data + 1);
        // Zero means accepted. The password is checked first, so a wrong one gets that answer even
        // when the peer is full. This connection is not yet counted: with a limit of 2 and 2
        // connected, 2 >= 2 refuses it.
        uint8_t reason = 0;
        if (!SamePassword(m_IncomingPassword, data + 11, length - 11))
            reason = NETKIT_INVALID_PASSWORD;
        else if (NumberOfConnections() >= m_MaxConnections)
            reason = NETKIT_NO_FREE_INCOMING_CONNECTIONS;
        if (reason != 0)
        {
            // The answer is sent reliably and the disconnection waits for it, so the client learns
            // the reason. In kClosing any further packets from it are ignored, and its
            // disconnection raises no notification.
            SendFrame(connection, {NETKIT_FRAME_CONNECT_REFUSED, reason}, kReliableOrdered);
            connection.state = Connection::kClosing;
            enet_peer_disconnect_later(peer, NETKIT_DISCONNECT_REFUSED);
            return;
        }
        // Frame byte plus guid, 9 bytes, which is the exact length the client's side checks for.
        std::vector<uint8_t> accepted{NETKIT_FRAME_CONNECT_ACCEPTED};
        PutUInt64(accepted, m_Guid.value);
        SendFrame(connection, accepted, kReliableOrdered);
        connection.state = Connection::kConnected;
        if (m_OccasionalPing)
            enet_peer_ping_interval(peer, 5000);
        Notify(NETKIT_NEW_INCOMING_CONNECTION, connection);
        return;
    }
    if (connection.state == Connection::kRequestSent)
    {
        // The client's half of the handshake: just one answer is expected, and everything except a
        // proper acceptance ends the attempt.
        if (frame == NETKIT_FRAME_CONNECT_ACCEPTED && length == 9)
        {
            connection.guid.value = GetUInt64(data + 1);
            connection.state = Connection::kConnected;
            Notify(NETKIT_CONNECTION_REQUEST_ACCEPTED, connection);
            return;
        }
        // A malformed or unexpected answer leaves the reason at zero, which is reported below as a
        // failed attempt.
        const uint8_t reason = frame == NETKIT_FRAME_CONNECT_REFUSED && length == 2 ? data[1] : 0;
        // The reason byte becomes the notification's id, so only these three pass. Otherwise a
        // remote peer could make any notification appear in the queue.
        const bool known = reason == NETKIT_INVALID_PASSWORD || reason == NETKIT_NO_FREE_INCOMING_CONNECTIONS ||
                           reason == NETKIT_ALREADY_CONNECTED;
        if (!known)
            Log("NetKit: " + from + " answered the connect request with something else than an answer");
        Notify(known ? reason : static_cast<uint8_t>(NETKIT_CONNECTION_ATTEMPT_FAILED), connection);
        enet_peer_reset(peer);
        Forget(enetPeer);
        return;
    }
    // Leaves out connections that are closing: what they still send is dropped without a log line.
    if (connection.state != Connection::kConnected)
        return;
    if (frame == NETKIT_FRAME_DATA && length >= 2)
    {
        // The id: the first byte, or the one after a timestamp.
        const uint8_t id = data[1] == NETKIT_TIMESTAMP_MARKER && length - 1 > 9 ? data[10] : data[1];
        // Notification ids are kept for this peer's own reports; a remote packet carrying one
        // would look like, say, a disconnection. With a timestamp the marker is at byte 1, the
        // time in bytes 2 to 9 and the id in byte 10. If too few bytes follow the marker, the
        // marker itself is taken as the id.
        if (NETKIT_IS_NOTIFICATION(id))
        {
            Log("NetKit: dropped a packet from " + from + " whose id " + std::to_string(id) +
                " is a kit notification number");
            return;
        }
        auto* packet = new NetKitPacket;
        packet->systemAddress = connection.address;
        packet->guid = connection.guid;
        packet->data.assign(data + 1, data + length);
        m_Queue.push_back(packet);
        return;
    }
    if (frame == NETKIT_FRAME_RPC)
    {
        // Queued with NETKIT_RPC in place of the frame byte and run later by Receive, so handlers
        // are not called from inside ENet's event loop and keep their place among the other
        // packets.
        Notify(NETKIT_RPC, connection, data + 1, length - 1);
        return;
    }
    if (frame == NETKIT_FRAME_PING && length == 9)
    {
        // The sender's 8 time bytes go back unchanged, so the two clocks need not agree.
        std::vector<uint8_t> pong(data, data + length);
        pong[0] = NETKIT_FRAME_PONG;
        SendFrame(connection, pong, kReliable);
        return;
    }
    if (frame == NETKIT_FRAME_PONG && length == 9)
    {
        // Passes on the time that Ping took from this peer's own GetTime; the current time minus
        // this value is the round trip in milliseconds.
        Notify(NETKIT_PONG, connection, data + 1, 8);
        return;
    }
    if (frame == NETKIT_FRAME_DATABASE_REPLY && length >= 2 && m_DatabaseClient &&
        (data[1] == NETKIT_DATABASE_QUERY_REPLY || data[1] == NETKIT_DATABASE_UNKNOWN_TABLE ||
         data[1] == NETKIT_DATABASE_INCORRECT_PASSWORD))
    {
        // The reply's second byte serves as the notification id, which is why the condition admits
        // just three values, and only while the database client is on. A frame that fails any such
        // condition falls through to the log line at the end.
        Notify(data[1], connection, data + 2, length - 2);
        return;
    }
    if (frame == NETKIT_FRAME_NAT_TYPE_RESULT && length == 2 && m_NatTypeDetection)
    {
        Notify(NETKIT_NAT_TYPE_DETECTION_RESULT, connection, data + 1, 1);
        return;
    }
    if (frame == NETKIT_FRAME_PUNCH_RESULT && length >= 2 && m_NatPunchthrough && connection.address == m_Facilitator)
    {
        // Results count only when they come from the system that OpenNATPath last asked.
        const uint8_t id = data[1];
        // Layout of a success: frame byte, id, one byte passed on as extra data, 4 address bytes,
        // 2 port bytes with the high one first; 9 in all.
        if (id == NETKIT_PUNCHTHROUGH_SUCCEEDED && length == 9)
        {
            // The path's other end is the packet's sender.
            Connection other;
            // A throwaway Connection that only lends its address to Notify; its guid stays at the
            // default.
            memcpy(other.address.ip, data + 3, 4);
            other.address.port = static_cast<uint16_t>((data[7] << 8) | data[8]);
            Notify(id, other, data + 2, 1);
            return;
        }
        if ((id == NETKIT_PUNCHTHROUGH_FAILED && length == 11) ||
            ((id == NETKIT_NAT_TARGET_NOT_CONNECTED || id == NETKIT_NAT_TARGET_UNRESPONSIVE) && length == 10))
        {
            // A failure is reported under the facilitator's address, with the bytes behind the id
            // passed on as they came.
            Notify(id, connection, data + 2, length - 2);
            return;
        }
    }
    Log("NetKit: dropped a packet from " + from + " with the unknown or unexpected frame byte " + std::to_string(frame));
}

void NetKitPeer::HandleDisconnect(void* enetPeer, uint32_t data)
{
    auto found = m_Connections.find(enetPeer);
    if (found == m_Connections.end())
        return;
    // What is reported depends on how far the connection had got: an established one was closed or
    // lost, an unfinished outgoing attempt failed. Incoming ones that were never accepted, and
    // those already closing, end without a notification. A disconnect code other than
    // NETKIT_DISCONNECT_NOTIFIED, as after a timeout, counts as a lost connection.
    Connection& connection = *found->second;
    if (connection.state == Connection::kConnected)
        Notify(data == NETKIT_DISCONNECT_NOTIFIED ? NETKIT_DISCONNECTION_NOTIFICATION : NETKIT_CONNECTION_LOST,
               connection);
    else if (connection.outgoing && connection.state != Connection::kClosing)
        Notify(NETKIT_CONNECTION_ATTEMPT_FAILED, connection);
    Forget(enetPeer);
}

void NetKitPeer::CheckDeadlines()
{
    const uint64_t now = GetTime();
    // Collected first and removed afterwards, because Forget erases from the map that the loop is
    // walking through.
    std::vector<ENetPeer*> expired;
    for (auto& [key, connection] : m_Connections)
        if ((connection->state == Connection::kConnecting || connection->state == Connection::kRequestSent) &&
            now > connection->deadline)
            expired.push_back(connection->peer);
    for (ENetPeer* peer : expired)
    {
        Connection& connection = *m_Connections[peer];
        // An outgoing attempt was asked for by the caller and must be answered; an incoming one
        // was never announced, so a log line is enough.
        if (connection.outgoing)
            Notify(NETKIT_CONNECTION_ATTEMPT_FAILED, connection);
        else
            Log("NetKit: dropped " + connection.address.ToString() + ": no connect request in time");
        enet_peer_reset(peer);
        Forget(peer);
    }
}

void NetKitPeer::Service()
{
    if (m_Host == nullptr)
        return;
    ENetEvent event;
    // A zero timeout handles what is there without waiting. The same call also sends queued
    // packets and keeps ENet's timeouts going, so a peer that is not serviced regularly will lose
    // its connections.
    while (m_Host != nullptr && enet_host_service(m_Host->host, &event, 0) > 0)
    {
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            HandleConnect(event.peer, event.data);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            // HandleReceive copies what it keeps, so the ENet packet can be destroyed right after
            // it.
            HandleReceive(event.peer, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            HandleDisconnect(event.peer, event.data);
            break;
        default:
            break;
        }
    }
    CheckDeadlines();
}

NetKitPacket* NetKitPeer::Receive(bool dispatchRPC)
{
    // The network is serviced only once the queue has run dry, so the caller should call until
    // null comes back. A returned packet belongs to the caller, who gives it back through
    // DeallocatePacket.
    if (m_Queue.empty())
        Service();
    while (!m_Queue.empty())
    {
        // Taken off the queue before a handler runs, so a handler that calls Receive or Shutdown
        // cannot meet or free this packet a second time.
        NetKitPacket* packet = m_Queue.front();
        m_Queue.pop_front();
        // With dispatchRPC off, RPC packets are returned like the others, in the form
        // HandleRPCPacket accepts.
        if (!dispatchRPC || packet->data[0] != NETKIT_RPC)
            return packet;
        const std::string error = HandleRPCPacket(packet->data.data(), packet->data.size(), packet->systemAddress);
        if (!error.empty())
            Log(error);
        delete packet;
    }
    return nullptr;
}

void NetKitPeer::DeallocatePacket(NetKitPacket* packet)
{
    delete packet;
}

void NetKitPeer::Flush()
{
    // Sends queued packets now instead of at the next Service; incoming events are not handled.
    if (m_Host != nullptr)
        enet_host_flush(m_Host->host);
}

void NetKitPeer::RegisterRPC(const char* name, RPCHandler handler)
{
    // Names outside the length limits are ignored without a report, matching what RPCRecord is
    // able to send. Registering a name again replaces its handler.
    if (name != nullptr && handler != nullptr && strlen(name) >= 1 && strlen(name) <= NETKIT_MAX_RPC_NAME)
        m_RPCs[name] = handler;
}

void NetKitPeer::UnregisterRPC(const char* name)
{
    if (name != nullptr)
        m_RPCs.erase(name);
}

std::string NetKitPeer::HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender)
{
    // Returns an empty string once the handler has run, otherwise the text for the log. The layout
    // is the one RPCRecord writes: marker, name length n, n name bytes, 8 bytes of time, 4 bytes
    // of bit count, payload.
    const std::string from = sender.ToString();
    if (length < 2 || data[0] != NETKIT_RPC)
        return "NetKit: an RPC packet from " + from + " is too short";
    const size_t nameLength = data[1];
    // The 12 is the time and the bit count together; checking it here covers the fixed-offset
    // reads below.
    if (nameLength == 0 || length < 2 + nameLength + 12)
        return "NetKit: an RPC packet from " + from + " is too short";
    const std::string name(reinterpret_cast<const char*>(data + 2), nameLength);
    const uint8_t* rest = data + 2 + nameLength;
    const uint64_t time = GetUInt64(rest);
    const uint32_t bits = (uint32_t(rest[8]) << 24) | (uint32_t(rest[9]) << 16) | (uint32_t(rest[10]) << 8) | rest[11];
    const size_t payloadLength = length - (2 + nameLength + 12);
    // The bit count must match the bytes that are there: 13 bits need exactly 2. It is widened to
    // 64 bits first, since adding 7 to a count near the 32-bit limit would wrap to a small number.
    if ((static_cast<uint64_t>(bits) + 7) / 8 != payloadLength)
        return "NetKit: the RPC '" + name + "' from " + from + " announces " + std::to_string(bits) + " bits but carries " +
               std::to_string(payloadLength) + " bytes";
    auto handler = m_RPCs.find(name);
    if (handler == m_RPCs.end())
        return "NetKit: the RPC '" + name + "' from " + from + " is not registered";
    // The pointers are borrowed, the name from the registration and the input from the packet, so
    // a handler must copy what it needs after it returns. An empty payload gives a null input.
    RPCParameters parameters;
    parameters.functionName = handler->first.c_str();
    parameters.input = payloadLength > 0 ? rest + 12 : nullptr;
    parameters.numberOfBitsOfData = bits;
    parameters.sender = sender;
    parameters.remoteTimestamp = time;
    parameters.recipient = this;
    handler->second(&parameters);
    return std::string();
}

namespace
{
// An RPC record: NETKIT_RPC, then the RPC frame's bytes; empty for a name the frame cannot carry.
std::vector<uint8_t> RPCRecord(const char* name, const BitStream* payload, uint64_t timestamp)
{
    // A null name counts as length zero and so yields the empty record that the callers treat as
    // failure.
    const size_t nameLength = name != nullptr ? strlen(name) : 0;
    if (nameLength == 0 || nameLength > NETKIT_MAX_RPC_NAME)
        return {};
    const size_t bits = payload != nullptr ? payload->GetNumberOfBitsUsed() : 0;
    // The name "Hit" with a 10-bit payload gives 1 + 1 + 3 + 8 + 4 + 2 = 19 bytes.
    std::vector<uint8_t> record{NETKIT_RPC, static_cast<uint8_t>(nameLength)};
    record.insert(record.end(), name, name + nameLength);
    PutUInt64(record, timestamp);
    // The exact bit count travels along because the payload itself is padded to whole bytes.
    for (int shift = 24; shift >= 0; shift -= 8)
        record.push_back(static_cast<uint8_t>(bits >> shift));
    if (payload != nullptr)
        record.insert(record.end(), payload->GetData(), payload->GetData() + payload->GetNumberOfBytesUsed());
    return record;
}
}

bool NetKitPeer::RPCThroughRelay(const char* name, const BitStream* payload, PacketPriority priority,
                                 PacketReliability reliability, const BitStream& header, const SystemAddress& relay,
                                 uint64_t timestamp)
{
    const std::vector<uint8_t> record = RPCRecord(name, payload, timestamp);
    if (m_Host == nullptr || record.empty())
        return false;
    // The record follows the header with no alignment: after a 12-bit header its first byte
    // occupies bits 12 to 19. Whoever unwraps it must read the header bit by bit and copy the rest
    // out. The record keeps its NETKIT_RPC byte, so it can then go to HandleRPCPacket. It travels
    // as ordinary data, so the header's first byte is what the relay sees as the packet id.
    BitStream wrapped;
    wrapped.WriteBits(header.GetData(), header.GetNumberOfBitsUsed());
    wrapped.WriteBits(record.data(), record.size() * 8);
    return Send(wrapped, priority, reliability, 0, relay, false);
}

bool NetKitPeer::RPC(const char* name, const BitStream* payload, PacketPriority priority, PacketReliability reliability,
                     uint8_t orderingChannel, const SystemAddress& address, bool broadcast, uint64_t timestamp)
{
    std::vector<uint8_t> frame = RPCRecord(name, payload, timestamp);
    if (m_Host == nullptr || frame.empty())
        return false;
    // The record travels behind the RPC frame byte, not as data.
    frame[0] = NETKIT_FRAME_RPC;
    (void)orderingChannel;
    (void)priority;
    bool sent = false;
    for (auto& [key, connection] : m_Connections)
    {
        if (connection->state != Connection::kConnected)
            continue;
        // One loop serves both modes: a broadcast skips the given address, a directed call skips
        // all the others.
        if (broadcast ? connection->address == address : connection->address != address)
            continue;
        sent = SendFrame(*connection, frame, reliability) || sent;
    }
    return sent;
}

SystemAddress NetKitPeer::GetInternalAddress() const
{
    if (m_Host == nullptr)
        return SystemAddress::Unassigned();
    // Works on a copy, so the host's own record stays as it is. When the port is recorded as 0,
    // the socket is asked for the one the system chose.
    ENetAddress address = m_Host->host->address;
    if (address.port == 0)
        enet_socket_get_address(m_Host->host->socket, &address);
    // The any-address is good for listening but names no machine, so loopback stands in for it.
    if (address.host == ENET_HOST_ANY)
        enet_address_set_host_ip(&address, "127.0.0.1");
    return FromENet(address);
}

NetKitGUID NetKitPeer::GetGuidOfSystem(const SystemAddress& address) const
{
    // Also finds connections whose handshake is unfinished; their guid can still be the default,
    // the same as for an unknown address.
    const Connection* connection = Find(address);
    return connection != nullptr ? connection->guid : NetKitGUID();
}

// --- Strings ------------------------------------------------------------------------------------

void StringCompressor::EncodeString(const std::string& text, uint32_t maxCharacters, BitStream& stream)
{
    // The length is counted in bytes and must fit the 16-bit prefix; longer text is cut without an
    // error. The decoder refuses lengths above its own limit, so its maxCharacters must not be
    // smaller than the one used here.
    const size_t length = std::min<size_t>({text.size(), maxCharacters, 0xFFFF});
    stream.WriteUInt16(static_cast<uint16_t>(length));
    stream.WriteBytes(text.data(), length);
}

bool StringCompressor::DecodeString(std::string& text, uint32_t maxCharacters, BitStream& stream)
{
    // A failure after the length was read would leave the stream two bytes further on, so the
    // position is put back and the caller can try another reading. The text is changed only on
    // success.
    const size_t start = stream.GetReadOffset();
    uint16_t length = 0;
    if (!stream.ReadUInt16(length) || length > maxCharacters || size_t(length) * 8 > stream.GetNumberOfUnreadBits())
    {
        stream.SetReadOffset(start);
        return false;
    }
    text.resize(length);
    stream.ReadBytes(text.data(), length);
    return true;
}

bool NetKitPeer::Ping(const SystemAddress& address)
{
    Connection* connection = Find(address);
    if (connection == nullptr || connection->state != Connection::kConnected)
        return false;
    std::vector<uint8_t> ping{NETKIT_FRAME_PING};
    // The time goes out in the packet, so nothing about pending pings has to be stored here.
    PutUInt64(ping, GetTime());
    return SendFrame(*connection, ping, kReliable);
}

bool NetKitPeer::OpenNATPath(NetKitGUID target, const SystemAddress& facilitator)
{
    Connection* connection = Find(facilitator);
    if (!m_NatPunchthrough || connection == nullptr || connection->state != Connection::kConnected)
        return false;
    // Remembered so that HandleReceive accepts results from this system. A later call with another
    // facilitator replaces it, and results from the earlier one are then dropped.
    m_Facilitator = facilitator;
    std::vector<uint8_t> request{NETKIT_FRAME_PUNCH_REQUEST};
    PutUInt64(request, target.value);
    return SendFrame(*connection, request, kReliableOrdered);
}

bool NetKitPeer::DetectNATType(const SystemAddress& tester)
{
    Connection* connection = Find(tester);
    if (!m_NatTypeDetection || connection == nullptr || connection->state != Connection::kConnected)
        return false;
    // The request has no content beyond its frame byte; the answer arrives as
    // NETKIT_NAT_TYPE_DETECTION_RESULT, provided detection is still switched on by then.
    return SendFrame(*connection, {NETKIT_FRAME_NAT_TYPE_REQUEST}, kReliable);
}

namespace
{
void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    // The prefix has two bytes, so anything past 65535 bytes is cut off.
    const size_t length = std::min<size_t>(text.size(), 0xFFFF);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

void PutUInt32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutCellValue(std::vector<uint8_t>& out, const DatabaseCell& cell)
{
    // A number is its 8 raw bytes, high byte first, with no length; every other kind has a 4-byte
    // length in front. The reader must know the kind beforehand.
    if (cell.kind == NETKIT_CELL_NUMBER)
    {
        uint64_t bits;
        memcpy(&bits, &cell.number, 8);
        PutUInt64(out, bits);
        return;
    }
    PutUInt32(out, static_cast<uint32_t>(cell.bytes.size()));
    out.insert(out.end(), cell.bytes.begin(), cell.bytes.end());
}

// A bounded reader of the table decoder.
struct TableReader
{
    const uint8_t* data;
    size_t length;
    // Never passes length, so that length - at cannot wrap below zero.
    size_t at = 0;

    bool Bytes(size_t count, const uint8_t*& out)
    {
        // Compares with what is left instead of adding to the position, since a huge count taken
        // from the data could overflow the sum. A failure moves nothing.
        if (count > length - at)
            return false;
        out = data + at;
        at += count;
        return true;
    }
    bool UInt(size_t count, uint64_t& value)
    {
        const uint8_t* bytes;
        if (!Bytes(count, bytes))
            return false;
        value = 0;
        for (size_t i = 0; i < count; ++i)
            value = (value << 8) | bytes[i];
        return true;
    }
    bool Text(std::string& text, size_t lengthBytes)
    {
        // If the length can be read but the bytes are missing, the position stays behind the
        // length; the decoder gives up on the whole table then, so it is not rewound.
        uint64_t size;
        const uint8_t* bytes;
        if (!UInt(lengthBytes, size) || !Bytes(static_cast<size_t>(size), bytes))
            return false;
        text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
        return true;
    }
    size_t Left() const { return length - at; }
};
}

bool DecodeDatabaseTable(const uint8_t* data, size_t length, DatabaseTable& table)
{
    // Starts from an empty table, but a false return can leave it partly filled, so its contents
    // count only when the result is true.
    table = DatabaseTable();
    TableReader reader{data, length};
    uint64_t columns = 0;
    // Each column takes 3 bytes at least, each page 4, each row 4 plus a byte per column.
    if (!reader.UInt(2, columns) || columns * 3 > reader.Left())
        return false;
    // The count was measured against the bytes left before memory is reserved: a claim of 65535
    // columns needs at least 196605 more bytes. Pages and rows are treated the same way.
    table.columns.resize(static_cast<size_t>(columns));
    for (DatabaseTable::Column& column : table.columns)
    {
        // The kind decides how each cell of the column is laid out, so an unknown one ends the
        // decoding.
        uint64_t kind;
        if (!reader.Text(column.name, 2) || !reader.UInt(1, kind) || kind > NETKIT_CELL_BYTES)
            return false;
        column.kind = static_cast<uint8_t>(kind);
    }
    uint64_t pages = 0;
    if (!reader.UInt(2, pages) || pages * 4 > reader.Left())
        return false;
    table.pages.resize(static_cast<size_t>(pages));
    for (std::vector<DatabaseTable::Row>& page : table.pages)
    {
        // A 32-bit row count times at most 65539 bytes per row fits in 64 bits, so the product
        // cannot wrap and slip past the check.
        uint64_t rows = 0;
        if (!reader.UInt(4, rows) || rows * (4 + columns) > reader.Left())
            return false;
        page.resize(static_cast<size_t>(rows));
        for (DatabaseTable::Row& row : page)
        {
            uint64_t id;
            if (!reader.UInt(4, id))
                return false;
            row.rowID = static_cast<uint32_t>(id);
            row.cells.resize(table.columns.size());
            for (size_t c = 0; c < table.columns.size(); ++c)
            {
                DatabaseCell& cell = row.cells[c];
                // Each cell gets its own copy of the column's name and kind, so it can be used
                // without the table.
                cell.column = table.columns[c].name;
                cell.kind = table.columns[c].kind;
                uint64_t present;
                if (!reader.UInt(1, present) || present > 1)
                    return false;
                cell.present = present == 1;
                // No value bytes follow an absent cell; reading on would take the next cell's
                // bytes for this one's.
                if (!cell.present)
                    continue;
                if (cell.kind == NETKIT_CELL_NUMBER)
                {
                    // The inverse of PutCellValue: the bits are assembled as an integer and then
                    // copied into the number unchanged.
                    uint64_t bits;
                    if (!reader.UInt(8, bits))
                        return false;
                    memcpy(&cell.number, &bits, 8);
                }
                else if (!reader.Text(cell.bytes, 4))
                    return false;
            }
        }
    }
    return true;
}

bool NetKitPeer::UpdateRow(const std::vector<uint8_t>& protocol, const std::string& table, uint8_t updateMode,
                           bool hasRowID, uint32_t rowID, const std::vector<DatabaseCell>& cells,
                           const SystemAddress& server)
{
    Connection* connection = Find(server);
    if (!m_DatabaseClient || connection == nullptr || connection->state != Connection::kConnected)
        return false;
    // True means no more than that the request was queued for sending. The server reads the fields
    // by position, so their order here is part of the protocol.
    std::vector<uint8_t> frame{NETKIT_FRAME_DATABASE_REQUEST, NETKIT_DATABASE_UPDATE_ROW,
                               static_cast<uint8_t>(protocol.size())};
    frame.insert(frame.end(), protocol.begin(), protocol.end());
    PutText(frame, table);
    PutText(frame, std::string());
    frame.push_back(updateMode);
    // The flag tells the server whether the 4 bytes of the row id follow or the cell count comes
    // next.
    frame.push_back(hasRowID ? 1 : 0);
    if (hasRowID)
        PutUInt32(frame, rowID);
    // The cell count takes two bytes, high byte first. Each cell then gives its column name and
    // its kind before the value, because the kind determines the value's form.
    frame.push_back(static_cast<uint8_t>(cells.size() >> 8));
    frame.push_back(static_cast<uint8_t>(cells.size()));
    for (const DatabaseCell& cell : cells)
    {
        PutText(frame, cell.column);
        frame.push_back(cell.kind);
        PutCellValue(frame, cell);
    }
    return SendFrame(*connection, frame, kReliableOrdered);
}

bool NetKitPeer::RemoveRow(const std::string& table, uint32_t rowID, const SystemAddress& server)
{
    Connection* connection = Find(server);
    if (!m_DatabaseClient || connection == nullptr || connection->state != Connection::kConnected)
        return false;
    // Unlike an update or a query, this request carries no protocol bytes; the table name follows
    // the operation directly.
    std::vector<uint8_t> frame{NETKIT_FRAME_DATABASE_REQUEST, NETKIT_DATABASE_REMOVE_ROW};
    PutText(frame, table);
    PutText(frame, std::string());
    PutUInt32(frame, rowID);
    return SendFrame(*connection, frame, kReliableOrdered);
}

bool NetKitPeer::QueryTable(const std::vector<uint8_t>& protocol, const std::string& table, const SystemAddress& server)
{
    Connection* connection = Find(server);
    if (!m_DatabaseClient || connection == nullptr || connection->state != Connection::kConnected)
        return false;
    // The answer comes later through Receive under one of the database ids that HandleReceive lets
    // through, and only if the database client is still on.
    std::vector<uint8_t> frame{NETKIT_FRAME_DATABASE_REQUEST, NETKIT_DATABASE_QUERY,
                               static_cast<uint8_t>(protocol.size())};
    frame.insert(frame.end(), protocol.begin(), protocol.end());
    PutText(frame, table);
    PutText(frame, std::string());
    return SendFrame(*connection, frame, kReliableOrdered);
}

bool NetKitResolveHost(const char* host, std::string& dotted)
{
    // Can be called without any running peer, so it makes sure itself that ENet is initialised.
    // The output is written only on success.
    if (host == nullptr || *host == 0 || !InitializeENet())
        return false;
    ENetAddress address;
    // Looking up a name can block until the system's resolver answers.
    if (enet_address_set_host(&address, host) != 0)
        return false;
    char text[64];
    if (enet_address_get_host_ip(&address, text, sizeof(text)) != 0)
        return false;
    dotted = text;
    return true;
}
