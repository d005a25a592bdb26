using System;
using System.Collections.Generic;
using System.Text;
using QNetSdk;
using ZentroTests;

namespace NetTests
{
    public static class DispatchTests
    {
        // A received packet in clear: header, then the payload.
        static PacketBuffer Packet(int kind, int id, byte[] payload)
        {
            var bytes = new byte[10 + payload.Length];
            int total = bytes.Length;
            bytes[0] = (byte)(total >> 8);
            bytes[1] = (byte)total;
            bytes[3] = 1;
            bytes[5] = (byte)kind;
            bytes[7] = (byte)id;
            Buffer.BlockCopy(payload, 0, bytes, 10, payload.Length);
            return new PacketBuffer(bytes, bytes.Length, true);
        }

        sealed class Payload : ByteWriter
        {
            public Payload U16(int value)
            {
                WriteUInt16((ushort)value);
                return this;
            }

            public Payload Text(string text)
            {
                WriteText(text);
                return this;
            }

            public Payload Fixed(string text, int width)
            {
                byte[] field = new byte[width];
                byte[] ascii = Encoding.ASCII.GetBytes(text);
                Buffer.BlockCopy(ascii, 0, field, 0, Math.Min(width, ascii.Length));
                WriteBytes(field, width);
                return this;
            }

            public Payload Entry(int id, int owner, string name)
            {
                return U16(id).U16(2).U16(owner).U16(4).U16(5).U16(1).U16(0).Fixed("list", 16).Fixed(name, 16).Fixed("desc", 64);
            }

            public Payload Object(QNetObject value)
            {
                WriteRawBytes(value.Encode().Bytes);
                return this;
            }

            public byte[] Bytes
            {
                get { return ToArray(); }
            }
        }

        // Records every event the client delivers, by kind and id.
        sealed class Recorder
        {
            public readonly List<string> Seen = new List<string>();
            public QNetEventData Last;

            public NetEventHandler For(string name)
            {
                return data =>
                {
                    Seen.Add(name);
                    Last = data;
                };
            }
        }

        static void Deliver(SocketClient client, int kind, int id, Payload payload)
        {
            client.ProcessPacket(Packet(kind, id, payload.Bytes));
        }

