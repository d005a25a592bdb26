/* A client of the engine's server written on bare ENet from the kit's framing header
 * (Platform/NetKit/NetKitFraming.h) and the engine's message layouts, without the kit's code.
 *
 *   raw_enet_peer PORT handshake BATCH_REQUESTS
 *     connect request, a hand-assembled 131, prints the 129 it gets ("129 <hex>"), sends a second
 *     131 and a 129 of its own, asks for BATCH_REQUESTS view-ID batches by RPC (prints each answer
 *     "batch <n>"), then disconnects.
 *   raw_enet_peer PORT hostile
 *     after the connect request sends malformed messages and records, then a proper 131, and
 *     prints the 129 it gets, then disconnects.
 *   raw_enet_peer PORT password PASSWORD
 *     prints "accepted" or "refused <reason>".
 * Every wait is bounded; the exit code is 0 when the exchange went as described. */

#include <enet/enet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Platform/NetKit/NetKitFraming.h"

static ENetHost* host;
static ENetPeer* server;

static void SendFrame(const unsigned char* data, size_t length)
{
    ENetPacket* packet = enet_packet_create(data, length, ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(server, NETKIT_CHANNEL_ORDERED, packet);
    enet_host_flush(host);
}

/* An engine message behind the data frame byte. */
static void SendData(const unsigned char* message, size_t length)
{
    unsigned char frame[512];
    frame[0] = NETKIT_FRAME_DATA;
    memcpy(frame + 1, message, length);
    SendFrame(frame, length + 1);
}

static void PutBE32(unsigned char* out, unsigned value)
{
    out[0] = (unsigned char)(value >> 24);
    out[1] = (unsigned char)(value >> 16);
    out[2] = (unsigned char)(value >> 8);
    out[3] = (unsigned char)value;
}

/* An RPC record: name, 64-bit time, 32-bit bit count, payload. */
static void SendRPC(const char* name, const unsigned char* payload, unsigned bits)
{
    unsigned char frame[512];
    size_t n = strlen(name), at = 0;
    frame[at++] = NETKIT_FRAME_RPC;
    frame[at++] = (unsigned char)n;
    memcpy(frame + at, name, n);
    at += n;
    memset(frame + at, 0, 8);
    frame[at + 7] = 42;
    at += 8;
    PutBE32(frame + at, bits);
    at += 4;
    if (bits > 0)
        memcpy(frame + at, payload, (bits + 7) / 8);
    at += (bits + 7) / 8;
    SendFrame(frame, at);
}

/* Waits up to ms for a packet; copies it (without ENet's framing) and answers its length, or -1. */
static int Wait(unsigned char* out, size_t capacity, int ms)
{
    ENetEvent event;
    while (ms > 0)
    {
        if (enet_host_service(host, &event, 10) > 0)
        {
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                size_t length = event.packet->dataLength < capacity ? event.packet->dataLength : capacity;
                memcpy(out, event.packet->data, length);
                enet_packet_destroy(event.packet);
                return (int)length;
            }
            if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                return -1;
        }
        else
            ms -= 10;
    }
    return -1;
}

static void PrintHex(const char* label, const unsigned char* data, int length)
{
    printf("%s", label);
    for (int i = 0; i < length; ++i)
        printf("%02x", data[i]);
    printf("\n");
    fflush(stdout);
}

static int Connect(int port, const char* password)
{
    ENetAddress address;
    ENetEvent event;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = (enet_uint16)port;
    server = enet_host_connect(host, &address, NETKIT_CHANNEL_COUNT, NETKIT_CONNECT_MAGIC);
    if (server == NULL || enet_host_service(host, &event, 3000) <= 0 || event.type != ENET_EVENT_TYPE_CONNECT)
        return 0;
    unsigned char request[11 + NETKIT_MAX_PASSWORD];
    size_t n = strlen(password);
    request[0] = NETKIT_FRAME_CONNECT_REQUEST;
    memset(request + 1, 0, 8);
    request[8] = 0x5A; /* the GUID: any 64 bits */
    request[9] = (unsigned char)(n >> 8);
    request[10] = (unsigned char)n;
    memcpy(request + 11, password, n);
    SendFrame(request, 11 + n);
    unsigned char answer[16];
    int length = Wait(answer, sizeof(answer), 3000);
    if (length == 9 && answer[0] == NETKIT_FRAME_CONNECT_ACCEPTED)
        return 1;
    if (length == 2 && answer[0] == NETKIT_FRAME_CONNECT_REFUSED)
        printf("refused %d\n", answer[1]);
    return 0;
}

