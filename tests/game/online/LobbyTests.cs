using System;
using System.Collections.Generic;
using System.Globalization;
using NetTests;
using QNetSdk;
using ZentroEngine;

namespace ZentroTests
{
    // The online lobby in the engine host, its behaviours run by the engine's frame steps on the test
    // clock, against the test server's room mode and the configuration server on 127.0.0.1. The
    // server clock stands still at 1 000 000 ms, so that a room's age is exact once the client's clock
    // has synced over a heartbeat answered within the same engine instant.
    public static class LobbyTests
    {
        const long ServerClock = 1000000;
        // Frames of time: shorter than the engine's longest time step, so that frame time is real time.
        const float Step = 0.25f;

        // One lobby against its own two servers.
        sealed class Rig : IDisposable
        {
            public readonly NetTestServer Rooms;
            public readonly NetTestServer Config;
            public readonly LobbyScene Scene;

            public Rig(string roomsFile, string configArguments = "", int mode = 0, int matchKind = 0, int? configPort = null)
            {
                GameDataHub data = GameDataFixture.Fresh();
                data.Settings.GetSettings().mode = mode;
                data.Mode = matchKind;
                Rooms = new NetTestServer(roomsFile, true);
                int port = configPort ?? Rooms.Port;
                Config = new NetTestServer(NetServerPaths.ConfigServer, "--port " + port + " " + configArguments, null);
                Scene = new LobbyScene(Config.Port);
                Scene.Describe = () => "client " + (Lobby.Client != null ? Lobby.Client.State.ToString() : "none") + "; rooms server: " +
                                       string.Join(" | ", Rooms.Lines.ToArray()) + "; configuration server: " + string.Join(" | ", Config.Lines.ToArray());
            }

            public NetLobbyController Lobby { get { return Scene.Lobby; } }

            // Up to the moment the client waits for the server clock: the download, the connection and
            // the login reply, in frames that take no time.
            public void LogIn()
            {
                Scene.RunUntil(() => Lobby.WaitingForClock, "login reply");
            }

            // The first heartbeat goes out after 3 s of frames; its answer syncs the clock and the lobby
            // lists the rooms, all in frames that take no time.
            public void ListRooms()
            {
                LogIn();
                Scene.Advance(3.0f, Step);
                Scene.RunUntil(() => Rooms.Packets(0).Contains("2/1"), "room list query");
            }

            // Waits (at most 10 s) for the server's record without running frames.
            public void WaitForServer(Func<bool> condition, string what)
            {
                var watch = System.Diagnostics.Stopwatch.StartNew();
                while (!condition())
                {
                    if (watch.ElapsedMilliseconds > 10000)
                        Assert.Fail("the server saw no " + what + " within 10 s: " + string.Join(" | ", Rooms.Lines.ToArray()));
                    System.Threading.Thread.Sleep(2);
                }
            }

            public void Dispose()
            {
                Scene.Dispose();
                Rooms.Dispose();
                Config.Dispose();
            }
        }

        static string RoomsFile(string rooms = "[]", string client = "{}")
        {
            return "{'key': '" + KitSettings.DefaultCipherKey + "', 'clock': " + ServerClock + ", 'clock_rate': 0, 'time_limit': 60, " +
                   "'rooms': " + rooms + ", 'clients': [" + client + "]}";
        }

        // A listed room of the given age in seconds (by its description, the opening time).
        static string Aged(double seconds)
        {
            return "{'description': '" + (ServerClock - (long)Math.Round(seconds * 1000)).ToString(CultureInfo.InvariantCulture) + "'}";
        }

        static string Hex(string text)
        {
            var hex = new System.Text.StringBuilder();
            foreach (char c in text)
                hex.Append(((int)c).ToString("x2"));
            return hex.ToString();
        }

