// The network utility against the kernel and RFC 1071: interface addresses and echo times are
// measured in a private network namespace (run_in_network_namespace.py), whose own ICMP and
// address settings the tests may change; the checksum anywhere.

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "NetworkTestSupport.h"
#include "Runtime/Network/NetworkUtility.h"

namespace networktest
{
namespace
{
TEST(InternetChecksum, RFC1071Example)
{
    // The RFC's bytes 00 01 f2 03 f4 f5 f6 f7 sum to ddf2; the checksum is its complement 220d,
    // whose bytes in memory are 22 0d.
    const uint8_t bytes[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    const uint16_t checksum = InternetChecksum(bytes, sizeof(bytes));
    uint8_t stored[2];
    memcpy(stored, &checksum, 2);
    EXPECT_EQ(stored[0], 0x22);
    EXPECT_EQ(stored[1], 0x0d);
    // An odd last byte is added as it is; a message with its checksum in place sums to zero.
    const uint8_t odd[] = {0x00, 0x01, 0xf2};
    EXPECT_EQ(InternetChecksum(odd, 3), static_cast<uint16_t>(~(0x0100u + 0x00f2u)));
    uint8_t whole[10];
    memcpy(whole, bytes, 8);
    memcpy(whole + 8, &checksum, 2);
    EXPECT_EQ(InternetChecksum(whole, 10), 0);
}

std::string CommandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    return output;
}

void WriteSetting(const char* path, const char* value)
{
    FILE* file = fopen(path, "w");
    ASSERT_NE(file, nullptr) << path;
    fputs(value, file);
    fclose(file);
}

class NetworkNamespace : public NetworkFixture
{
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        // These tests change the machine's network settings: only ever inside their own namespace.
        ASSERT_STREQ(getenv("ZENTRO_NETWORK_NAMESPACE"), "1")
            << "run through tests/Runtime/Network/run_in_network_namespace.py";
    }

    // The manager's ping queue, updated until the record is done or 5 s passed.
    std::shared_ptr<PingTime> PingThroughManager(const char* ip)
    {
        std::shared_ptr<PingTime> record = m_Network->QueuePing(ip);
        for (int i = 0; i < 5000 && !record->IsDone(); ++i)
        {
            m_Network->NetworkUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return record;
    }
};

TEST_F(NetworkNamespace, APingOfLoopbackIsTimedAndAnIgnoredOneEndsWithoutTime)
{
    WriteSetting("/proc/sys/net/ipv4/icmp_echo_ignore_all", "0");
    std::shared_ptr<PingTime> answered = PingThroughManager("127.0.0.1");
    EXPECT_TRUE(answered->IsDone());
    EXPECT_GE(answered->GetTime(), 0);

    WriteSetting("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1");
    std::shared_ptr<PingTime> ignored = PingThroughManager("127.0.0.1");
    EXPECT_TRUE(ignored->IsDone()) << "the one-second receive timeout ends the ping";
    EXPECT_EQ(ignored->GetTime(), -1);
    WriteSetting("/proc/sys/net/ipv4/icmp_echo_ignore_all", "0");

    std::shared_ptr<PingTime> empty = PingThroughManager("");
    EXPECT_TRUE(empty->IsDone());
    EXPECT_EQ(empty->GetTime(), -1);
}

TEST_F(NetworkNamespace, AddressesComeInTheSystemsOrderTenAtMost)
{
    char ips[kMaxInternalIPs][kInternalIPLength];
    EXPECT_EQ(GetInternalIPs(ips), 0) << "only the loopback interface";

    for (int i = 1; i <= 12; ++i)
        ASSERT_EQ(system(("ip addr add 10.20.0." + std::to_string(i) + "/32 dev lo").c_str()), 0);
    std::vector<std::string> expected;
    std::istringstream lines(CommandOutput("ip -4 -o addr"));
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string index, name, family, cidr;
        words >> index >> name >> family >> cidr;
        const std::string address = cidr.substr(0, cidr.find('/'));
        if (address != "127.0.0.1" && expected.size() < 10)
            expected.push_back(address);
    }
    ASSERT_EQ(expected.size(), 10u);
    ASSERT_EQ(GetInternalIPs(ips), 10);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::string(ips[i]), expected[i]) << i;
    for (int i = 1; i <= 12; ++i)
        system(("ip addr del 10.20.0." + std::to_string(i) + "/32 dev lo").c_str());
}
}
}
