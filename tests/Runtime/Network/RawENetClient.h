#pragma once
// A client on bare ENet written from the kit's framing header (NetKitFraming.h) and the engine's
// message layouts, without the kit's code: it connects, presents the connect request, sends
// engine messages and RPC records, and keeps every message it receives. Serviced by the test's
// own loop, beside the manager under test, in the same thread.

#include <enet/enet.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/NetKit/NetKitFraming.h"

namespace networktest
{
using Bytes = std::vector<uint8_t>;

class RawENetClient
{
public:
    // A received message: the data frame's message, or an RPC record's name and payload.
    struct Message
    {
        bool rpc = false;
        std::string name;
        Bytes bytes;
        uint32_t bits = 0;
    };

    RawENetClient()
    {
        enet_initialize();
        m_Host = enet_host_create(nullptr, 1, NETKIT_CHANNEL_COUNT, 0, 0);
    }
    ~RawENetClient()
    {
        if (m_Peer != nullptr)
            enet_peer_reset(m_Peer);
        if (m_Host != nullptr)
            enet_host_destroy(m_Host);
    }
    RawENetClient(const RawENetClient&) = delete;
    RawENetClient& operator=(const RawENetClient&) = delete;

    void Connect(uint16_t port, uint64_t guid)
    {
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        m_Guid = guid;
        m_Peer = enet_host_connect(m_Host, &address, NETKIT_CHANNEL_COUNT, NETKIT_CONNECT_MAGIC);
    }

    // Handles what arrived; answers without waiting.
    void Service()
    {
        ENetEvent event;
        while (m_Host != nullptr && enet_host_service(m_Host, &event, 0) > 0)
        {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
            {
                Bytes request = {NETKIT_FRAME_CONNECT_REQUEST};
                for (int shift = 56; shift >= 0; shift -= 8)
                    request.push_back(static_cast<uint8_t>(m_Guid >> shift));
                request.push_back(0);
                request.push_back(0);
                SendFrame(request, NETKIT_CHANNEL_ORDERED);
            }
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                Take(event.packet->data, event.packet->dataLength);
                enet_packet_destroy(event.packet);
            }
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            {
                m_Peer = nullptr;
                m_Accepted = false;
            }
        }
    }

    bool IsAccepted() const { return m_Accepted; }

    // An engine message behind the data frame byte.
    void SendData(const Bytes& message, uint8_t channel = NETKIT_CHANNEL_ORDERED)
    {
        Bytes frame = {NETKIT_FRAME_DATA};
        frame.insert(frame.end(), message.begin(), message.end());
        SendFrame(frame, channel);
    }

    // An RPC record: name, 64-bit time, 32-bit bit count, the payload bytes.
    void SendRPC(const std::string& name, const Bytes& payload, uint32_t bits, uint64_t time = 42)
    {
        Bytes frame = {NETKIT_FRAME_RPC, static_cast<uint8_t>(name.size())};
        frame.insert(frame.end(), name.begin(), name.end());
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<uint8_t>(time >> shift));
        for (int shift = 24; shift >= 0; shift -= 8)
            frame.push_back(static_cast<uint8_t>(bits >> shift));
        frame.insert(frame.end(), payload.begin(), payload.begin() + (bits + 7) / 8);
        SendFrame(frame, NETKIT_CHANNEL_ORDERED);
    }

    void Disconnect()
    {
        if (m_Peer != nullptr)
            enet_peer_disconnect(m_Peer, NETKIT_DISCONNECT_NOTIFIED);
        enet_host_flush(m_Host);
    }

    std::vector<Message>& Received() { return m_Received; }
    // The engine messages (not RPCs) whose dispatch id is `id`.
    std::vector<Bytes> MessagesWithID(uint8_t id) const
    {
        std::vector<Bytes> found;
        for (const Message& message : m_Received)
            if (!message.rpc && !message.bytes.empty() && DispatchID(message.bytes) == id)
                found.push_back(message.bytes);
        return found;
    }
    std::vector<Message> RPCsNamed(const std::string& name) const
    {
        std::vector<Message> found;
        for (const Message& message : m_Received)
            if (message.rpc && message.name == name)
                found.push_back(message);
        return found;
    }

    static int DispatchID(const Bytes& message)
    {
        return message[0] == NETKIT_TIMESTAMP_MARKER && message.size() > 9 ? message[9] : message[0];
    }