        // The room list decides: join (the room id the join names) or open a room (0).
        [Test]
        public static void TheRoomListDecidesBetweenJoiningAndOpening()
        {
            var cases = new[] {
                new { Name = "an empty list", Rooms = "[]", Client = "{}", Joined = 0 },
                new { Name = "rooms all 290 s old or older", Rooms = "[" + Aged(290.0) + ", " + Aged(400.0) + "]", Client = "{}", Joined = 0 },
                new { Name = "a room 289.9 s old", Rooms = "[" + Aged(289.9) + "]", Client = "{}", Joined = 1 },
                new { Name = "the first young room in list order", Rooms = "[" + Aged(300.0) + ", " + Aged(100.0) + ", " + Aged(10.0) + "]", Client = "{}", Joined = 2 },
                new { Name = "descriptions that are no numbers", Rooms = "[{'description': 'lobby'}, {'description': '12abc'}, {'description': ''}, " + Aged(5.0) + "]", Client = "{}", Joined = 4 },
                new { Name = "every description garbled", Rooms = "[" + Aged(5.0) + "]", Client = "{'descriptions': 'open'}", Joined = 0 },
            };
            foreach (var c in cases)
            {
                using (var rig = new Rig(RoomsFile(c.Rooms, c.Client)))
                {
                    rig.ListRooms();
                    rig.Scene.RunUntil(() => rig.Rooms.Packets(0).Contains("2/8") || rig.Rooms.Packets(0).Contains("2/3"), "decision (" + c.Name + ")");
                    if (c.Joined == 0)
                    {
                        // The room's description is the server time of its opening, in whole ms.
                        string open = rig.Rooms.Payloads(0, "2/3")[0];
                        Assert.IsTrue(open.EndsWith(Hex(ServerClock.ToString(CultureInfo.InvariantCulture))), c.Name + ": " + open);
                        Assert.IsFalse(rig.Rooms.Packets(0).Contains("2/8"), c.Name);
                    }
                    else
                    {
                        Assert.AreEqual(c.Joined.ToString("x4") + "0000", rig.Rooms.Payloads(0, "2/8")[0], c.Name);
                    }
                    Assert.IsFalse(rig.Scene.Log.Exists(line => line.Contains("Exception")), c.Name + ": " + string.Join(" | ", rig.Scene.Log.ToArray()));
                }
            }
        }

        // The opener owns its room: it sets the start time and the two flag variables, starts the room,
        // takes team 1 and loads the mode's level; joiners take their team from their position.
        [Test]
        public static void AJoinedRoomGivesTheTeamAndLoadsTheModesLevel()
        {
            var cases = new[] {
                new { Name = "the opener", Rooms = "[]", Mode = 0, Team = 1, Level = "MatchModeA" },
                new { Name = "a joiner at position 3", Rooms = "[{'description': '999000', 'users': 3, 'mode': 1}]", Mode = 1, Team = 0, Level = "MatchModeB" },
                new { Name = "a joiner at position 4", Rooms = "[{'description': '999000', 'users': 4, 'mode': 2}]", Mode = 2, Team = 1, Level = "MatchModeC" },
            };
            foreach (var c in cases)
            {
                using (var rig = new Rig(RoomsFile(c.Rooms), mode: c.Mode))
                {
                    rig.ListRooms();
                    rig.Scene.RunUntil(() => rig.Scene.LoadedLevels.Count > 0, "level load (" + c.Name + ")");
                    Assert.AreEqual(c.Level, string.Join(",", rig.Scene.LoadedLevels.ToArray()), c.Name);
                    Assert.AreEqual(c.Team, NetClientHost.Instance.TeamValue, c.Name);
                    // The room list asked for the mode slot: mode plus three times the match kind (0).
                    Assert.AreEqual(c.Mode.ToString("x4") + "0000001e0001", rig.Rooms.Payloads(0, "2/1")[0], c.Name);
                    if (c.Team == 1 && c.Rooms == "[]")
                    {
                        rig.WaitForServer(() => rig.Rooms.Packets(0).Contains("2/30"), "room start");
                        // Three room variables (types 0, 3, 4), then the start; the first holds the time.
                        List<string> variables = rig.Rooms.Payloads(0, "2/17");
                        Assert.AreEqual(3, variables.Count, c.Name);
                        Assert.IsTrue(variables[0].StartsWith("0000"), variables[0]);
                        Assert.IsTrue(variables[0].Contains(Hex(NetKeys.Get(26)) + "07" + BitConverter.DoubleToInt64Bits(ServerClock).ToString("x16")), variables[0]);
                        Assert.AreEqual("0003000312" + "0000", variables[1], c.Name);
                        Assert.AreEqual("0004000312" + "0000", variables[2], c.Name);
                    }
                    else
                    {
                        System.Threading.Thread.Sleep(100);
                        Assert.IsFalse(rig.Rooms.Packets(0).Contains("2/30"), c.Name);
                    }
                    // The match level takes the client over with no handler of the lobby left on it.
                    Assert.AreSame(NetClientHost.Client, rig.Lobby.Client, c.Name);
                    Assert.AreEqual(ConnectionState.Connected, rig.Lobby.Client.State, c.Name);
                }
            }
        }