static void Disconnect(void)
{
    ENetEvent event;
    enet_peer_disconnect_later(server, NETKIT_DISCONNECT_NOTIFIED);
    for (int i = 0; i < 100; ++i)
        if (enet_host_service(host, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT)
            return;
}

/* The first data message the server sends that starts with id, or -1. */
static int WaitForMessage(unsigned char id, unsigned char* out, size_t capacity, int ms)
{
    unsigned char packet[1024];
    for (int tries = 0; tries < 50; ++tries)
    {
        int length = Wait(packet, sizeof(packet), ms);
        if (length < 0)
            return -1;
        if (length >= 2 && packet[0] == NETKIT_FRAME_DATA && packet[1] == id)
        {
            memcpy(out, packet + 1, (size_t)length - 1 < capacity ? (size_t)length - 1 : capacity);
            return length - 1;
        }
        if (length >= 2 && packet[0] == NETKIT_FRAME_RPC && id == NETKIT_RPC)
        {
            memcpy(out, packet + 1, (size_t)length - 1 < capacity ? (size_t)length - 1 : capacity);
            return length - 1;
        }
    }
    return -1;
}

static const unsigned char kRequestInit[] = {131, 0, 0, 0, 1};

int main(int argc, char** argv)
{
    if (argc < 3 || enet_initialize() != 0)
        return 2;
    host = enet_host_create(NULL, 1, NETKIT_CHANNEL_COUNT, 0, 0);
    if (host == NULL)
        return 2;
    const int port = atoi(argv[1]);
    const char* mode = argv[2];
    unsigned char message[1024];

    if (strcmp(mode, "password") == 0)
    {
        if (Connect(port, argc > 3 ? argv[3] : ""))
        {
            printf("accepted\n");
            Disconnect();
        }
        return 0;
    }
    if (!Connect(port, ""))
        return 3;

    if (strcmp(mode, "hostile") == 0)
    {
        static const unsigned char truncatedInit[] = {129, 0, 0};
        static const unsigned char hugeBatchCount[] = {129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0, 0, 0, 1};
        static const unsigned char noVersion[] = {131, 0};
        static const unsigned char shortState[] = {127, 0x40};
        static const unsigned char shortTimestamp[] = {27, 1, 2, 3, 4, 5, 6, 7, 8};     /* 9 bytes: id 27 */
        static const unsigned char timestampedUnknown[] = {27, 1, 2, 3, 4, 5, 6, 7, 8, 250}; /* 10: id 250 */
        static const unsigned char timestampedState[] = {27, 0, 0, 0, 0, 0, 0, 0, 1, 128};
        static const unsigned char unknown[] = {250, 1, 2};
        static const unsigned char removeShort[] = {130, 1};
        SendData(truncatedInit, sizeof(truncatedInit));
        SendData(hugeBatchCount, sizeof(hugeBatchCount));
        SendData(noVersion, sizeof(noVersion));
        SendData(shortState, sizeof(shortState));
        SendData(shortTimestamp, sizeof(shortTimestamp));
        SendData(timestampedUnknown, sizeof(timestampedUnknown));
        SendData(timestampedState, sizeof(timestampedState));
        SendData(unknown, sizeof(unknown));
        SendData(removeShort, sizeof(removeShort));
        static const unsigned char lyingRPC[] = {NETKIT_FRAME_RPC, 40, 'x'};
        SendFrame(lyingRPC, sizeof(lyingRPC));
        static const unsigned char oneBit[] = {0x80};
        SendRPC("__RPCReceiveViewIDBatch", oneBit, 1);
        SendRPC("__RPCNetworkDestroy", oneBit, 1);
        SendRPC("NotRegistered", oneBit, 1);
        static const unsigned char badFrame[] = {0x7F, 1, 2};
        SendFrame(badFrame, sizeof(badFrame));
        SendData(kRequestInit, sizeof(kRequestInit));
        int length = WaitForMessage(129, message, sizeof(message), 3000);
        if (length < 0)
            return 4;
        PrintHex("129 ", message, length);
        Disconnect();
        return 0;
    }

    /* handshake */
    SendData(kRequestInit, sizeof(kRequestInit));
    int length = WaitForMessage(129, message, sizeof(message), 3000);
    if (length < 0)
        return 4;
    PrintHex("129 ", message, length);
    SendData(kRequestInit, sizeof(kRequestInit));
    static const unsigned char ownInit[] = {129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 50, 0, 0, 0, 0};
    SendData(ownInit, sizeof(ownInit));
    const int requests = argc > 3 ? atoi(argv[3]) : 0;
    for (int i = 0; i < requests; ++i)
        SendRPC("__RPCRequestViewIDBatch", NULL, 0);
    for (int i = 0; i < requests; ++i)
    {
        length = WaitForMessage(NETKIT_RPC, message, sizeof(message), 500);
        if (length < 0)
            break;
        /* name length, name, 8 time, 4 bits, payload */
        int at = 1 + message[0] + 12;
        if (length >= at + 4)
            printf("batch %u\n", ((unsigned)message[at] << 24) | ((unsigned)message[at + 1] << 16) |
                                     ((unsigned)message[at + 2] << 8) | message[at + 3]);
        fflush(stdout);
    }
    Disconnect();
    return 0;
}
