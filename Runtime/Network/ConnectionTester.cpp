/*
 * Runs a reachability or NAT type test against an outside tester through a network peer of its
 * own, apart from the network manager's. Start opens that peer and begins connecting; the test
 * itself is launched by StartTest once Update receives the packet that the connection stands.
 * Later packets turn into a status that Update returns. m_Phase above 0 means a test is running,
 * and setting it to 0 stops packet handling while the last status stays readable.
 */
#include "Runtime/Network/ConnectionTester.h"

#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
uint64_t NowSeconds()
{
    return NetKitPeer::GetTime() / 1000;
}
}

ConnectionTester::ConnectionTester(NetworkManager& manager, const SystemAddress& tester)
    : m_Manager(manager), m_Peer(NetKitPeer::Create()), m_TesterAddress(tester)
{
    m_Peer->AttachNatTypeDetectionClient(true);
}

ConnectionTester::~ConnectionTester()
{
    // The detection client is detached while the peer still exists; Destroy ends the peer's life.
    m_Peer->AttachNatTypeDetectionClient(false);
    NetKitPeer::Destroy(m_Peer);
}

int32_t ConnectionTester::StatusOfNATType(int32_t type)
{
    // The index is the NAT type: type 0 gives 2, the same code as kReachedFromOutside, and type 3
    // gives 5. Anything else, such as the -1 that Update passes for a truncated packet, gives
    // kError.
    static const int32_t kStatuses[] = {2, 7, 8, 5, 6};
    return type >= 0 && type < 5 ? kStatuses[type] : kError;
}

bool ConnectionTester::Start(int32_t phase)
{
    m_Phase = phase;
    m_Status = kUndetermined;
    m_StartTime = NowSeconds();
    // A peer still active from an earlier test is reused, not started a second time.
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 0))
    {
        m_Status = kError;
        m_Phase = 0;
        return false;
    }
    const std::string host = m_TesterAddress.ToString(false);
    if (!m_Peer->Connect(host.c_str(), m_TesterAddress.port, std::string(), 12, 500))
    {
        m_Status = kError;
        m_Phase = 0;
        return false;
    }
    return true;
}

void ConnectionTester::StartTest()
{
    if (m_Phase == 1)
    {
        m_Manager.NetworkInfo("Starting NAT connection test.");
        m_Peer->DetectNATType(m_TesterAddress);
        return;
    }
    // The port sent is the one the network manager's peer listens on, not the port of this
    // tester's own peer, because the game's port is what is to be reached. It is 0 while the
    // manager's peer is not running.
    NetKitPeer* managerPeer = m_Manager.GetPeer();
    const int32_t port = managerPeer->IsActive() ? managerPeer->GetInternalAddress().port : 0;
    BitStream request;
    request.WriteUInt8(kConnectionTestRequestMessage);
    request.WriteInt32(port);
    m_Peer->Send(request, kHighPacketPriority, kReliable, 0, m_TesterAddress, false);
    m_Manager.NetworkInfo(FormatString("Connection Tester requesting test on external IP and port %d", port));
}

void ConnectionTester::SetStatus(int32_t status)
{
    m_Status = status;
    m_Phase = 0;
    m_Peer->Shutdown(200, 0, kLowPacketPriority);
}

int32_t ConnectionTester::Update()
{
    // Both times are whole seconds and the comparison is strict, so a test started at second 100
    // still runs at 160 and times out at 161.
    if (m_Phase > 0 && NowSeconds() - m_StartTime > kTimeoutSeconds)
    {
        ReportLogMessageString("Timeout during connection test", 0, "Runtime/Network/NetworkManager", 0, kLogModeLog, 0, 0);
        m_Phase = 0;
        m_Status = kError;
        return kError;
    }
    // Without a running test or an active peer there is nothing to receive, and the last status is
    // repeated.
    if (!m_Peer->IsActive() || m_Phase <= 0)
        return m_Status;
    const std::string from = m_TesterAddress.ToString();
    while (NetKitPacket* packet = m_Peer->Receive(true))
    {
        // Released before it is handled: a handling may shut the peer down.
        const std::vector<uint8_t> data = packet->data;
        m_Peer->DeallocatePacket(packet);
        const uint8_t id = data.empty() ? 0 : data[0];
        switch (id)
        {
        case NETKIT_CONNECTION_ATTEMPT_FAILED:
            m_Manager.NetworkInfo(FormatString("Failed to connect to connection tester at %s", from.c_str()));
            m_Status = kError;
            break;
        case NETKIT_ALREADY_CONNECTED:
            m_Manager.NetworkInfo("Already connected to connection tester, attempting to trigger new test.");
            // An existing connection serves as well as a new one, so the test is launched just as
            // after an accepted request.
            StartTest();
            break;
        case NETKIT_CONNECTION_REQUEST_ACCEPTED:
            StartTest();
            break;
        case NETKIT_NO_FREE_INCOMING_CONNECTIONS:
            m_Manager.NetworkError("The connection tester is not accepting new connections, test finished.");
            m_Status = kError;
            break;
        case NETKIT_DISCONNECTION_NOTIFICATION:
            m_Manager.NetworkInfo("Disconnected from connection tester.");
            m_Status = kError;
            break;
        case NETKIT_CONNECTION_LOST:
            m_Manager.NetworkError("Lost connection to connection tester.");
            m_Status = kError;
            break;
        case NETKIT_CONNECTION_BANNED:
            m_Manager.NetworkInfo("The connection tester has banned this connection.");
            m_Status = kError;
            break;
        case NETKIT_NAT_TYPE_DETECTION_RESULT:
        {
            // The type is the byte after the message id. A packet without it yields -1, which
            // StatusOfNATType turns into kError.
            const int32_t type = data.size() > 1 ? data[1] : -1;
            m_Status = StatusOfNATType(type);
            if (m_Status == kError)
                m_Manager.NetworkError("Connection Tester returned invalid NAT type.");
            // A detection result ends the test whether the type was valid or not; the shutdown
            // also makes the loop stop below.
            m_Phase = 0;
            m_Peer->Shutdown(200, 0, kLowPacketPriority);
            break;
        }
        case kConnectionTestReplyMessage:
            m_Status = kTesterReplied;
            break;
        default:
            m_Manager.NetworkInfo(
                FormatString("Received invalid message type %d from connection tester at %s", id, from.c_str()));
            break;
        }
        // A handled packet may have shut the peer down, and Receive must not be called on it
        // again.
        if (!m_Peer->IsActive())
            break;
    }
    return m_Status;
}