        // A full room (join result 1) makes the lobby open one; any other refusal lists the rooms again.
        [Test]
        public static void ARefusedJoinOpensARoomOrListsAgain()
        {
            using (var rig = new Rig(RoomsFile("[" + Aged(5.0) + "]", "{'join_result': 1}")))
            {
                rig.ListRooms();
                rig.Scene.RunUntil(() => rig.Rooms.Packets(0).Contains("2/3"), "room opened after result 1");
                Assert.AreEqual(1, rig.Rooms.Payloads(0, "2/8").Count);
            }
            using (var rig = new Rig(RoomsFile("[" + Aged(5.0) + "]", "{'join_result': 2}")))
            {
                rig.ListRooms();
                rig.Scene.RunUntil(() => rig.Rooms.Payloads(0, "2/1").Count >= 2, "second room list after result 2");
                Assert.IsFalse(rig.Rooms.Packets(0).Contains("2/3"));
            }
        }

        // Version 1.0 connects; 1.01 shows the update prompt and never connects.
        [Test]
        public static void TheConfigurationsVersionDecidesWhetherToConnect()
        {
            using (var rig = new Rig(RoomsFile(), "--version 1.0"))
            {
                rig.LogIn();
                Assert.AreEqual("True", string.Join(",", rig.Scene.ConfigResults.ConvertAll(r => r.ToString()).ToArray()));
                Assert.IsTrue(rig.Rooms.WaitForLine("login 0 1 " + NetLobbySettings.LoginUser), string.Join(" | ", rig.Rooms.Lines.ToArray()));
                Assert.IsFalse(rig.Scene.UpdatePrompt.active);
            }
            using (var rig = new Rig(RoomsFile(), "--version 1.01"))
            {
                rig.Scene.RunUntil(() => rig.Scene.ConfigResults.Count > 0, "configuration result");
                rig.Scene.Advance(5.0f, 0.5f);
                Assert.AreEqual("False", rig.Scene.ConfigResults[0].ToString());
                Assert.IsTrue(rig.Scene.UpdatePrompt.active);
                Assert.AreEqual(ConnectionState.Idle, rig.Lobby.Client.State);
                Assert.AreEqual(0, rig.Rooms.Packets(0).Count);
                Assert.AreEqual(0, rig.Scene.LoadedLevels.Count);
            }
        }

        // The server clock must sync within 20 s of the login reply: an answer at 19 s lists the rooms,
        // none by then returns to the menu with the client dropped.
        [Test]
        public static void TheServerClockMustSyncWithinTwentySeconds()
        {
            // Heartbeats leave at 3, 6, ... 18 s; the server holds the answer to the sixth for 2 s while
            // the frames bring the wait to 18.75 s, and the answer is read in the frame that brings it
            // to 19 s.
            using (var rig = new Rig(RoomsFile(client: "{'heartbeats_from': 6, 'heartbeat_delay': 2}")))
            {
                rig.LogIn();
                rig.Scene.Advance(18.0f, Step);
                rig.WaitForServer(() => rig.Rooms.Packets(0).FindAll(p => p == "1/1").Count == 6, "sixth heartbeat");
                rig.Scene.Advance(0.75f, Step);
                rig.WaitForServer(() => rig.Rooms.Saw("pong 0"), "answer to the sixth heartbeat");
                System.Threading.Thread.Sleep(200);
                Assert.IsFalse(rig.Lobby.Client.Latency.IsSynced());
                Assert.AreEqual(0, rig.Scene.LoadedLevels.Count);
                rig.Scene.Frame(Step);
                Assert.IsTrue(rig.Lobby.Client.Latency.IsSynced());
                rig.Scene.RunUntil(() => rig.Rooms.Packets(0).Contains("2/1"), "room list query");
                Assert.AreEqual(0, rig.Scene.LoadedLevels.Count);
            }
            using (var rig = new Rig(RoomsFile(client: "{'heartbeats_from': 0}")))
            {
                rig.LogIn();
                SocketClient client = rig.Lobby.Client;
                rig.Scene.Advance(19.75f, Step);
                Assert.AreEqual(0, rig.Scene.LoadedLevels.Count, "19.75 s");
                rig.Scene.Advance(0.5f, Step);
                // The error display says so; its end leads to the menu.
                Assert.IsTrue(rig.Lobby.ErrorDisplayOn, "the error display after 20.25 s");
                Assert.IsFalse(NetClientHost.HasClient(), "the kept client is dropped");
                Assert.AreEqual(0, rig.Scene.LoadedLevels.Count, "20.25 s");
                rig.Scene.Advance(2.25f, Step);
                Assert.AreEqual(NetLobbySettings.MenuLevel, string.Join(",", rig.Scene.LoadedLevels.ToArray()));
                Assert.AreNotEqual(ConnectionState.Connected, client.State);
                Assert.IsFalse(rig.Rooms.Packets(0).Contains("2/1"));
            }
        }

