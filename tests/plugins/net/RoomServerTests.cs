using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Threading;
using QNetSdk;
using ZentroTests;

namespace NetTests
{
    // The test server's room mode with several kit clients at once: logins, room lists, opening and
    // joining, the notices of users entering and leaving, room and user variables, relayed messages,
    // the flag arbitration, the owner's hand-over and the per-client hostile switches. Each client
    // notes what its handlers see, in its own order.
    public static class RoomServerTests
    {
        sealed class Player : IDisposable
        {
            public readonly string Name;
            public readonly SocketClient Client = new SocketClient();
            public readonly List<string> Notes = new List<string>();

            public Player(string name, int port)
            {
                Name = name;
                Client.AddControlHandler(ControlEventId.LoginReply, data => Note("login " + data.Params[EventParams.Id]));
                Client.AddServiceHandler(ServiceMessageId.RoomList, data =>
                {
                    var rooms = (List<NetRoom>)data.Params[EventParams.Rooms];
                    var text = new List<string>();
                    foreach (NetRoom room in rooms)
                        text.Add(room.Id + ":" + room.Name + ":" + room.Description + ":" + room.ListedUserCount + ":" + room.OwnerId + ":" + room.FlagB);
                    Note("list [" + string.Join(" ", text.ToArray()) + "]");
                });
                Client.AddServiceHandler(ServiceMessageId.Reply4, data => Note("opened " + data.Params[EventParams.Value]));
                Client.AddServiceHandler(ServiceMessageId.JoinReply, data =>
                {
                    int result = (int)(ServiceResult9)data.Params[EventParams.Result];
                    Note(result != 0 ? "join refused " + result : "joined " + Client.CurrentRoom.Id + " at " + Client.MyUser.Position +
                         (Client.CurrentRoom.Owner == Client.MyUser ? " owner" : ""));
                });
                Client.AddServiceHandler(ServiceMessageId.UserEntered, data => Note("entered " + User(data) + " at " + ((QNetUser)data.Params[EventParams.User]).Position));
                Client.AddServiceHandler(ServiceMessageId.UserLeft, data => Note("left " + User(data)));
                Client.AddServiceHandler(ServiceMessageId.UserLeft14, data => Note("gone " + User(data)));
                Client.AddServiceHandler(ServiceMessageId.Owner, data => Note("owner " + User(data)));
                Client.AddServiceHandler(ServiceMessageId.RoomVariable, data =>
                    Note("room variable " + (int)(QNetRoomVarType)data.Params[EventParams.Name] + " by " + User(data) + " " +
                         Client.CurrentRoom.GetVariable((QNetRoomVarType)data.Params[EventParams.Name]).DumpText(false)));
                Client.AddServiceHandler(ServiceMessageId.UserVariable, data =>
                {
                    var user = (QNetUser)data.Params[EventParams.User];
                    var type = (QNetUserVarType)data.Params[EventParams.Name];
                    Note("user variable " + (int)type + " of " + user.Id + " " + user.GetVariable(type).DumpText(false));
                });
                Client.AddServiceHandler(ServiceMessageId.Relay, data =>
                    Note("relay from " + User(data) + " " + ((QNetObject)data.Params[EventParams.Content]).DumpText(false)));
                Client.AddServiceHandler(ServiceMessageId.Result27, data =>
                    Note("pickup " + data.Params[EventParams.Name] + " " + (int)(ServiceResult27)data.Params[EventParams.Result]));
                Client.AddServiceHandler(ServiceMessageId.Result29, data =>
                    Note("release " + data.Params[EventParams.Name] + " " + (int)(ServiceResult29)data.Params[EventParams.Result]));
                Client.AddServiceHandler(ServiceMessageId.Notice31, data => Note("started " + data.Params[EventParams.Id]));
                Client.Connect("127.0.0.1", port);
            }

            static string User(QNetEventData data)
            {
                object user;
                return data.Params.TryGetValue(EventParams.User, out user) ? ((QNetUser)user).Id.ToString() : "?";
            }

            void Note(string text)
            {
                lock (Notes)
                    Notes.Add(text);
            }

            public bool Has(string note)
            {
                lock (Notes)
                    return Notes.Contains(note);
            }

            public string Take()
            {
                lock (Notes)
                {
                    string taken = string.Join("\n", Notes.ToArray());
                    Notes.Clear();
                    return taken;
                }
            }

            public void Dispose()
            {
                if (Client.State != ConnectionState.Idle)
                {
                    Client.Disconnect();
                    Client.Disconnect();
                }
            }
        }