        [Test]
        public static void ControlMessagesAndHandlerTables()
        {
            var client = new SocketClient();
            var recorder = new Recorder();
            NetEventHandler first = recorder.For("first"), second = recorder.For("second");
            client.AddControlHandler(ControlEventId.HeartbeatReply, first);
            client.AddControlHandler(ControlEventId.HeartbeatReply, second);
            var time = new ByteStream();
            time.WriteLong(1000);
            client.ProcessPacket(Packet(1, 2, time.Bytes));
            Assert.AreEqual("first,second", string.Join(",", recorder.Seen), "two handlers in the order added");
            Assert.AreEqual(1000L, recorder.Last.Get("serverTime"), "serverTime as int64");
            Assert.IsTrue(client.Latency.IsSynced(), "the reply reached the server clock");
            Assert.AreSame(client, client.Latency.Owner);

            client.RemoveControlHandler(ControlEventId.HeartbeatReply, first);
            client.RemoveControlHandler(ControlEventId.LoginReply, first);
            recorder.Seen.Clear();
            client.ProcessPacket(Packet(1, 2, time.Bytes));
            Assert.AreEqual("second", string.Join(",", recorder.Seen), "removing one leaves the other");

            client.AddControlHandler(ControlEventId.LoginReply, recorder.For("login"));
            Deliver(client, 1, 4, new Payload().U16(1).U16(7).Text("me"));
            Assert.IsNull(client.MyUser, "a refused login makes no own user");
            Assert.AreEqual(LoginResult.Refused, recorder.Last.Get("result"));
            Assert.AreEqual((ushort)7, recorder.Last.Get("id"));
            Assert.AreEqual("me", recorder.Last.Get("userName"));

            client.ClearHandlers();
            recorder.Seen.Clear();
            Deliver(client, 1, 4, new Payload().U16(0).U16(7).Text("me"));
            Assert.AreEqual(0, recorder.Seen.Count, "no handler after ClearHandlers");
            Assert.IsNotNull(client.MyUser, "the login reply still sets the own user");
            Assert.AreEqual(7, client.MyUser.Id);
            Assert.IsTrue(client.MyUser.IsLocal);

            client.AddControlHandler(ControlEventId.ConnectionTimeout, recorder.For("995"));
            client.AddServiceHandler(ServiceMessageId.OpenRoom, recorder.For("service 3"));
            client.AddServiceHandler((ServiceMessageId)33, recorder.For("service 33"));
            client.AddServiceHandler(ServiceMessageId.Notice7, recorder.For("service 7"));
            client.AddControlHandler((ControlEventId)3, recorder.For("kind 3"));
            client.Dispatcher.Dispatch(1, 995, null);
            Assert.AreEqual(0, recorder.Last.Params.Count, "995 carries no parameters");
            foreach (int id in new[] {3, 33, 7})
            {
                Deliver(client, 2, id, new Payload().U16(1));
                Assert.AreEqual(0, recorder.Last.Params.Count, "service " + id + " carries no parameters");
            }
            Deliver(client, 3, 3, new Payload());
            Assert.AreEqual("995,service 3,service 33,service 7", string.Join(",", recorder.Seen), "kind 3 is dropped");

            // A short login reply is not delivered and changes nothing.
            client.AddControlHandler(ControlEventId.LoginReply, recorder.For("short login"));
            QNetUser before = client.MyUser;
            Deliver(client, 1, 4, new Payload().U16(0).U16(9));
            Assert.AreSame(before, client.MyUser, "a short login reply sets no user");
            Assert.IsFalse(recorder.Seen.Contains("short login"), "and reaches no handler");

            // Once logged in, a later login reply (another user id, or a refusal) is ignored with one
            // line: the client stays who it is and no handler hears of it.
            var lines = new List<string>();
            ZentroEngine.Application.LogCallback keep = (text, trace, type) => lines.Add(text);
            ZentroEngine.Application.RegisterLogCallback(keep);
            try
            {
                foreach (int result in new[] { 0, 1 })
                    Deliver(client, 1, 4, new Payload().U16(result).U16(9).Text("other"));
            }
            finally
            {
                ZentroEngine.Application.RegisterLogCallback(null);
            }
            Assert.AreSame(before, client.MyUser, "a login reply after the login changes no identity");
            Assert.IsFalse(recorder.Seen.Contains("short login"), "nor reaches a handler");
            Assert.AreEqual(2, lines.FindAll(l => l.StartsWith("Ignored control message 4 from the server: a login reply (result ") &&
                                                  l.Contains(", user 9) after the login as user 7")).Count, string.Join(" | ", lines.ToArray()));
        }

        static SocketClient LoggedIn(Recorder recorder)
        {
            var client = new SocketClient();
            Deliver(client, 1, 4, new Payload().U16(0).U16(7).Text("me"));
            foreach (ServiceMessageId id in Enum.GetValues(typeof(ServiceMessageId)))
                client.AddServiceHandler(id, recorder.For(((int)id).ToString()));
            return client;
        }