        // A refused connect, a lost connection, a clock that never syncs and the server's refusals
        // each show the error display, which says in words what happened, and end in the menu; the
        // next lobby connects and logs in all the same.
        [Test]
        public static void EveryFailedLobbyLeavesTheNextOneAbleToConnect()
        {
            // Each way out, and the cause the log names for it.
            var causes = new Dictionary<string, string> {
                { "refused", " failed to connect: " }, { "lost", " was closed by the server" },
                { "timeout", "the server clock did not answer within 20 s of the login" },
                { "login refused", "the game server refused the login" },
                { "room refused", "the game server refused to open the room" },
                { "room refused with 7", "the game server refused to open the room (unknown answer 7)" },
            };
            // What the error display says of the connection's ends.
            var shown = new Dictionary<string, string> {
                { "refused", NetLobbySettings.UnreachableText }, { "lost", NetLobbySettings.LostText },
                { "timeout", NetLobbySettings.NoAnswerText },
            };
            foreach (string way in causes.Keys)
            {
                int refusedPort = 0;
                if (way == "refused")
                {
                    var probe = new System.Net.Sockets.TcpListener(System.Net.IPAddress.Loopback, 0);
                    probe.Start();
                    refusedPort = ((System.Net.IPEndPoint)probe.LocalEndpoint).Port;
                    probe.Stop();
                }
                string client = way == "lost" ? "{'close_after': 1}" : way == "timeout" ? "{'heartbeats_from': 0}" :
                                way == "login refused" ? "{'login': {'result': 1}}" :
                                way == "room refused" ? "{'open_result': 1}" : way == "room refused with 7" ? "{'open_result': 7}" : "{}";
                using (var rig = new Rig(RoomsFile(client: client), configPort: way == "refused" ? refusedPort : (int?)null))
                {
                    var label = new GameObject(NetLobbySettings.ErrorLabel);
                    label.transform.parent = rig.Scene.ErrorIndicator.transform;
                    QUIBitmapText text = label.AddComponent<QUIBitmapText>();
                    if (way == "timeout")
                    {
                        rig.LogIn();
                        rig.Scene.Advance(21.0f, Step);
                    }
                    else if (way.Contains(" refused"))
                    {
                        // The error display, which says the server's refusal in words, then the menu.
                        if (way.StartsWith("room "))
                            rig.ListRooms();
                        rig.Scene.RunUntil(() => rig.Lobby.ErrorDisplayOn, "error display (" + way + ")");
                        Assert.IsFalse(rig.Lobby.WaitingForClock, way + ": no clock wait goes on");
                        // In words on the display; the log adds the server's result.
                        Assert.AreEqual(char.ToUpperInvariant(causes[way][0]) + causes[way].Substring(1), text.Text);
                        string result = way.EndsWith(" 7") ? "7" : "1";
                        Assert.IsTrue(rig.Scene.Log.Exists(line => line.StartsWith("Online lobby: " + causes[way] + " (result " + result + "), back to ")),
                                      way + ": " + string.Join(" | ", rig.Scene.Log.ToArray()));
                        rig.Scene.Advance(2.25f, Step);
                        if (way == "login refused")
                            Assert.IsFalse(rig.Rooms.Packets(0).Contains("2/1"), "no room list after a refused login");
                        else
                            Assert.IsFalse(rig.Rooms.Packets(0).Contains("2/17"), "no room variables for a refused room");
                    }
                    else
                    {
                        rig.Scene.RunUntil(() => rig.Lobby.ErrorDisplayOn, "error display (" + way + ")");
                    }
                    if (shown.ContainsKey(way))
                    {
                        Assert.AreEqual(char.ToUpperInvariant(shown[way][0]) + shown[way].Substring(1), text.Text, way);
                        Assert.AreEqual(0, rig.Scene.LoadedLevels.Count, way + ": the menu waits for the error display");
                        Assert.IsFalse(NetClientHost.HasClient(), way + ": the client is left at once");
                        rig.Scene.Advance(2.25f, Step);
                    }
                    Assert.AreEqual(NetLobbySettings.MenuLevel, string.Join(",", rig.Scene.LoadedLevels.ToArray()), way);
                    Assert.IsFalse(NetClientHost.HasClient(), way + ": the kept client is dropped");
                    Assert.IsTrue(rig.Scene.Log.Exists(line => line.StartsWith("Online play: over (") && line.Contains(causes[way])),
                                  way + ": the end names its cause: " + string.Join(" | ", rig.Scene.Log.ToArray()));
                }
                using (var rig = new Rig(RoomsFile()))
                {
                    rig.LogIn();
                    Assert.IsTrue(rig.Rooms.WaitForLine("login 0 "), way + ": the next lobby logs in");
                }
            }
        }