        // Updates every player (frames of no time) until the condition holds; 10 s at most.
        static void PumpUntil(Player[] players, Func<bool> condition, string what)
        {
            var watch = Stopwatch.StartNew();
            while (!condition())
            {
                if (watch.ElapsedMilliseconds > 10000)
                {
                    var seen = new List<string>();
                    foreach (Player player in players)
                        seen.Add(player.Name + ": " + string.Join(", ", player.Notes.ToArray()));
                    Assert.Fail("no " + what + " within 10 s; " + string.Join("; ", seen.ToArray()));
                }
                foreach (Player player in players)
                    player.Client.Update(0.0f);
                Thread.Sleep(1);
            }
        }

        // Connects and logs the player in, in turn.
        static void LogIn(Player[] players, Player player, string name, int id)
        {
            PumpUntil(players, () => player.Client.State == ConnectionState.Connected, player.Name + "'s connection");
            player.Client.Send(new ControlRequest3(name));
            PumpUntil(players, () => player.Has("login " + id), player.Name + "'s login");
        }

        // Logs a in as user 1 and b as user 2, a opens room 1 and b joins it; their notes so far are
        // dropped.
        static void Meet(Player a, Player b)
        {
            var both = new[] { a, b };
            LogIn(both, a, "alpha", 1);
            LogIn(both, b, "beta", 2);
            a.Client.Send(new ServiceRequest3("Arena", "", 0, 8, 0, 1, "1"));
            PumpUntil(both, () => a.Has("joined 1 at 0 owner"), "a's room");
            b.Client.Send(new ServiceRequest8(1, ""));
            PumpUntil(both, () => b.Has("entered 1 at 0") && a.Has("entered 2 at 1"), "b's join");
            a.Take();
            b.Take();
        }

        static QNetObject Object(string key, int value)
        {
            QNetObject made = QNetObject.MakeNew();
            made.PutInt(key, value);
            return made;
        }

        static string RoomsFile(string rest)
        {
            return "{'key': '" + KitSettings.DefaultCipherKey + "', 'time_limit': 30, " + rest + "}";
        }

        [Test]
        public static void TwoPlayersMeetInARoomAndHearEachOther()
        {
            using (var server = new NetTestServer(RoomsFile("'first_user': 11, 'rooms': [{'name': 'Full', 'description': 'x', 'users': 8}]"), true))
            using (var a = new Player("a", server.Port))
            using (var b = new Player("b", server.Port))
            {
                var both = new[] { a, b };
                LogIn(both, a, "alpha", 11);
                LogIn(both, b, "beta", 12);
                a.Client.Send(new ServiceRequest1(0, 0, 30, 1));
                a.Client.Send(new ServiceRequest3("Arena", "", 0, 8, 0, 1, "123456"));
                PumpUntil(both, () => a.Has("joined 2 at 0 owner"), "a's room");
                a.Client.Send(new ServiceRequest17(0, Object("start", 5)));
                a.Client.Send(new ServiceRequest19(1, Object("action", 2)));
                PumpUntil(both, () => a.Has("user variable 1 of 11 {(Int) action: 2}"), "a's user variable");
                Assert.AreEqual(string.Join("\n", new[] {
                    "login 11", "list [1:Full:x:8:0:False]", "opened 2", "joined 2 at 0 owner",
                    "room variable 0 by 11 {(Int) start: 5}", "user variable 1 of 11 {(Int) action: 2}" }), a.Take());

                // The joiner hears of the member, the room's variables and the member's variables.
                b.Client.Send(new ServiceRequest1(0, 0, 30, 1));
                b.Client.Send(new ServiceRequest8(1, ""));
                b.Client.Send(new ServiceRequest8(99, ""));
                b.Client.Send(new ServiceRequest8(2, ""));
                PumpUntil(both, () => b.Has("user variable 1 of 11 {(Int) action: 2}") && a.Has("entered 12 at 1"), "b's join");
                Assert.AreEqual(string.Join("\n", new[] {
                    "login 12", "list [1:Full:x:8:0:False 2:Arena:123456:1:11:False]", "join refused 1", "join refused 2",
                    "joined 2 at 1", "entered 11 at 0", "room variable 0 by 11 {(Int) start: 5}", "user variable 1 of 11 {(Int) action: 2}" }), b.Take());
                Assert.AreEqual("entered 12 at 1", a.Take());

                // Relays: to the room (the sender too), to one user; variables reach everyone.
                b.Client.Send(new ServiceRequest24(Object("m", 6)));
                PumpUntil(both, () => a.Has("relay from 12 {(Int) m: 6}") && b.Has("relay from 12 {(Int) m: 6}"), "the room's relay");
                a.Client.Send(new ServiceRequest23(12, Object("m", 7)));
                PumpUntil(both, () => b.Has("relay from 11 {(Int) m: 7}"), "the user's relay");
                b.Client.Send(new ServiceRequest19(9, Object("hp", 80)));
                PumpUntil(both, () => a.Has("user variable 9 of 12 {(Int) hp: 80}") && b.Has("user variable 9 of 12 {(Int) hp: 80}"), "relays");
                Assert.AreEqual("relay from 12 {(Int) m: 6}\nuser variable 9 of 12 {(Int) hp: 80}", a.Take());
                Assert.AreEqual("relay from 12 {(Int) m: 6}\nrelay from 11 {(Int) m: 7}\nuser variable 9 of 12 {(Int) hp: 80}", b.Take());

                // One flag holder at a time; only the holder lets go.
                a.Client.Send(new ServiceRequest26("flag1"));
                PumpUntil(both, () => a.Has("pickup flag1 0"), "a's pickup");
                b.Client.Send(new ServiceRequest26("flag1"));
                b.Client.Send(new ServiceRequest28("flag1"));
                PumpUntil(both, () => b.Has("release flag1 1"), "b's refused pickup and release");
                a.Client.Send(new ServiceRequest28("flag1"));
                a.Client.Send(new ServiceRequest30());
                PumpUntil(both, () => a.Has("started 2") && b.Has("started 2"), "the start");
                Assert.AreEqual("pickup flag1 0\nrelease flag1 0\nstarted 2", a.Take());
                Assert.AreEqual("pickup flag1 1\nrelease flag1 1\nstarted 2", b.Take());

                // The owner goes: the other hears it and owns the room, the list says so.
                a.Client.Disconnect();
                PumpUntil(both, () => b.Has("owner 12"), "the new owner");
                b.Client.Send(new ServiceRequest1(0, 0, 30, 1));
                PumpUntil(both, () => b.Notes.Count == 3, "the list");
                Assert.AreEqual("gone 11\nowner 12\nlist [1:Full:x:8:0:False 2:Arena:123456:1:12:True]", b.Take());
                b.Client.Disconnect();
                List<ServerPacket> unused = server.Finish("empty");
                Assert.AreEqual(0, unused.Count, "room-mode lines are not case packets");
            }
        }

