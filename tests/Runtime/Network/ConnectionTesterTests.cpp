// The connection tester against stub testers on bare ENet (RawENetServer): the NAT type it reports,
// its 254 reply, its connect-back to the manager's peer, and silence, on the kit's clock moved on.

#include <chrono>
#include <functional>
#include <thread>

#include "NetworkTestSupport.h"
#include "RawENetClient.h"
#include "Runtime/Network/NetworkMessages.h"

namespace networktest
{
namespace
{
// Runs the manager as a server on the loopback address and lets each test point it at a stub
// tester of its own. The shifted clock is installed before the server starts and removed only
// after the disconnect, so the manager uses one clock for its whole run.
class ConnectionTesting : public NetworkFixture
{
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        ShiftedKitClock::Install();
        m_Network->SetDebugLevel(1);
        // Port 0 leaves the choice of port to the system. The reachability test reads the actual
        // one back from the peer.
        ASSERT_TRUE(m_Network->InitializeServer(4, 0, "127.0.0.1"));
    }
    void TearDown() override
    {
        m_Network->Disconnect(0, true);
        ShiftedKitClock::Remove();
        NetworkFixture::TearDown();
    }

    // Both ends run on this thread, so neither makes progress unless it is serviced in each round.
    // The optional client stands for the tester's connection back to the manager.
    bool Pump(RawENetServer& tester, const std::function<bool()>& done, RawENetClient* back = nullptr)
    {
        return ServiceUntil(
            [&] {
                m_Network->NetworkUpdate();
                tester.Service();
                if (back != nullptr)
                    back->Service();
            },
            done);
    }

    void PointAt(const RawENetServer& tester)
    {
        m_Network->SetConnectionTesterAddress(SystemAddress::FromText("127.0.0.1", tester.Port()));
    }
};

TEST_F(ConnectionTesting, TheNATTypeTheTesterReportsGivesTheStatus)
{
    struct Case
    {
        uint8_t type;
        int32_t status;
    };
    // Type 9 is outside the known range: it must end in -2 and is the only case that logs the
    // invalid-type line.
    for (const Case& c : {Case{0, 2}, Case{1, 7}, Case{2, 8}, Case{3, 5}, Case{4, 6}, Case{9, -2}})
    {
        SCOPED_TRACE(int(c.type));
        LogLines().clear();
        RawENetServer tester;
        PointAt(tester);
        ASSERT_TRUE(m_Network->TestConnection(1));
        ASSERT_TRUE(Pump(tester, [&] { return tester.First(NETKIT_FRAME_NAT_TYPE_REQUEST) != nullptr; }));
        tester.Send(tester.First(NETKIT_FRAME_NAT_TYPE_REQUEST)->from, {NETKIT_FRAME_NAT_TYPE_RESULT, c.type});
        // The status is -1 while a test runs. Waiting for any other value lets a wrong result fail
        // in the comparison below instead of as a timeout.
        ASSERT_TRUE(Pump(tester, [&] { return m_Network->GetConnectionTesterStatus() != -1; }));
        EXPECT_EQ(m_Network->GetConnectionTesterStatus(), c.status);
        EXPECT_EQ(CountLines("Connection Tester returned invalid NAT type."), c.status == -2 ? 1u : 0u);
    }
}

TEST_F(ConnectionTesting, ReachabilityByReplyConnectBackOrSilence)
{
    const uint16_t port = m_Network->GetPeer()->GetInternalAddress().port;
    {
        // The reply 254 after a 253 carrying the manager's port.
        RawENetServer tester;
        PointAt(tester);
        ASSERT_TRUE(m_Network->TestConnection(2));
        ASSERT_TRUE(Pump(tester, [&] { return tester.First(NETKIT_FRAME_DATA) != nullptr; }));
        const Bytes request = tester.First(NETKIT_FRAME_DATA)->bytes;
        // The port travels as four bytes, high byte first, and the upper two are 0 because a port
        // has 16 bits. Port 25000, which is 0x61A8, would be sent as 0, 0, 0x61, 0xA8.
        EXPECT_EQ(request, (Bytes{kConnectionTestRequestMessage, 0, 0, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)}));
        tester.SendData(tester.First(NETKIT_FRAME_DATA)->from, {kConnectionTestReplyMessage});
        ASSERT_TRUE(Pump(tester, [&] { return m_Network->GetConnectionTesterStatus() == 3; }));
    }
    {
        // The tester connects back to the port it was given.
        RawENetServer tester;
        PointAt(tester);
        ASSERT_TRUE(m_Network->TestConnection(2));
        ASSERT_TRUE(Pump(tester, [&] { return tester.First(NETKIT_FRAME_DATA) != nullptr; }));
        RawENetClient back;
        back.Connect(port, 5);
        ASSERT_TRUE(Pump(tester, [&] { return m_Network->GetConnectionTesterStatus() == 2; }, &back));
        EXPECT_EQ(m_Network->GetConnectionCount(), 0) << "the tester is no player";
    }
    {
        // A tester that never answers: -2 once more than 60 s passed, while still connecting.
        RawENetServer silent(true);
        PointAt(silent);
        LogLines().clear();
        ASSERT_TRUE(m_Network->TestConnection(2));
        // About a tenth of a second of real time, far below the limit, so the status must still be
        // -1 afterwards.
        for (int i = 0; i < 100; ++i)
        {
            m_Network->NetworkUpdate();
            silent.Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(m_Network->GetConnectionTesterStatus(), -1);
        // Adds 61000 ms to the clock in one step, which puts the test past 60 s without waiting. A
        // single update must then notice it.
        ShiftedKitClock::Offset() += 61000;
        m_Network->NetworkUpdate();
        EXPECT_EQ(m_Network->GetConnectionTesterStatus(), -2);
        EXPECT_EQ(CountLines("Timeout during connection test"), 1u);
    }
}
}
}