        // A configuration that names no usable server, or is no configuration, shows the error for 2 s
        // and tears the lobby down to the menu without connecting.
        [Test]
        public static void AnUnusableConfigurationShowsTheErrorAndReturnsToTheMenu()
        {
            var cases = new[] {
                new { Name = "a host name", Arguments = "--host localhost", Port = (int?)null, Message = "not a numeric IPv4 address" },
                new { Name = "port 0", Arguments = "", Port = (int?)0, Message = "outside 1 to 65535" },
                new { Name = "no server element", Arguments = "--document '<serverConfig version=\"1.0\"/>'", Port = (int?)null, Message = "not a numeric IPv4 address" },
                new { Name = "text that is no Base64", Arguments = "--body not-base64!", Port = (int?)null, Message = "is not usable" },
                // The engine's download reports no error for an HTTP error status; the lobby names it.
                new { Name = "no document", Arguments = "--status 404", Port = (int?)null, Message = "answered with HTTP status 404" },
            };
            foreach (var c in cases)
            {
                using (var rig = new Rig(RoomsFile(), c.Arguments, configPort: c.Port))
                {
                    rig.Scene.RunUntil(() => rig.Lobby.ErrorDisplayOn, "error display (" + c.Name + ")");
                    Assert.AreEqual(1, rig.Scene.DownloadFailures, c.Name);
                    rig.Scene.Advance(1.75f, Step);
                    Assert.IsTrue(rig.Scene.ErrorIndicator.active, c.Name);
                    Assert.AreEqual(0, rig.Scene.LoadedLevels.Count, c.Name);
                    rig.Scene.Advance(0.5f, Step);
                    Assert.AreEqual(NetLobbySettings.MenuLevel, string.Join(",", rig.Scene.LoadedLevels.ToArray()), c.Name);
                    Assert.IsTrue(rig.Scene.Log.Exists(line => line.Contains(c.Message)), c.Name + ": " + string.Join(" | ", rig.Scene.Log.ToArray()));
                    Assert.AreEqual(0, rig.Rooms.Packets(0).Count, c.Name);
                    Assert.IsFalse(NetClientHost.HasClient(), c.Name);
                }
            }
        }