        // The hostile switch rewrites the attacker of hit messages relayed to its client, under the
        // game's keys, and leaves every other message as it came.
        [Test]
        public static void TheAttackerSwitchRewritesHitsOnly()
        {
            using (var server = new NetTestServer(RoomsFile("'clients': [{}, {'attacker': 9}]"), true))
            using (var a = new Player("a", server.Port))
            using (var b = new Player("b", server.Port))
            {
                var both = new[] { a, b };
                Meet(a, b);
                QNetObject hit = QNetObject.MakeNew();
                hit.PutInt(NetKeys.MessageType, NetKeys.HitMessage);
                hit.PutInt(NetKeys.Damage, 25);
                hit.PutInt(NetKeys.Attacker, 1);
                hit.PutBool(NetKeys.Flag, false);
                hit.PutDouble(NetKeys.Time, 1000.5);
                QNetObject state = QNetObject.MakeNew();
                state.PutInt(NetKeys.MessageType, NetKeys.HitMessage - 1);
                state.PutInt(NetKeys.Attacker, 1);
                a.Client.Send(new ServiceRequest23(2, hit));
                a.Client.Send(new ServiceRequest23(2, state));
                PumpUntil(both, () => b.Notes.Count == 2, "the relays");
                string key = NetKeys.MessageType, attacker = NetKeys.Attacker;
                Assert.AreEqual(string.Join("\n", new[] {
                    "relay from 1 {(Int) " + key + ": 7;(Int) " + NetKeys.Damage + ": 25;(Int) " + attacker + ": 9;(Bool) " + NetKeys.Flag +
                    ": False;(Double) " + NetKeys.Time + ": 1000.5}",
                    "relay from 1 {(Int) " + key + ": 6;(Int) " + attacker + ": 1}" }), b.Take());
            }
        }

        // A member that leaves its room (request 11) hears it first, then the others do; the room keeps
        // its owner.
        [Test]
        public static void ALeaverIsAnnouncedToTheRoomAndItself()
        {
            using (var server = new NetTestServer(RoomsFile("'first_user': 1"), true))
            using (var a = new Player("a", server.Port))
            using (var b = new Player("b", server.Port))
            {
                var both = new[] { a, b };
                Meet(a, b);
                b.Client.Send(new ServiceRequest11());
                PumpUntil(both, () => a.Has("left 2") && b.Has("left 2"), "the leave");
                Assert.IsNull(b.Client.CurrentRoom);
                Assert.AreEqual(1, a.Client.CurrentRoom.GetUserCount());
                b.Client.Send(new ServiceRequest1(0, 0, 30, 1));
                PumpUntil(both, () => b.Notes.Count == 2, "the list");
                Assert.AreEqual("left 2\nlist [1:Arena:1:1:1:False]", b.Take());
                Assert.AreEqual("left 2", a.Take());
            }
        }
    }
}
