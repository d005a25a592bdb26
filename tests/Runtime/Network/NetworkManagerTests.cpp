// The network manager on real sockets: as a server against a client written on bare ENet
// (raw_enet_peer.c), and as a client against a server manager in the same process. Every wait
// is bounded.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "NetworkTestSupport.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives the peer the
// environment of the test.
extern char** environ;

namespace networktest
{
namespace
{
// The raw peer's output once it ended, the manager updated meanwhile.
struct PeerRun
{
    // Stays -1 for a peer that ran out of time or was ended by a signal, so a test expecting 0
    // fails in those cases too.
    int exitCode = -1;
    std::string output;
};

class NetworkManagerFixture : public NetworkFixture
{
protected:
    // Spawns the raw peer with its standard output on a pipe, then alternates between updating the
    // managers and reading the pipe until the peer exits. Both have to happen in one loop: the
    // peer waits for answers that the managers give only while they are updated, and a full pipe
    // would block its writes.
    PeerRun RunRawPeer(const std::vector<std::string>& arguments, const std::vector<NetworkManager*>& managers)
    {
        int pipes[2];
        EXPECT_EQ(pipe(pipes), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard output is redirected; what the peer writes to standard error goes where
        // the test's own does.
        posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipes[0]);
        std::vector<std::string> all = {ZENTRO_RAW_ENET_PEER};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of all, so that vector must not change before the
        // spawn. The array has to end with a null pointer.
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        EXPECT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end would otherwise keep the pipe from reaching its end
        // after the peer has exited.
        close(pipes[1]);
        // Without this, a read from an empty pipe would block, and the managers would not be
        // updated while the peer waits for them.
        fcntl(pipes[0], F_SETFL, O_NONBLOCK);
        PeerRun run;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        int status = 0;
        bool exited = false;
        while (!exited && std::chrono::steady_clock::now() < end)
        {
            for (NetworkManager* manager : managers)
                manager->NetworkUpdate();
            char buffer[4096];
            ssize_t got;
            while ((got = read(pipes[0], buffer, sizeof(buffer))) > 0)
                run.output.append(buffer, static_cast<size_t>(got));
            // With WNOHANG the call returns 0 while the peer still runs, and its process ID once
            // it has ended and been reaped.
            exited = waitpid(child, &status, WNOHANG) == child;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!exited)
        {
            // The kill makes the blocking wait short, and the wait reaps the process. As exited
            // stays false, the exit code is reported as -1.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        // The peer may have written between the last read in the loop and its exit, so the pipe is
        // drained once more before it is closed.
        char buffer[4096];
        ssize_t got;
        while ((got = read(pipes[0], buffer, sizeof(buffer))) > 0)
            run.output.append(buffer, static_cast<size_t>(got));
        close(pipes[0]);
        run.exitCode = exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // What arrived after the peer left (its disconnection).
        for (int i = 0; i < 50; ++i)
        {
            for (NetworkManager* manager : managers)
                manager->NetworkUpdate();
            // Fifty rounds of at least 2 ms keep the managers updated for 100 ms or more, so that
            // tests can count on the player's departure having been handled.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return run;
    }

    // Port 0 lets the system pick a free port, so the real one has to be read back from the peer
    // once the server has started.
    uint16_t StartServer(NetworkManager& manager)
    {
        EXPECT_TRUE(manager.InitializeServer(8, 0, "127.0.0.1"));
        return manager.GetPeer()->GetInternalAddress().port;
    }

    // Returns the rest of the first line that starts with prefix: "129 8100" with the prefix "129
    // " gives "8100". No match gives an empty string, the same as a line that holds the prefix
    // alone.
    static std::string Line(const std::string& output, const std::string& prefix)
    {
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind(prefix, 0) == 0)
                return line.substr(prefix.size());
        return std::string();
    }

    // Updates the managers until done() or 5 s.
    static bool UpdateUntil(const std::vector<NetworkManager*>& managers, const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end)
        {
            for (NetworkManager* manager : managers)
                manager->NetworkUpdate();
            // Checked after the updates, so what they just delivered counts in the same round.
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(NetworkManagerFixture, ABareENetClientGetsItsInitialisationAndBatches)
{
    struct Case
    {
        uint32_t minimum;
        // Hex 81 is 129. Each field after it takes four bytes with the high byte first, so
        // 00000032 is the batch size 50.
        const char* expected; // the 129 payload in hex
    };
    // version 1, server 0, player 1, batch size 50, the batch count and numbers (the server holds 0 and 1, or 0 to 2).
    const Case cases[] = {
        {100, "8100000001000000000000000100000032000000020000000200000003"},
        {101, "810000000100000000000000010000003200000003000000030000000400000005"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.minimum);
        // Both cases share the recorded messages and log lines; without clearing them, the second
        // case would count those of the first.
        Heard().clear();
        LogLines().clear();
        m_Network->SetMinimumAllocatableViewIDs(c.minimum);
        m_Network->SetDebugLevel(1);
        const uint16_t port = StartServer(*m_Network);
        const PeerRun run = RunRawPeer({std::to_string(port), "handshake", "0"}, {m_Network});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Line(run.output, "129 "), c.expected);
        // The second 131 and the peer's own 129 were refused and changed nothing.
        EXPECT_EQ(CountLines("Ignored a second client initialisation request"), 1u);
        EXPECT_EQ(CountLines("Ignored a client initialisation from"), 1u);
        EXPECT_EQ(CountLines("Sent initalization to player 1"), 1u);
        EXPECT_EQ(Heard(), (Strings{"OnPlayerConnected 1", "OnPlayerDisconnected 1"}));
        EXPECT_TRUE(m_Network->IsServer());
        EXPECT_EQ(m_Network->GetConnectionCount(), 0);
        const std::vector<int32_t> owners = m_Network->GetViewIDAllocator().GetBatchOwners();
        // A minimum of 100 needs two batches of 50 and 101 needs three. Server and player hold
        // that many each, giving 4 or 6 entries, and the list keeps them after the player has
        // left.
        EXPECT_EQ(owners.size(), 2u * m_Network->GetViewIDAllocator().BatchesForMinimum());
        m_Network->Disconnect(0, true);
    }
}

TEST_F(NetworkManagerFixture, BatchRequestsPastTheCapAreRefused)
{
    m_Network->SetMaxBatchesPerPlayer(4);
    m_Network->SetDebugLevel(2);
    const uint16_t port = StartServer(*m_Network);
    const PeerRun run = RunRawPeer({std::to_string(port), "handshake", "4"}, {m_Network});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The player holds 2 from the handshake: two more are granted (4 and 5), two refused.
    EXPECT_NE(run.output.find("batch 4\nbatch 5\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("batch 6"), std::string::npos);
    EXPECT_EQ(CountLines("Refused a view ID batch to player 1"), 2u);
    EXPECT_EQ(CountLines("Sent batch 4 of size 50 to 1"), 1u);
    // With 50 IDs to a batch, 149 is the last of batch 2 from the handshake and 299 the last of
    // batch 5, the final one granted. 300 would begin batch 6, which was refused, so it has no
    // owner.
    EXPECT_EQ(m_Network->FindOwner(NetworkViewID::Allocated(149)), 1);
    EXPECT_EQ(m_Network->FindOwner(NetworkViewID::Allocated(299)), 1);
    EXPECT_EQ(m_Network->FindOwner(NetworkViewID::Allocated(300)), -1);
}

TEST_F(NetworkManagerFixture, HostilePacketsAreLoggedAndTheServerKeepsServing)
{
    const uint16_t port = StartServer(*m_Network);
    const PeerRun run = RunRawPeer({std::to_string(port), "hostile"}, {m_Network});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // 26 hex digits are 13 bytes: the message number, version 1, server 0 and player 1. The
    // batches behind them are not compared here.
    EXPECT_EQ(Line(run.output, "129 ").substr(0, 26), "81000000010000000000000001");
    EXPECT_EQ(CountLines("Ignored a client initialisation from"), 2u);
    EXPECT_EQ(CountLines("Ignored a client initialisation request from"), 1u);
    EXPECT_EQ(CountLines("too short for its view ID"), 2u); // a bare 127 and a timestamped 128
    EXPECT_EQ(CountLines("Unhandled message 27 from"), 1u);
    EXPECT_EQ(CountLines("Unhandled message 250 from"), 2u);
    EXPECT_EQ(CountLines("Ignored a malformed remove-RPCs message"), 1u);
    EXPECT_EQ(CountLines("Failed receiving RPC batch index"), 1u);
    EXPECT_EQ(CountLines("Network.Destroy from"), 1u);
    EXPECT_EQ(CountLines("'NotRegistered'"), 1u);
    // One arrival and one departure: none of the malformed messages created a second player or
    // dropped the first one early.
    EXPECT_EQ(Heard(), (Strings{"OnPlayerConnected 1", "OnPlayerDisconnected 1"}));
}

TEST_F(NetworkManagerFixture, AClientManagerConnectsAndHearsTheServerLeave)
{
    // A second manager next to the fixture's own. The test owns it and destroys it at the end.
    auto* server = static_cast<NetworkManager*>(
        Object::Produce(NetworkManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    server->SetIncomingPassword("open sesame");
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    const uint16_t port = server->GetPeer()->GetInternalAddress().port;

    // A wrong password first: OnFailedToConnect 23, the role unchanged.
    ASSERT_TRUE(m_Network->Connect("127.0.0.1", port, "guess"));
    // Connect only starts the attempt; the result arrives in later updates. The server has to be
    // updated in the same loop, or the client would wait for an answer that is never sent.
    ASSERT_TRUE(UpdateUntil({server, m_Network}, [] { return !Heard().empty(); }));
    EXPECT_EQ(Heard(), Strings{"OnFailedToConnect 23"});
    EXPECT_EQ(m_Network->GetPeerType(), NetworkManager::kDisconnected);
    m_Network->Disconnect(0, true);
    Heard().clear();

    ASSERT_TRUE(m_Network->Connect("127.0.0.1", port, "open sesame"));
    ASSERT_TRUE(UpdateUntil({server, m_Network}, [&] { return m_Network->IsClient(); }));
    EXPECT_EQ(m_Network->GetPlayerID(), 1);
    ASSERT_EQ(m_Network->GetConnectionCount(), 1);
    // The only entry in a client's player list is the server, which has the number 0.
    EXPECT_EQ(m_Network->GetPlayers()[0].playerID, 0);
    EXPECT_EQ(m_Network->GetPlayers()[0].address.port, port);
    EXPECT_EQ(server->GetConnectionCount(), 1);
    // Both managers send to every game object of this process: the server's message, then the client's.
    EXPECT_EQ(Heard(), (Strings{"OnPlayerConnected 1", "OnConnectedToServer"}));
    // The client can tell owners apart as well: 100 is the first ID of its own batch 2, and 99 is
    // the last of the server's batch 1.
    EXPECT_EQ(m_Network->FindOwner(NetworkViewID::Allocated(100)), 1);
    EXPECT_EQ(m_Network->FindOwner(NetworkViewID::Allocated(99)), 0);

    // Asking for one more batch: the server hands out batch 4.
    m_Network->RequestViewIDBatch();
    // Two batches came with the handshake, so the third entry is the one just requested. Batches 0
    // to 3 are taken, which makes it number 4.
    ASSERT_TRUE(UpdateUntil({server, m_Network},
                            [&] { return m_Network->GetViewIDAllocator().GetReceivedBatches().size() == 3; }));
    EXPECT_EQ(m_Network->GetViewIDAllocator().GetReceivedBatches().back(), 4u);

    Heard().clear();
    server->Disconnect(100, true);
    // Only the client is updated from here on, because the server has already shut its side down.
    ASSERT_TRUE(UpdateUntil({m_Network}, [&] { return !m_Network->IsClient(); }));
    // The line appears twice because each manager reports the end: the server for its own
    // Disconnect, the client for losing the server.
    EXPECT_EQ(Heard(), (Strings{"OnDisconnectedFromServer 19", "OnDisconnectedFromServer 19"}));
    EXPECT_EQ(CountLines("The server has disconnected from the client."), 1u);
    EXPECT_EQ(m_Network->GetConnectionCount(), 0);
    // Disconnecting while disconnected sends nothing.
    Heard().clear();
    m_Network->Disconnect(0, true);
    EXPECT_TRUE(Heard().empty());
    Object::DestroyObject(server);
}

// A server that drops the client after the kit's connect, with the client's initialisation request
// unanswered: the attempt fails with OnFailedToConnect and the client connects again afterwards.
TEST_F(NetworkManagerFixture, AHandshakeDroppedBeforeTheServersAnswerFailsTheAttempt)
{
    // A bare kit peer without a manager behind it: it accepts the connection, but nothing on its
    // side would answer the initialisation request.
    NetKitPeer* dropper = NetKitPeer::Create();
    ASSERT_TRUE(dropper->Startup(4, 0, "127.0.0.1"));
    ASSERT_TRUE(m_Network->Connect("127.0.0.1", dropper->GetInternalAddress().port, ""));
    bool dropped = false;
    // The callback also drives the dropper, since UpdateUntil updates managers only. It runs after
    // each update of the client, so the client sees the drop one round later at the earliest.
    ASSERT_TRUE(UpdateUntil({m_Network}, [&] {
        while (NetKitPacket* packet = dropper->Receive())
        {
            // The client's first message past the kit's own: its initialisation request.
            if (!dropped && !packet->data.empty() && packet->data[0] != NETKIT_NEW_INCOMING_CONNECTION)
            {
                dropper->CloseConnection(packet->systemAddress, true);
                dropped = true;
            }
            // Each packet taken from Receive has to be handed back to the peer it came from,
            // including the ones that are ignored.
            dropper->DeallocatePacket(packet);
        }
        dropper->Flush();
        return !Heard().empty();
    }));
    // Makes sure that the failure came from the drop above and not from some earlier error in
    // connecting.
    EXPECT_TRUE(dropped);
    EXPECT_EQ(Heard(), Strings{"OnFailedToConnect 15"});
    EXPECT_EQ(CountLines("was lost before it accepted this client"), 1u);
    EXPECT_EQ(m_Network->GetPeerType(), NetworkManager::kDisconnected);
    dropper->Shutdown(0);
    NetKitPeer::Destroy(dropper);

    // Ready to connect again, without a Disconnect in between.
    Heard().clear();
    auto* server = static_cast<NetworkManager*>(
        Object::Produce(NetworkManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    const uint16_t port = StartServer(*server);
    ASSERT_TRUE(m_Network->Connect("127.0.0.1", port, ""));
    ASSERT_TRUE(UpdateUntil({server, m_Network}, [&] { return m_Network->IsClient(); }));
    // The client leaves first, while the server is still running; the server is then stopped
    // before it is destroyed.
    m_Network->Disconnect(0, true);
    server->Disconnect(0, true);
    Object::DestroyObject(server);
}

TEST_F(NetworkManagerFixture, TheQuitHookDisconnectsOnlyWhenQuitting)
{
    StartServer(*m_Network);
    // A value other than 100, so that the check for 100 after quitting shows that the hook put the
    // minimum back.
    m_Network->SetMinimumAllocatableViewIDs(300);
    m_Network->NetworkOnApplicationQuit();
    // The hook reads the quit request from the input manager, so the same call does nothing here
    // and disconnects once the request is set below.
    EXPECT_TRUE(m_Network->IsServer()) << "not quitting: nothing happens";
    m_Input->SetQuitRequested(true);
    m_Network->NetworkOnApplicationQuit();
    EXPECT_EQ(m_Network->GetPeerType(), NetworkManager::kDisconnected);
    EXPECT_FALSE(m_Network->GetPeer()->IsActive());
    EXPECT_EQ(m_Network->GetViewIDAllocator().GetMinimumAvailable(), 100u);
    EXPECT_EQ(m_Network->GetProxyAddress().port, 10746);
    EXPECT_EQ(m_Network->GetFacilitatorAddress().port, 50005);
    EXPECT_EQ(m_Network->GetConnectionTesterAddress().port, 10737);
    EXPECT_EQ(Heard(), Strings{"OnDisconnectedFromServer 19"});
    // Takes the request back so that the fixture's teardown does not run as if the application
    // were quitting.
    m_Input->SetQuitRequested(false);
}

// Hands packets straight to ProcessPacket, so neither a server nor a socket is needed. The unknown
// message 250 is logged at level 0 and silent at -1, while the line about a tampered packet
// appears at both.
TEST_F(NetworkManagerFixture, TheDebugLevelSilencesErrorsButNotUnconditionalLines)
{
    const uint8_t unknown[] = {250};
    const uint8_t tampered[] = {NETKIT_MODIFIED_PACKET};
    NetKitPacket packet;
    packet.systemAddress = SystemAddress::FromText("127.0.0.1", 4000);
    for (const int32_t level : {0, -1})
    {
        // Cleared for each level, otherwise the tampered-packet line would be counted twice in the
        // second round.
        LogLines().clear();
        m_Network->SetDebugLevel(level);
        packet.data.assign(unknown, unknown + 1);
        m_Network->ProcessPacket(packet);
        packet.data.assign(tampered, tampered + 1);
        m_Network->ProcessPacket(packet);
        EXPECT_EQ(CountLines("Unhandled message 250 from 127.0.0.1:4000"), level >= 0 ? 1u : 0u);
        EXPECT_EQ(CountLines("A packet has been tampered with in transit."), 1u);
    }
}
}
}

namespace networktest
{
namespace
{
// The serialized fields: their type tree and a round trip of the asset-to-prefab map, kept in GUID order.
class NetworkManagerFields : public NetworkFixture
{
protected:
    // Prints the tree depth first, one "type name" line per node with two spaces for each level. A
    // field directly under the root therefore reads "  int m_DebugLevel".
    static std::string Shape(const TypeTree& node, int depth = 0)
    {
        std::string text = std::string(depth * 2, ' ') + node.m_Type + " " + node.m_Name + "\n";
        for (const TypeTree& child : node.m_Children)
            text += Shape(child, depth + 1);
        return text;
    }
};

TEST_F(NetworkManagerFields, TypeTreeAndRoundTrip)
{
    TypeTree tree;
    BuildObjectTypeTree(*m_Network, tree, 0);
    const std::string shape = Shape(tree);
    // Looks for a fragment, not the whole text, so fields before or after these may change without
    // failing the test. The order and nesting inside the fragment must match exactly.
    EXPECT_NE(shape.find("  int m_DebugLevel\n  float m_Sendrate\n  map m_AssetToPrefab\n    Array Array\n      SInt32 size\n"
                         "      pair data\n        GUID first\n          UInt32 data[0]\n"),
              std::string::npos)
        << shape;
    EXPECT_NE(shape.find("        PPtr<GameObject> second\n          SInt32 m_FileID\n"), std::string::npos) << shape;
    const TypeTree* map = FindTypeTreeNodeByPath(tree, "m_AssetToPrefab");
    ASSERT_NE(map, nullptr);
    // Only the lowest bit of the flags is compared; the others may have any value.
    EXPECT_EQ(map->m_MetaFlag & 1, 1);

    dynamic_array<uint8_t> buffer;
    auto* source = static_cast<NetworkManager*>(Object::Produce(NetworkManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    // The values are set on a separate manager, so finding them in m_Network afterwards shows that
    // they travelled through the buffer.
    source->SetDebugLevel(2);
    source->SetSendRate(30.0f);
    WriteObjectToBuffer(*source, buffer, 0);
    ReadObjectFromBuffer(*m_Network, buffer, 0);
    EXPECT_EQ(m_Network->GetDebugLevel(), 2);
    EXPECT_EQ(m_Network->GetSendRate(), 30.0f);
    // The source's map was never filled, so this covers the round trip of an empty map only.
    EXPECT_TRUE(m_Network->GetAssetToPrefab().empty());
    Object::DestroyObject(source);

    GUIDLess less;
    GUID a, b;
    a.data[0] = 1;
    b.data[0] = 1;
    b.data[3] = 2;
    // Word 0 is equal in both, so the later word 3 decides and a comes first. The reversed call
    // must be false, as a map needs a strict order.
    EXPECT_TRUE(less(a, b));
    EXPECT_FALSE(less(b, a));
    b.data[0] = 0;
    // With word 0 now 0 against 1, b comes first although its word 3 is still 2: earlier words
    // outweigh later ones.
    EXPECT_TRUE(less(b, a));
}
}
}
