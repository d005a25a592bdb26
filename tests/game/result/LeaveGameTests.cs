using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Threading;
using NetTests;
using QNetSdk;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // Leaving a game with the network host's kept client, against the test server's room mode: two
    // users in one room, the kept client's user leaves through LeaveGameHandler.
    public static class LeaveGameTests
    {
        // One listed room (with a silent member) that both users join.
        static readonly string RoomsFile = "{'key': '" + KitSettings.DefaultCipherKey + "', 'clock': 1000000, 'clock_rate': 0, " +
                                           "'time_limit': 60, 'rooms': [{'name': 'Match', 'description': '1000000'}]}";

        sealed class User
        {
            public readonly SocketClient Client;
            public readonly List<string> Events = new List<string>();

            public User(SocketClient client, int port)
            {
                Client = client;
                NetSession.Record(client, Events, new List<QNetEventData>(), new List<double>());
                client.Connect("127.0.0.1", port);
                PumpUntil("999", "the connection");
                client.Send(new ControlRequest3(NetLobbySettings.LoginUser, "", NetLobbySettings.LoginZone));
                PumpUntil("4", "the login reply");
                client.Send(new ServiceRequest1(0, 0, 30, 1));
                PumpUntil("s2", "the room list");
                client.Send(new ServiceRequest8(1, ""));
                PumpUntil("s9", "the join reply");
            }

            // Runs the client's Update until the event arrived; fails after 10 s of wall time.
            public void PumpUntil(string name, string what)
            {
                var watch = Stopwatch.StartNew();
                while (!Events.Contains(name))
                {
                    if (watch.ElapsedMilliseconds > 10000)
                        Assert.Fail("no " + what + " (" + name + ") within 10 s; events: " + string.Join(" ", Events.ToArray()));
                    Client.Update(0.0f);
                    Thread.Sleep(1);
                }
            }
        }

        [Test]
        public static void LeavingToTheMenuEndsTheKeptConnectionAndTheRoomHearsAtOnce()
        {
            GameSettings settings = GameDataFixture.Fresh().Settings.GetSettings();
            NetClientHost.SetClient(null);
            using (var server = new NetTestServer(RoomsFile, true))
            {
                var hostObject = new GameObject(NetClientHost.ObjectName);
                hostObject.AddComponent<NetClientHost>();
                var anchorA = new GameObject("TeamAnchorA");
                anchorA.AddComponent<TeamAnchorA>();
                var anchorB = new GameObject("TeamAnchorB");
                anchorB.AddComponent<TeamAnchorB>();
                SocketClient kept = NetClientHost.Client;
                var leaving = new User(kept, server.Port);
                var staying = new User(new SocketClient(), server.Port);
                settings.matchTime = 120.0f;
                settings.matchLost = true;
                LeaveGameHandler handler = new GameObject("Leave Game").AddComponent<LeaveGameHandler>();
                GameDataNative.TakeLog();

                handler.OnLeaveToMenu(null, QUIButton.Clicked - 1, 0, 0, null);
                Assert.IsTrue(NetClientHost.HasClient() && kept.State == ConnectionState.Connected, "another event leaves nothing");

                handler.OnLeaveToMenu(null, QUIButton.Clicked, 0, 0, null);
                Assert.IsFalse(NetClientHost.HasClient(), "the kept client is forgotten");
                Assert.AreNotEqual(ConnectionState.Connected, kept.State, "after it was told to disconnect");
                Assert.AreEqual(0.0f, settings.matchTime, "the match's fields are cleared");
                Assert.IsFalse(settings.matchLost);
                GameDataFixture.Contains("Level '" + ScreenLevels.MainMenu + "'", GameDataNative.TakeLog(), "the menu level is asked for");

                // The other user hears that the first left while the first's process lives on: the
                // server saw its socket close, not a process end.
                var watch = Stopwatch.StartNew();
                staying.PumpUntil("s14", "notice that the other user left");
                Assert.IsTrue(watch.ElapsedMilliseconds < 5000, "at once: " + watch.ElapsedMilliseconds + " ms");
                Assert.IsTrue(server.WaitForLine("left 0 1"), "the server saw the first user go: " + string.Join(" | ", server.Lines.ToArray()));
                Assert.IsFalse(server.Saw("left 1 "), "the other stays");
                Assert.AreEqual(0, leaving.Events.FindAll(e => e == "998").Count, "its handlers were cleared before the disconnect");

                staying.Client.Disconnect();
                staying.PumpUntil("998", "the other user's disconnect");
                foreach (GameObject made in new[] { hostObject, anchorA, anchorB, handler.gameObject })
                    Object.DestroyImmediate(made);
            }
        }

        // Leaving for the match choices' level without a kept client: nothing to end, the level.
        [Test]
        public static void LeavingToTheMatchChoicesWithoutAClientLoadsTheirLevel()
        {
            GameDataFixture.Fresh();
            NetClientHost.SetClient(null);
            var made = new GameObject("Leave Game");
            LeaveGameHandler handler = made.AddComponent<LeaveGameHandler>();
            GameDataNative.TakeLog();
            handler.OnLeaveToLevelA(null, QUIButton.Clicked, 0, 0, null);
            Assert.IsFalse(NetClientHost.HasClient(), "no client is made to be ended");
            GameDataFixture.Contains("Level '" + ScreenLevels.LevelMenu + "'", GameDataNative.TakeLog());
            Object.DestroyImmediate(made);
        }
    }
}