        [Test]
        public static void RoomsJoinsAndUsers()
        {
            var recorder = new Recorder();
            SocketClient client = LoggedIn(recorder);

            Deliver(client, 2, 2, new Payload().U16(1).U16(2).U16(1).U16(0));
            Assert.AreEqual(0, ((List<NetRoom>)recorder.Last.Get("rooms")).Count, "an empty room list");
            Assert.AreEqual((ushort)2, recorder.Last.Get("listValue2"));
            Assert.AreEqual(RoomListType.Type1, recorder.Last.Get("listType"));
            Deliver(client, 2, 2, new Payload().U16(0).U16(0).U16(0).U16(1).Entry(3, 9, "ABCDEFGHIJKLMNOP"));
            NetRoom listed = ((List<NetRoom>)recorder.Last.Get("rooms"))[0];
            Assert.AreEqual("ABCDEFGHIJKLMNOP", listed.Name, "a 16-byte name without a zero byte");
            Assert.AreEqual(4, listed.GetUserCount(), "the listed count");
            Assert.IsNull(client.CurrentRoom, "a room list changes no state");

            // Joined with another owner: the owner stays empty until that user enters.
            Deliver(client, 2, 9, new Payload().U16(0).U16(3).Entry(3, 9, "Harbour"));
            NetRoom room = client.CurrentRoom;
            Assert.AreSame(room, recorder.Last.Get("room"));
            Assert.IsTrue(room.Joined);
            Assert.IsTrue(room.ContainsUser(client.MyUser));
            Assert.AreEqual(3, client.MyUser.Position);
            Assert.IsNull(room.Owner, "owner 9 is not known yet");
            Deliver(client, 2, 10, new Payload().U16(9).Text("nine").U16(1));
            Assert.AreSame(room.GetUser(9), recorder.Last.Get("user"));
            Assert.AreSame(room.GetUser(9), room.Owner, "the owner entered");
            Assert.AreEqual(2, room.GetUserCount());
            Deliver(client, 2, 10, new Payload().U16(7).Text("me again").U16(0));
            Assert.AreEqual("me again", ((QNetUser)recorder.Last.Get("user")).Name, "the own id is reported");
            Assert.AreSame(client.MyUser, room.GetUser(7), "but nobody is added");

            Deliver(client, 2, 16, new Payload().U16(1).Text("Renamed"));
            Assert.AreEqual("Renamed", room.Name);
            Deliver(client, 2, 31, new Payload().U16(2));
            Assert.IsTrue(room.FlagB);
            Deliver(client, 2, 10, new Payload().U16(11).Text("eleven").U16(2));
            Deliver(client, 2, 32, new Payload().U16(11));
            Assert.AreEqual(11, room.OwnerId);
            Assert.AreSame(room.GetUser(11), room.Owner, "message 32 names the owner");

            var content = new QNetObject();
            content.PutInt("k", 5);
            Deliver(client, 2, 25, new Payload().U16(11).Object(content));
            Assert.AreEqual(5, ((QNetObject)recorder.Last.Get("content")).GetInt("k"));
            Deliver(client, 2, 25, new Payload().U16(12).Object(content));
            Assert.AreEqual(0, recorder.Last.Params.Count, "relay from a user not in the room");
            Deliver(client, 2, 22, new Payload().U16(4).U16(0).Object(content));
            Assert.AreEqual((ushort)4, recorder.Last.Get("id"));
            Assert.AreEqual(ObjectVarType.Var0, recorder.Last.Get("name"));

            Deliver(client, 2, 18, new Payload().U16(11).U16(1).Object(content));
            Assert.AreSame(room.GetUser(11), recorder.Last.Get("user"));
            Assert.AreEqual(5, room.GetVariable(QNetRoomVarType.Var1).GetInt("k"));
            Deliver(client, 2, 14, new Payload().U16(11));
            Assert.IsNull(room.GetUser(11), "user 11 left");

            // The own user leaves: no room; a later room variable changes nothing.
            Deliver(client, 2, 12, new Payload().U16(7));
            Assert.IsNull(client.CurrentRoom);
            Assert.AreSame(client.MyUser, recorder.Last.Get("user"));
            Deliver(client, 2, 18, new Payload().U16(9).U16(2).Object(content));
            Assert.AreEqual(0, recorder.Last.Params.Count, "room variable without a room");
            Assert.IsFalse(room.HasVariable(QNetRoomVarType.Var2));

            Deliver(client, 2, 20, new Payload().U16(7).U16(9).Object(content));
            Assert.AreSame(client.MyUser, recorder.Last.Get("user"), "own user variable without a room");
            Assert.AreEqual(5, client.MyUser.GetVariable(QNetUserVarType.Var9).GetInt("k"));
            Assert.AreEqual(QNetUserVarType.Var9, recorder.Last.Get("name"));

            // A short join reply joins nothing and reaches no handler.
            int seen = recorder.Seen.Count;
            Deliver(client, 2, 9, new Payload().U16(0).U16(1).U16(3));
            Assert.IsNull(client.CurrentRoom, "no room from a short join reply");
            Assert.AreEqual(seen, recorder.Seen.Count, "not delivered");

            // A join reply with the own id as owner makes the own user the owner.
            Deliver(client, 2, 9, new Payload().U16(0).U16(0).Entry(4, 7, "Mine"));
            Assert.AreSame(client.MyUser, client.CurrentRoom.Owner);

            // Bytes that are no object are dropped (one line names the sender) and reach no handler.
            seen = recorder.Seen.Count;
            Deliver(client, 2, 25, new Payload().U16(7).U16(2).U16(0x1200));
            Assert.AreEqual(seen, recorder.Seen.Count, "bytes that are no object are not delivered");
        }
    }
}
