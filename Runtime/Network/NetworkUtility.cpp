/*
 * Operating system helpers for the networking layer. ResolveAddress fills in an address that has
 * none, typically from the host names that GetNetworkSettings reads once. Ping blocks its thread
 * for one echo round trip, using InternetChecksum for the request and the mutex in PingTime to
 * hand the result to whoever polls the record. GetInternalIPs stands apart and lists the local
 * interfaces.
 */
#include "Runtime/Network/NetworkUtility.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr const char* kUtilitySourceFile = "Runtime/Network/NetworkUtility";
constexpr size_t kEchoSize = 64;

void UtilityError(const std::string& line)
{
    ReportLogMessageString(line, 0, kUtilitySourceFile, 0, kLogModeError, 0, 0);
}

void Finish(PingTime& record, int32_t time)
{
    // Both fields change under one lock, so a caller that sees IsDone return true then gets the
    // final value from GetTime.
    std::lock_guard<std::mutex> lock(record.mutex);
    record.time = time;
    record.done = true;
}
}

NetworkSettings& GetNetworkSettings()
{
    static NetworkSettings settings = [] {
        auto setting = [](const char* name, const char* fallback) {
            // A variable that is set but empty counts as missing and gives the fallback.
            const char* value = getenv(name);
            return std::string(value != nullptr && *value != 0 ? value : fallback);
        };
        NetworkSettings made;
        made.defaultMasterServerHost = setting("ZENTRO_MASTER_SERVER_HOST", "masterserver.invalid");
        made.defaultProxyHost = setting("ZENTRO_PROXY_HOST", "proxy.invalid");
        made.defaultConnectionTesterHost = setting("ZENTRO_CONNECTION_TESTER_HOST", "connectiontester.invalid");
        return made;
    }();
    return settings;
}

int GetInternalIPs(char (&ips)[kMaxInternalIPs][kInternalIPLength])
{
    struct ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
    {
        fprintf(stderr, "Error getting interface addresses: %s\n", strerror(errno));
        return 0;
    }
    int count = 0;
    for (struct ifaddrs* entry = interfaces; entry != nullptr && count < kMaxInternalIPs; entry = entry->ifa_next)
    {
        // An interface may come without an address, so the null test has to precede the family
        // test.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) == nullptr)
        {
            printf("%s: inet_ntop failed!\n", entry->ifa_name);
            continue;
        }
        if (strcmp(text, "127.0.0.1") == 0)
            continue;
        // Dotted IPv4 text is at most 15 characters: it fits with its terminator.
        memset(ips[count], 0, kInternalIPLength);
        memcpy(ips[count], text, std::min(strlen(text), kInternalIPLength - 1));
        ++count;
    }
    freeifaddrs(interfaces);
    return count;
}

uint16_t InternetChecksum(const uint8_t* data, size_t count)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < count; i += 2)
    {
        // Copied rather than read through a cast pointer, because data may not be aligned for
        // 16-bit access.
        uint16_t word;
        memcpy(&word, data + i, 2);
        sum += word;
    }
    if (i < count)
        sum += data[i];
    // One fold can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 1, and the answer is
    // 0xFFFE.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

bool ResolveAddress(SystemAddress& address, const char* defaultHost, const char* failure)
{
    // Both all ones and zero count as having no address; a set one returns here without a lookup.
    if (address.AddressWord() != 0xFFFFFFFFu && address.AddressWord() != 0)
        return true;
    std::string dotted;
    if (!NetKitResolveHost(defaultHost, dotted))
    {
        ReportLogMessageString(failure, 0, kUtilitySourceFile, 0, kLogModeError, 0, 0);
        // Saved first, because the assignment replaces the whole address, port included.
        const uint16_t port = address.port;
        address = SystemAddress::Unassigned();
        address.port = port;
        return false;
    }
    const uint16_t port = address.port;
    address = SystemAddress::FromText(dotted.c_str(), port);
    return true;
}

void Ping(std::shared_ptr<PingTime> record)
{
    std::string ip;
    {
        // The lock covers just the reset and the copy of the address; holding it through the
        // network wait would block GetTime and IsDone for up to a second.
        std::lock_guard<std::mutex> lock(record->mutex);
        record->time = -1;
        record->done = false;
        ip = record->ip;
    }
    if (ip.empty())
    {
        UtilityError("No IP present in PingTime structure.");
        Finish(*record, -1);
        return;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0)
    {
        fprintf(stderr, "Ping: Error creating socket: %s\n", strerror(errno));
        Finish(*record, -1);
        return;
    }
    struct timeval timeout = {1, 0};
    struct sockaddr_in target = {};
    target.sin_family = AF_INET;
    // Without the receive timeout a lost reply would block recv for good, so a failure here ends
    // the measurement.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0)
        fprintf(stderr, "Ping: Error setting socket options: %s\n", strerror(errno));
    else if (inet_pton(AF_INET, ip.c_str(), &target.sin_addr) != 1 ||
             connect(fd, reinterpret_cast<struct sockaddr*>(&target), sizeof(target)) != 0)
        fprintf(stderr, "Ping: Error during connect: %s\n", strerror(errno));
    else
    {
        uint8_t request[kEchoSize] = {};
        request[0] = 8; // echo request
        // The header takes 8 bytes and the filler 55, so the last of the 64 bytes stays zero.
        memset(request + 8, 'X', 55);
        // Computed while the checksum bytes at offset 2 are still zero, as the sum covers them
        // too.
        const uint16_t checksum = InternetChecksum(request, sizeof(request));
        memcpy(request + 2, &checksum, 2);
        // Taken just before the send, so socket set-up is not counted in the echo time.
        const uint64_t sent = NetKitPeer::GetTime();
        if (send(fd, request, sizeof(request), 0) != static_cast<ssize_t>(sizeof(request)))
            fprintf(stderr, "Ping: Error sending ICMP packet\n");
        else
        {
            uint8_t reply[kEchoSize];
            const ssize_t got = recv(fd, reply, sizeof(reply), 0);
            int32_t time = -1;
            if (got < 0)
                fprintf(stderr, "Ping: Error receiving ICMP packet response. Possibly a timeout.\n");
            else if (got == 0)
                // An empty reply is no answer; the record is done all the same, so no caller waits for ever.
                printf("Ping: Nothing to receive\n");
            else
                time = static_cast<int32_t>(NetKitPeer::GetTime() - sent);
            if (close(fd) != 0)
                fprintf(stderr, "Ping: Error closing socket\n");
            Finish(*record, time);
            return;
        }
    }
    // Reached when setting the option, connecting or sending failed; the path that got as far as
    // recv has closed the socket and returned already.
    close(fd);
    Finish(*record, -1);
}