        // A configuration server that drips, never ends, stays silent or answers an error status
        // with a page: the download is given up by its deadline (on the engine's clock, here the
        // test's) or at its size limit, the error display names why, and the menu follows.
        [Test]
        public static void AMisbehavingConfigurationServerIsGivenUpWithItsCause()
        {
            const string late = "the server configuration did not arrive within 10 s";
            var cases = new[] {
                new { Name = "drip", Arguments = "--misbehave drip", Deadline = true, Cause = late },
                new { Name = "silent", Arguments = "--misbehave silent", Deadline = true, Cause = late },
                new { Name = "endless", Arguments = "--misbehave endless", Deadline = false, Cause = "the server configuration is larger than 16384 bytes" },
                new { Name = "status 500", Arguments = "--status 500 --body '<html>Internal Server Error</html>'", Deadline = false,
                      Cause = "the configuration server answered with HTTP status 500" },
            };
            foreach (var c in cases)
            {
                using (var rig = new Rig(RoomsFile(), c.Arguments))
                {
                    var label = new GameObject(NetLobbySettings.ErrorLabel);
                    label.transform.parent = rig.Scene.ErrorIndicator.transform;
                    QUIBitmapText text = label.AddComponent<QUIBitmapText>();
                    if (c.Deadline)
                    {
                        // The server has answered what it will for a while: the download waits to its deadline.
                        rig.Scene.RunUntil(() => rig.Config.Lines.Exists(line => line.StartsWith("misbehaving ")), "request (" + c.Name + ")");
                        rig.Scene.Advance(9.5f, Step);
                        Assert.IsFalse(rig.Lobby.ErrorDisplayOn, c.Name + ": given up before the deadline");
                        rig.Scene.Advance(1.0f, Step);
                        Assert.IsTrue(rig.Lobby.ErrorDisplayOn, c.Name + ": not given up at the deadline");
                    }
                    rig.Scene.RunUntil(() => rig.Lobby.ErrorDisplayOn, "error display (" + c.Name + ")");
                    Assert.AreEqual(1, rig.Scene.DownloadFailures, c.Name);
                    Assert.AreEqual(char.ToUpperInvariant(c.Cause[0]) + c.Cause.Substring(1), text.Text, c.Name);
                    rig.Scene.Advance(2.25f, Step);
                    Assert.AreEqual(NetLobbySettings.MenuLevel, string.Join(",", rig.Scene.LoadedLevels.ToArray()), c.Name);
                    Assert.IsTrue(rig.Scene.Log.Exists(line => line == "Online play: over (" + c.Cause + ")"),
                                  c.Name + ": " + string.Join(" | ", rig.Scene.Log.ToArray()));
                    Assert.AreEqual(0, rig.Rooms.Packets(0).Count, c.Name);
                }
            }
        }

        // A mode and match kind that name no mode slot never reach the server as a wrong number: the
        // lobby shows the error and returns to the menu.
        [Test]
        public static void AnInvalidModeSlotReturnsToTheMenuWithAnError()
        {
            using (var rig = new Rig(RoomsFile(), mode: 5))
            {
                rig.LogIn();
                rig.Scene.Advance(3.0f, Step);
                rig.Scene.RunUntil(() => rig.Lobby.ErrorDisplayOn, "error display");
                rig.Scene.Advance(2.5f, Step);
                Assert.AreEqual(NetLobbySettings.MenuLevel, string.Join(",", rig.Scene.LoadedLevels.ToArray()));
                Assert.IsTrue(rig.Scene.Log.Exists(line => line.Contains("mode slot 2147483647")), string.Join(" | ", rig.Scene.Log.ToArray()));
                Assert.IsFalse(rig.Rooms.Packets(0).Contains("2/1"));
                Assert.IsFalse(rig.Rooms.Packets(0).Contains("2/3"));
            }
        }

        // The saved copy is the downloaded document's form: it reads back the same; the download
        // address is a setting that the environment replaces.
        [Test]
        public static void TheConfigurationsSavedCopyAndAddress()
        {
            GameDataFixture.Fresh();
            var config = new NetServerConfig { host = "10.1.2.3", port = 7101, version = 1.25f };
            var copy = new NetServerConfig();
            copy.Parse(config.Render(GameDataHub.SaveTextKey), GameDataHub.SaveTextKey);
            Assert.AreEqual("10.1.2.3 7101 1.25", copy.host + " " + copy.port + " " + copy.version.ToString(CultureInfo.InvariantCulture));
            var untouched = new NetServerConfig();
            untouched.Parse("", GameDataHub.SaveTextKey);
            Assert.AreEqual(" 7003 1", untouched.host + " " + untouched.port + " " + untouched.version.ToString(CultureInfo.InvariantCulture));

            NetLobbySettings.ConfigAddress = "http://127.0.0.1:1/a.cfg";
            Environment.SetEnvironmentVariable(NetLobbySettings.ConfigAddressVariable, "http://127.0.0.1:2/b.cfg");
            try
            {
                Assert.AreEqual("http://127.0.0.1:2/b.cfg", NetLobbySettings.EffectiveConfigAddress());
                Environment.SetEnvironmentVariable(NetLobbySettings.ConfigAddressVariable, "");
                Assert.AreEqual("http://127.0.0.1:1/a.cfg", NetLobbySettings.EffectiveConfigAddress());
            }
            finally
            {
                Environment.SetEnvironmentVariable(NetLobbySettings.ConfigAddressVariable, null);
                NetLobbySettings.ConfigAddress = NetLobbySettings.DefaultConfigAddress;
            }
        }
    }
}
