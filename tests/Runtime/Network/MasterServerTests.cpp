// The master-server interface (slot 16) against a stub master server on bare ENet (RawENetServer)
// that keeps a host table from the database frames of NetKitFraming.h: registration and its
// refusals, the identifier, removal, host-list replies well and badly formed, the text message and
// redirects.

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "NetworkTestSupport.h"
#include "RawENetClient.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkMessages.h"

namespace networktest
{
namespace
{
// The stub's own encoder of the table layout in NetKitFraming.h.
struct StubCell
{
    // An absent cell is sent as a single 0 byte with no value. For a present one the column's kind
    // decides whether number or bytes is sent; the other member is ignored.
    bool present = true;
    double number = 0;
    std::string bytes;
};

// High byte first, like the other integers of these frames: 25000 becomes 0x61, 0xA8.
void Put16(Bytes& out, size_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void Put32(Bytes& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<uint8_t>(v >> s));
}

// Thirteen columns: four of the master server's own, the host's eight, and its GUID text.
const uint8_t kKinds[13] = {NETKIT_CELL_NUMBER, NETKIT_CELL_NUMBER, NETKIT_CELL_NUMBER, NETKIT_CELL_NUMBER,
                            NETKIT_CELL_NUMBER, NETKIT_CELL_TEXT,   NETKIT_CELL_NUMBER, NETKIT_CELL_NUMBER,
                            NETKIT_CELL_NUMBER, NETKIT_CELL_BYTES,  NETKIT_CELL_NUMBER, NETKIT_CELL_TEXT,
                            NETKIT_CELL_TEXT};

// Builds a query reply: the column count, each column's name and kind, the row count, then the
// rows. The names are just c0 to c12, so the host lists expected below can only come from reading
// columns by position.
Bytes HostTable(const std::vector<std::vector<StubCell>>& rows)
{
    Bytes out = {NETKIT_FRAME_DATABASE_REPLY, NETKIT_DATABASE_QUERY_REPLY};
    Put16(out, 13);
    for (int c = 0; c < 13; ++c)
    {
        const std::string name = "c" + std::to_string(c);
        Put16(out, name.size());
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(kKinds[c]);
    }
    Put16(out, 1);
    Put32(out, static_cast<uint32_t>(rows.size()));
    uint32_t id = 1;
    for (const std::vector<StubCell>& row : rows)
    {
        Put32(out, id++);
        for (int c = 0; c < 13; ++c)
        {
            // Not bounds-checked, so each row must hold 13 cells, as those from HostRow do.
            const StubCell& cell = row[c];
            out.push_back(cell.present ? 1 : 0);
            if (!cell.present)
                continue;
            if (kKinds[c] == NETKIT_CELL_NUMBER)
            {
                // The double's bit pattern is copied unchanged and sent high byte first, which
                // lets NaN and infinity through as they are. 1.0 goes out as 0x3F, 0xF0 and six
                // zero bytes.
                uint64_t bits;
                memcpy(&bits, &cell.number, 8);
                for (int s = 56; s >= 0; s -= 8)
                    out.push_back(static_cast<uint8_t>(bits >> s));
            }
            else
            {
                Put32(out, static_cast<uint32_t>(cell.bytes.size()));
                out.insert(out.end(), cell.bytes.begin(), cell.bytes.end());
            }
        }
    }
    return out;
}

// Cells 0 to 3 belong to the master server and keep their defaults. Cells 4 to 11 follow the order
// in which a registration sends its columns, from the NAT flag to the comment, and cell 12 is the
// GUID. Tests overwrite single cells by these indices.
std::vector<StubCell> HostRow(const std::string& name, const std::string& ips, int port = 25000)
{
    std::vector<StubCell> row(13);
    row[4].number = 0;
    row[5].bytes = name;
    row[6].number = 2;
    row[7].number = 9;
    row[8].number = 1;
    row[9].bytes = ips;
    row[10].number = port;
    row[11].bytes = "a comment";
    row[12].bytes = "guid-" + name;
    return row;
}

// One address as it stands in the address cell: 16 bytes, padded with zeros. Dotted IPv4 text has
// at most 15 characters, so it fits with a zero after it. Several addresses are entries placed one
// after another, so two of them make 32 bytes.
std::string Entry(const char* ip)
{
    std::string entry(16, '\0');
    memcpy(entry.data(), ip, strlen(ip));
    return entry;
}

// A text of the database frames: u16 length and bytes, from `at`.
std::string TextAt(const Bytes& bytes, size_t& at)
{
    const size_t length = (bytes[at] << 8) | bytes[at + 1];
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
    // Leaves the position on the byte after the text, so calls can be chained. "Type" read at 5
    // moves it by 2 + 4 to 11.
    at += 2 + length;
    return text;
}

// Puts a master-server interface in its manager slot and points it at a stub that lives as long as
// the fixture. The network manager and the interface are separate objects with their own updates,
// and the stub answers only when a test tells it to.
class MasterServer : public NetworkFixture
{
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        ShiftedKitClock::Install();
        m_Network->SetDebugLevel(2);
        m_Master = PutManager<MasterServerInterface>(kMasterServerInterfaceSlot);
        m_Master->SetMasterServerAddress(SystemAddress::FromText("127.0.0.1", m_Stub.Port()));
    }
    void TearDown() override
    {
        // Comes first because disconnecting the manager also withdraws a registered host, which
        // needs the interface and its slot.
        m_Network->Disconnect(0, true);
        // The slot is emptied before the object is destroyed, so it never holds a dangling
        // pointer.
        SetManagerSlot(kMasterServerInterfaceSlot, nullptr);
        Object::DestroyObject(m_Master);
        ShiftedKitClock::Remove();
        NetworkFixture::TearDown();
    }

