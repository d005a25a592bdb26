#pragma once
// Small services of the multiplayer layer that touch the operating system: the device's own IPv4
// addresses (reported to the master server), resolving a default host name, the Internet checksum
// and the echo time of an address, measured on a thread of its own with an ICMP datagram socket.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/NetKit/NetKit.h"

// The default hosts of the servers outside the system: settings, read once from the environment
// (ZENTRO_MASTER_SERVER_HOST, ZENTRO_PROXY_HOST, ZENTRO_CONNECTION_TESTER_HOST), else names that
// resolve nowhere, so nothing is contacted until a host is named.
struct NetworkSettings
{
    std::string defaultMasterServerHost;
    std::string defaultProxyHost;
    std::string defaultConnectionTesterHost;
};
NetworkSettings& GetNetworkSettings();

constexpr int kMaxInternalIPs = 10;
constexpr size_t kInternalIPLength = 16;

// Every interface that is up with an IPv4 address, in the system's order, as dotted text in 16-byte
// zero-terminated entries; "127.0.0.1" is skipped. At most 10; answers the count (0 when the
// system cannot list them, with the reason on standard error).
int GetInternalIPs(char (&ips)[kMaxInternalIPs][kInternalIPLength]);

// The 16-bit ones'-complement checksum of RFC 1071 over 16-bit words in memory order (an odd last
// byte added as is), carries folded, complemented; stored as it stands it gives the checksum bytes.
uint16_t InternetChecksum(const uint8_t* data, size_t count);

// An address whose IPv4 part is set stays; else the host name is resolved and stored with the
// address's port. A failure logs `failure` (unconditional error) and leaves the address unassigned.
bool ResolveAddress(SystemAddress& address, const char* defaultHost, const char* failure);

// One echo measurement, shared by the main thread and the ping thread (the shared pointer is its
// reference count).
struct PingTime
{
    std::mutex mutex;
    int32_t time = -1; // milliseconds, -1 while not measured or without an answer
    bool done = false;
    std::string ip;

    int32_t GetTime()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return time;
    }
    bool IsDone()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }
};

// The ping thread's body: one 64-byte echo request to the record's address, one reply awaited for
// at most a second. Every ending marks the record done, with time -1 when nothing answered.
void Ping(std::shared_ptr<PingTime> record);