private:
    void SendFrame(const Bytes& frame, uint8_t channel)
    {
        if (m_Peer == nullptr)
            return;
        ENetPacket* packet =
            enet_packet_create(frame.data(), frame.size(), channel == NETKIT_CHANNEL_SEQUENCED ? 0 : ENET_PACKET_FLAG_RELIABLE);
        enet_peer_send(m_Peer, channel, packet);
        enet_host_flush(m_Host);
    }

    void Take(const uint8_t* data, size_t length)
    {
        if (length == 0)
            return;
        if (data[0] == NETKIT_FRAME_CONNECT_ACCEPTED)
            m_Accepted = true;
        else if (data[0] == NETKIT_FRAME_DATA)
        {
            Message message;
            message.bytes.assign(data + 1, data + length);
            m_Received.push_back(message);
        }
        else if (data[0] == NETKIT_FRAME_RPC && length >= 2)
        {
            const size_t n = data[1];
            if (length < 2 + n + 12)
                return;
            Message message;
            message.rpc = true;
            message.name.assign(reinterpret_cast<const char*>(data + 2), n);
            const uint8_t* bits = data + 2 + n + 8;
            message.bits = (uint32_t(bits[0]) << 24) | (uint32_t(bits[1]) << 16) | (uint32_t(bits[2]) << 8) | bits[3];
            message.bytes.assign(bits + 4, data + length);
            m_Received.push_back(message);
        }
    }

    ENetHost* m_Host = nullptr;
    ENetPeer* m_Peer = nullptr;
    uint64_t m_Guid = 0;
    bool m_Accepted = false;
    std::vector<Message> m_Received;
};

// A stub server on bare ENet from the same header: it binds a free port on 127.0.0.1, accepts
// connect requests (unless told to stay silent, when it never answers them), keeps what arrives
// per peer and sends frames back. Serviced by the test's loop like the client.
class RawENetServer
{
public:
    struct Received
    {
        ENetPeer* from = nullptr;
        uint8_t frame = 0;
        Bytes bytes; // after the frame byte
    };

    explicit RawENetServer(bool silent = false) : m_Silent(silent)
    {
        enet_initialize();
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = 0;
        m_Host = enet_host_create(&address, 8, NETKIT_CHANNEL_COUNT, 0, 0);
        if (m_Host != nullptr)
            m_Port = m_Host->address.port;
    }
    ~RawENetServer()
    {
        if (m_Host != nullptr)
            enet_host_destroy(m_Host);
    }
    RawENetServer(const RawENetServer&) = delete;
    RawENetServer& operator=(const RawENetServer&) = delete;

    uint16_t Port() const { return m_Port; }

    void Service()
    {
        ENetEvent event;
        while (m_Host != nullptr && enet_host_service(m_Host, &event, 0) > 0)
        {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                m_Peers.push_back(event.peer);
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                const uint8_t* data = event.packet->data;
                const size_t length = event.packet->dataLength;
                if (length > 0 && data[0] == NETKIT_FRAME_CONNECT_REQUEST)
                {
                    if (!m_Silent)
                    {
                        Bytes accepted = {NETKIT_FRAME_CONNECT_ACCEPTED, 0, 0, 0, 0, 0, 0, 0x5E, 0x12};
                        Send(event.peer, accepted);
                    }
                }
                else if (length > 0)
                    m_Received.push_back({event.peer, data[0], Bytes(data + 1, data + length)});
                enet_packet_destroy(event.packet);
            }
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                ++m_Disconnections;
        }
    }

    void Send(ENetPeer* peer, const Bytes& frame)
    {
        enet_peer_send(peer, NETKIT_CHANNEL_ORDERED, enet_packet_create(frame.data(), frame.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(m_Host);
    }
    void SendData(ENetPeer* peer, const Bytes& message)
    {
        Bytes frame = {NETKIT_FRAME_DATA};
        frame.insert(frame.end(), message.begin(), message.end());
        Send(peer, frame);
    }

    std::vector<Received>& GetReceived() { return m_Received; }
    const std::vector<ENetPeer*>& Peers() const { return m_Peers; }
    int Disconnections() const { return m_Disconnections; }
    // The bytes of the first received frame of this kind (data frames: the message), or null.
    const Received* First(uint8_t frame) const
    {
        for (const Received& received : m_Received)
            if (received.frame == frame)
                return &received;
        return nullptr;
    }

private:
    ENetHost* m_Host = nullptr;
    uint16_t m_Port = 0;
    bool m_Silent = false;
    std::vector<ENetPeer*> m_Peers;
    std::vector<Received> m_Received;
    int m_Disconnections = 0;
};
}