    bool Pump(const std::function<bool()>& done)
    {
        return ServiceUntil(
            [&] {
                m_Network->NetworkUpdate();
                m_Master->NetworkUpdate();
                m_Stub.Service();
            },
            done);
    }
    // For checks that something did not happen, where there is no condition to wait for. Thirty
    // rounds of about 1 ms give a stray message time to arrive.
    void Settle()
    {
        for (int i = 0; i < 30; ++i)
        {
            m_Network->NetworkUpdate();
            m_Master->NetworkUpdate();
            m_Stub.Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Picks the database requests whose first byte is the given operation, oldest first. The
    // stub's record is not cleared, so later calls return the earlier requests too; a test waiting
    // for a new one has to compare counts.
    std::vector<RawENetServer::Received> Requests(uint8_t operation)
    {
        std::vector<RawENetServer::Received> found;
        for (const RawENetServer::Received& received : m_Stub.GetReceived())
            if (received.frame == NETKIT_FRAME_DATABASE_REQUEST && !received.bytes.empty() && received.bytes[0] == operation)
                found.push_back(received);
        return found;
    }

    RawENetServer m_Stub;
    MasterServerInterface* m_Master = nullptr;
};

TEST_F(MasterServer, RegistrationIdentifierAndRemoval)
{
    // Refusals before anything is sent.
    m_Master->RegisterHost("", "Game", "");
    m_Master->RegisterHost("Type", "", "");
    m_Master->RegisterHost("Type", "Game", "");
    // One event per call, in order: empty type, empty name, and no running server. The third call
    // has both texts, so it gets as far as the server check and is the one that logs the line
    // below.
    EXPECT_EQ(Heard(), (Strings{"OnMasterServerEvent 0", "OnMasterServerEvent 1", "OnMasterServerEvent 2"}));
    EXPECT_EQ(CountLines("It's not possible to register a host until it is running."), 1u);

    Heard().clear();
    ASSERT_TRUE(m_Network->InitializeServer(6, 0, "127.0.0.1"));
    m_Master->RegisterHost("Type", "Game", "hello");
    ASSERT_TRUE(Pump([&] { return !Requests(NETKIT_DATABASE_UPDATE_ROW).empty(); }));
    // A second registration within 2 s is ignored without a line.
    LogLines().clear();
    // Uses another game name and no comment, so it is not a mere repeat. Being sent would show as
    // a second row request after Settle.
    m_Master->RegisterHost("Type", "Other", "");
    Settle();
    ASSERT_EQ(Requests(NETKIT_DATABASE_UPDATE_ROW).size(), 1u);
    EXPECT_TRUE(LogLines().empty());

    // The row: protocol 2 0 0, the table, no password, mode 1, no row ID, eight cells.
    const Bytes request = Requests(NETKIT_DATABASE_UPDATE_ROW)[0].bytes;
    // Byte 0 is the operation that Requests matched, so the protocol bytes start at 1 and the
    // first text at 5.
    EXPECT_EQ(Bytes(request.begin() + 1, request.begin() + 5), (Bytes{3, 2, 0, 0}));
    size_t at = 5;
    EXPECT_EQ(TextAt(request, at), "Type");
    // An empty text is only its two length bytes, so the position goes from 11 to 13, where the
    // mode byte stands. The column count then starts at 15 and the first column at 17.
    EXPECT_EQ(TextAt(request, at), "");
    EXPECT_EQ(request[at], 1);
    EXPECT_EQ(request[at + 1], 0);
    at += 2;
    EXPECT_EQ((request[at] << 8) | request[at + 1], 8);
    at += 2;
    std::vector<std::string> columns;
    for (int i = 0; i < 8; ++i)
    {
        columns.push_back(TextAt(request, at));
        const uint8_t kind = request[at++];
        // Steps over the value without decoding it: 8 bytes for a number, otherwise a four-byte
        // length and that many bytes. The comment "hello" takes 4 + 5 = 9. Unlike a reply's cells,
        // these have no presence byte.
        at += kind == NETKIT_CELL_NUMBER ? 8 : 4 + ((request[at] << 24) | (request[at + 1] << 16) | (request[at + 2] << 8) | request[at + 3]);
    }
    EXPECT_EQ(columns, (std::vector<std::string>{"NAT", "Game name", "Connected players", "Player limit",
                                                 "Password protected", "IP address", "Port", "Comment"}));
    // The walk must end exactly at the last byte, so nothing follows the eighth column and no
    // length was misread.
    EXPECT_EQ(at, request.size());

    // The identifier, then the removal with it when the manager disconnects.
    m_Stub.SendData(m_Stub.Peers()[0], {kMasterServerIdentifierMessage, 0, 0, 0, 5});
    // The identifier is sent high byte first, so 0, 0, 0, 5 reads as 5.
    ASSERT_TRUE(Pump([&] { return m_Master->GetRowIdentifier() == 5; }));
    EXPECT_EQ(Heard(), Strings{"OnMasterServerEvent 3"});
    m_Network->Disconnect(100, true);
    ASSERT_TRUE(Pump([&] { return !Requests(NETKIT_DATABASE_REMOVE_ROW).empty(); }));
    const Bytes removal = Requests(NETKIT_DATABASE_REMOVE_ROW)[0].bytes;
    // The removal ends with the row identifier, in the same four bytes the stub had assigned.
    EXPECT_EQ(Bytes(removal.end() - 4, removal.end()), (Bytes{0, 0, 0, 5}));
    EXPECT_FALSE(m_Master->IsRegistered());
}

TEST_F(MasterServer, HostListsWellAndBadlyFormed)
{
    m_Master->QueryHostList("Type");
    ASSERT_TRUE(Pump([&] { return !Requests(NETKIT_DATABASE_QUERY).empty(); }));
    // One query is enough for the whole test: every reply below is pushed over the connection it
    // opened.
    ENetPeer* querier = Requests(NETKIT_DATABASE_QUERY)[0].from;

    struct Case
    {
        const char* what;
        Bytes reply;
        size_t events;
        // The addresses expected for each host. An empty outer list means no host, while one empty
        // inner list means a host that is listed without an address.
        std::vector<std::vector<std::string>> ips;
    };
    std::vector<StubCell> noPort = HostRow("C", Entry("10.0.0.3"), 0);
    // Number cells are doubles on the wire: a port that is not a number is no port, and counts
    // that are not whole ints read as 0.
    std::vector<StubCell> nanPort = HostRow("D", Entry("10.0.0.4"));
    nanPort[10].number = std::nan("");
    std::vector<StubCell> wildCounts = HostRow("E", Entry("10.0.0.5"));
    // The three counts are not a number, infinite and far beyond an int. Unlike a bad port they do
    // not cost the host its place: it is listed with zeros.
    wildCounts[4].number = std::nan("");
    wildCounts[6].number = INFINITY;
    wildCounts[7].number = 1e300;
    const Case cases[] = {
        {"three hosts", HostTable({HostRow("A", Entry("10.0.0.1")), HostRow("B", Entry("10.0.0.2") + Entry("10.0.0.9")),
                                   HostRow("C", Entry("10.0.0.3"))}),
         3, {{"10.0.0.1"}, {"10.0.0.2", "10.0.0.9"}, {"10.0.0.3"}}},
        {"an address cell of 40 bytes", HostTable({HostRow("A", std::string(40, '1'))}), 1, {{}}},
        {"48 bytes whose second entry starts with 0", HostTable({HostRow("A", Entry("10.0.0.1") + std::string(16, '\0') + Entry("10.0.0.5"))}),
         1, {{"10.0.0.1"}}},
        {"a row without its port", HostTable({noPort}), 0, {}},
        {"a port that is not a number", HostTable({nanPort}), 0, {}},
        {"counts out of int range", HostTable({wildCounts}), 1, {{"10.0.0.5"}}},
        {"no hosts", HostTable({}), 0, {}},
        {"a reply that cannot be decoded", {NETKIT_FRAME_DATABASE_REPLY, NETKIT_DATABASE_QUERY_REPLY, 0xFF, 0xFF, 1}, 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Heard().clear();
        LogLines().clear();
        m_Stub.Send(querier, c.reply);
        Pump([&] { return CountLines("Incoming host list query response") == 1; });
        // The log line can appear while events are still to come, so a few more rounds run before
        // they are counted.
        Settle();
        // Parentheses pick the constructor that repeats the text: three events give three equal
        // strings, and 0 gives an empty list.
        EXPECT_EQ(Heard(), Strings(c.events, "OnMasterServerEvent 4"));
        // Each reply replaces the list. The reply without hosts follows one that left a host, so
        // that host has to be gone. A wrong size ends the test here, before the loop indexes the
        // list.
        ASSERT_EQ(m_Master->GetHostList().size(), c.ips.size());
        for (size_t i = 0; i < c.ips.size(); ++i)
        {
            EXPECT_EQ(m_Master->GetHostList()[i].ip, c.ips[i]);
            EXPECT_EQ(m_Master->GetHostList()[i].gameType, "Type");
            EXPECT_EQ(m_Master->GetHostList()[i].port, 25000);
            // Only the case with the wild counts expects this address alone.
            if (c.ips[i] == std::vector<std::string>{"10.0.0.5"})
            {
                EXPECT_EQ(m_Master->GetHostList()[i].connectedPlayers + m_Master->GetHostList()[i].playerLimit +
                              m_Master->GetHostList()[i].useNAT,
                          0);
            }
        }
    }
    EXPECT_EQ(CountLines("Malformed data inside IP information packet. Size was 40"), 0u) << "logged in its own case";

    // The table's errors, the text message bounded by its bytes, and an unknown message.
    LogLines().clear();
    m_Stub.Send(querier, {NETKIT_FRAME_DATABASE_REPLY, NETKIT_DATABASE_UNKNOWN_TABLE});
    m_Stub.SendData(querier, {kMasterServerTextMessage, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'});
    // Announces 0x7FFFFFFF bytes but carries one. The length must be checked against what arrived,
    // and the log names the announced 2147483647.
    m_Stub.SendData(querier, {kMasterServerTextMessage, 0x7F, 0xFF, 0xFF, 0xFF, 'x'});
    m_Stub.SendData(querier, {251});
    // Type 251 was sent last, so its line is the one waited for before the other three are
    // counted.
    ASSERT_TRUE(Pump([] { return CountLines("Unknown message from master server") == 1; }));
    // The misspelling is part of the logged text, so it has to stay as it is for the count to
    // match.
    EXPECT_EQ(CountLines("Unkown game type"), 1u);
    EXPECT_EQ(CountLines("Message from master server: hello"), 1u);
    EXPECT_EQ(CountLines("announcing 2147483647 bytes"), 1u);
}

// A test of its own because the loop over the host lists clears the log before every case.
TEST_F(MasterServer, AnAddressCellOf40BytesIsReportedWithItsLength)
{
    m_Master->QueryHostList("Type");
    ASSERT_TRUE(Pump([&] { return !Requests(NETKIT_DATABASE_QUERY).empty(); }));
    m_Stub.Send(Requests(NETKIT_DATABASE_QUERY)[0].from, HostTable({HostRow("A", std::string(40, '1'))}));
    ASSERT_TRUE(Pump([] { return CountLines("Malformed data inside IP information packet. Size was 40") == 1; }));
}

TEST_F(MasterServer, ARedirectMovesQueriesToTheNewMasterServer)
{
    RawENetServer next;
    m_Master->QueryHostList("Type");
    ASSERT_TRUE(Pump([&] { return !Requests(NETKIT_DATABASE_QUERY).empty(); }));
    Bytes redirect = {kMasterServerRedirectMessage};
    // The message holds two addresses: the new master server first, then the facilitator.
    for (uint16_t port : {next.Port(), uint16_t(50100)})
    {
        // The address bytes are sent inverted, so 127, 0, 0, 1 becomes 128, 255, 255, 254. The
        // port after them is not inverted: 50100 is 0xC3, 0xB4.
        for (uint8_t b : {127, 0, 0, 1})
            redirect.push_back(static_cast<uint8_t>(~b));
        redirect.push_back(static_cast<uint8_t>(port >> 8));
        redirect.push_back(static_cast<uint8_t>(port));
    }
    m_Stub.SendData(Requests(NETKIT_DATABASE_QUERY)[0].from, redirect);
    // Pump does not service the second stub, so this loop is written out. QueryHostList is not
    // called again: the interface itself must repeat the query at the new address.
    EXPECT_TRUE(ServiceUntil(
        [&] {
            m_Master->NetworkUpdate();
            m_Stub.Service();
            next.Service();
        },
        [&] { return next.First(NETKIT_FRAME_DATABASE_REQUEST) != nullptr; }));
    EXPECT_EQ(m_Master->GetMasterServerAddress(), SystemAddress::FromText("127.0.0.1", next.Port()));
    EXPECT_EQ(m_Network->GetFacilitatorAddress(), SystemAddress::FromText("127.0.0.1", 50100));
}

// A query peer whose slots are all taken is refused the connect to another master server. With its
// one connection and a system still being let in (a bare ENet peer that never finishes its
// handshake) it has too many connected peers; with two connections, more than it was opened for,
// the refusal is an internal error and the scripts hear -3.
TEST_F(MasterServer, ARefusedQueryConnectNamesWhyItWasRefused)
{
    struct Case
    {
        const char* what;
        bool secondConnection;
        const char* line;
        Strings heard;
    };
    const Case cases[] = {
        {"a system half let in", false, "Internal error while connecting to master server. Too many connected peers.", {}},
        {"a second connection", true, "Internal error while attempting to connect to master server.",
         {"OnFailedToConnectToMasterServer -3"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Ends the previous case's queries, so that its connections do not count in this one.
        m_Master->StopQueries();
        m_Master->SetMasterServerAddress(SystemAddress::FromText("127.0.0.1", m_Stub.Port()));
        // Requests from the previous case are still recorded, so the wait below is for the count
        // to grow.
        const size_t queried = Requests(NETKIT_DATABASE_QUERY).size();
        m_Master->QueryHostList("Type");
        ASSERT_TRUE(Pump([&] { return Requests(NETKIT_DATABASE_QUERY).size() > queried; }));
        NetKitPeer* peer = m_Master->GetQueryPeer();
        ASSERT_EQ(peer->GetMaximumNumberOfPeers(), 1);

        // Both live outside the branches so that they still occupy the query peer when the refused
        // connect is tried further down.
        RawENetClient halfway;
        RawENetServer second;
        if (c.secondConnection)
        {
            m_Master->SetMasterServerAddress(SystemAddress::FromText("127.0.0.1", second.Port()));
            m_Master->QueryHostList("Type");
            ASSERT_TRUE(ServiceUntil(
                [&] {
                    m_Master->NetworkUpdate();
                    second.Service();
                },
                [&] { return second.First(NETKIT_FRAME_DATABASE_REQUEST) != nullptr; }));
            // The first master server's connection was not closed by the change of address, so the
            // peer now has two where it was opened for one.
            ASSERT_EQ(peer->NumberOfConnections(), 2);
        }
        else
        {
            // Its connect reaches the query peer, which answers; the answer is never taken.
            halfway.Connect(peer->GetInternalAddress().port, 77);
            // Serviced only this once. The connect goes out, but the peer's answer is never
            // processed, so the handshake stays half done.
            halfway.Service();
            Settle();
            // The half-admitted system does not count as a connection, yet it takes up room, and
            // that makes the next connect fail.
            ASSERT_EQ(peer->NumberOfConnections(), 1);
        }

        Heard().clear();
        LogLines().clear();
        RawENetServer unreached;
        m_Master->SetMasterServerAddress(SystemAddress::FromText("127.0.0.1", unreached.Port()));
        m_Master->QueryHostList("Type");
        // Checked right after the call, with no servicing in between: the refusal is reported by
        // QueryHostList itself.
        EXPECT_EQ(CountLines(c.line), 1u);
        // Both possible messages begin with these words, so a count of one shows that the other
        // was not logged as well.
        EXPECT_EQ(CountLines("Internal error"), 1u);
        EXPECT_EQ(Heard(), c.heard);
        // Nothing waits for a connection that was never started: the next query tries again.
        LogLines().clear();
        m_Master->QueryHostList("Type");
        EXPECT_EQ(CountLines(c.line), 1u);
    }
}
}
}
