using System;
using System.Collections.Generic;
using System.Text;
using QNetSdk;
using ZentroTests;

namespace NetTests
{
    // The test server speaks every inbound service message of a room's life; the client's own user,
    // joined room, users and variables follow, and what each handler sees is noted as it runs.
    public static class RoomFlowTests
    {
        static string Key
        {
            get { return "'" + KitSettings.DefaultCipherKey + "'"; }
        }

        [Test]
        public static void ARoomsLifeFromTheServerChangesTheClientsState()
        {
            string messages = string.Join(", ", new[] {
                "{'service': 2, 'a': 1, 'b': 2, 'type': 1, 'rooms': [{'id': 5, 'owner': 9, 'users': 2, 'name': 'Arena', 'list': 'dm', 'description': 'first'}, {'id': 6, 'name': 'Dock'}]}",
                "{'service': 9, 'result': 0, 'position': 3, 'room': {'id': 5, 'owner': 7, 'name': 'Arena', 'sixth': 1, 'seventh': 2}}",
                "{'service': 10, 'user': 9, 'name': 'rival', 'position': 4}",
                "{'service': 18, 'user': 9, 'type': 2, 'object': ['object', [['score', ['int', 3]]]]}",
                "{'service': 20, 'user': 7, 'type': 1, 'object': ['object', [['team', ['text', 'red']]]]}",
                "{'service': 20, 'user': 9, 'type': 4, 'object': ['object', [['hp', ['short', 90]]]]}",
                "{'service': 22, 'id': 11, 'type': 0, 'object': ['object', [['k', ['long', 5]]]]}",
                "{'service': 25, 'user': 9, 'object': ['object', [['msg', ['text', 'h\\u00e9']]]]}",
                "{'service': 27, 'result': 0, 'name': 'saved'}",
                "{'service': 29, 'result': 0, 'name': 'loaded'}",
                "{'service': 4, 'result': 0, 'value': 12}",
                "{'service': 6, 'result': 0}",
                "{'service': 7}",
                "{'service': 16, 'id': 5, 'text': 'Arena 2'}",
                "{'service': 31, 'id': 5}",
                "{'service': 32, 'user': 9}",
                "{'service': 12, 'user': 9}",
                "{'service': 14, 'user': 7}",
                "{'service': 18, 'user': 9, 'type': 3, 'object': ['object', []]}",
                "{'service': 16, 'id': 99, 'text': 'end'}",
            });
            using (var session = new NetSession("{'key': " + Key + ", 'login': {'result': 0, 'id': 7, 'name': 'me'}," +
                                                "'script': [{'after': 'login'}, {'send': [" + messages + "]}]}"))
            {
                SocketClient client = session.Client;
                var notes = new List<string>();
                client.AddServiceHandler(ServiceMessageId.RoomList, data =>
                {
                    var rooms = (List<NetRoom>)data.Params[EventParams.Rooms];
                    notes.Add("list " + data.Params[EventParams.ListValue1] + " " + data.Params[EventParams.ListValue2] + " " +
                              data.Params[EventParams.ListType] + " " + rooms.Count + " " + rooms[0].Name + "/" + rooms[0].ListText + "/" +
                              rooms[0].Description + "/" + rooms[0].OwnerId + "/" + rooms[0].ListedUserCount + " " + rooms[1].Name);
                });
                client.AddServiceHandler(ServiceMessageId.JoinReply, data =>
                    notes.Add("joined " + client.CurrentRoom.Name + " owner " + (client.CurrentRoom.Owner == client.MyUser) + " position " +
                              client.MyUser.Position + " flags " + client.CurrentRoom.FlagA + client.CurrentRoom.FlagB));
                client.AddServiceHandler(ServiceMessageId.UserEntered, data =>
                    notes.Add("entered " + ((QNetUser)data.Params[EventParams.User]).Name + " users " + client.CurrentRoom.GetUserCount()));
                client.AddServiceHandler(ServiceMessageId.RoomVariable, data =>
                    notes.Add("room variable " + (client.CurrentRoom == null ? "without a room, " + data.Params.Count + " parameters" :
                                                  data.Params[EventParams.Name] + " " + client.CurrentRoom.GetVariable(QNetRoomVarType.Var2).GetInt("score"))));
                client.AddServiceHandler(ServiceMessageId.UserVariable, data =>
                {
                    var user = (QNetUser)data.Params[EventParams.User];
                    notes.Add("user variable " + user.Name + " " + data.Params[EventParams.Name]);
                });
                client.AddServiceHandler(ServiceMessageId.ObjectVariable, data =>
                    notes.Add("object " + data.Params[EventParams.Id] + " " + ((QNetObject)data.Params[EventParams.Data]).GetLong("k")));
                client.AddServiceHandler(ServiceMessageId.Relay, data =>
                    notes.Add("relay " + ((QNetUser)data.Params[EventParams.User]).Name + " " + ((QNetObject)data.Params[EventParams.Content]).GetText("msg")));
                client.AddServiceHandler(ServiceMessageId.Result27, data => notes.Add("27 " + data.Params[EventParams.Name]));
                client.AddServiceHandler(ServiceMessageId.Result29, data => notes.Add("29 " + data.Params[EventParams.Name]));
                client.AddServiceHandler(ServiceMessageId.Reply4, data => notes.Add("4 " + data.Params[EventParams.Value]));
                client.AddServiceHandler(ServiceMessageId.Reply6, data => notes.Add("6 " + data.Params[EventParams.Result]));
                client.AddServiceHandler(ServiceMessageId.Notice7, data => notes.Add("7 with " + data.Params.Count + " parameters"));
                client.AddServiceHandler(ServiceMessageId.RoomRenamed, data =>
                    notes.Add("16 " + data.Params[EventParams.Text] + (client.CurrentRoom == null ? "" : " room " + client.CurrentRoom.Name)));
                client.AddServiceHandler(ServiceMessageId.Notice31, data => notes.Add("31 flag " + client.CurrentRoom.FlagB));
                client.AddServiceHandler(ServiceMessageId.Owner, data => notes.Add("owner " + client.CurrentRoom.Owner.Name));
                client.AddServiceHandler(ServiceMessageId.UserLeft, data =>
                    notes.Add("left " + ((QNetUser)data.Params[EventParams.User]).Name + " users " + client.CurrentRoom.GetUserCount()));
                client.AddServiceHandler(ServiceMessageId.UserLeft14, data =>
                    notes.Add("left " + ((QNetUser)data.Params[EventParams.User]).Name + " room " + (client.CurrentRoom == null ? "none" : client.CurrentRoom.Name)));

                client.Send(new ControlRequest3("me"));
                session.PumpUntil(() => notes.Contains("16 end"), "the last message");
                Assert.AreEqual(0, session.Errors.Count, session.Errors.Count > 0 ? session.Errors[0].ToString() : "");
                string expected = string.Join("\n", new[] {
                    "list 1 2 Type1 2 Arena/dm/first/9/2 Dock",
                    "joined Arena owner True position 3 flags TrueTrue",
                    "entered rival users 2",
                    "room variable Var2 3",
                    "user variable me Var1",
                    "user variable rival Var4",
                    "object 11 5",
                    "relay rival h\u00e9",
                    "27 saved",
                    "29 loaded",
                    "4 12",
                    "6 Success",
                    "7 with 0 parameters",
                    "16 Arena 2 room Arena 2",
                    "31 flag True",
                    "owner rival",
                    "left rival users 1",
                    "left me room none",
                    "room variable without a room, 0 parameters",
                    "16 end",
                });
                Assert.AreEqual(expected, string.Join("\n", notes.ToArray()));
                Assert.AreEqual("red", client.MyUser.GetVariable(QNetUserVarType.Var1).GetText("team"));
                Assert.IsNull(client.CurrentRoom);
                session.Finish();
            }
        }

        // A request of 256 payload bytes or more leaves compressed; the server inflates it with
        // Python's zlib and finds the kit's bytes.
        [Test]
        public static void ACompressedRequestInflatesAtTheServer()
        {
            using (var session = new NetSession("{'key': " + Key + ", 'script': [{'after_packets': 1}, {'send': [{'service': 16, 'id': 1, 'text': 'got it'}]}]}"))
            {
                QNetObject value = QNetObject.MakeNew();
                value.PutText("text", new string('z', 300));
                value.PutInt("n", 12345);
                byte[] encoded = value.Encode().Bytes;
                session.Client.Send(new ServiceRequest17(5, value));
                session.PumpUntil(() => session.Events.Contains("s16"), "the server's word that it has the packet");
                List<ServerPacket> received = session.Finish();
                Assert.AreEqual(1, received.Count);
                Assert.AreEqual(1, received[0].Flag, "compressed flag");
                Assert.IsTrue(received[0].Length < 10 + 4 + encoded.Length, "packet of " + received[0].Length + " bytes");
                var payload = new StringBuilder("0005").Append(((ushort)encoded.Length).ToString("x4"));
                foreach (byte b in encoded)
                    payload.Append(b.ToString("x2"));
                Assert.AreEqual(payload.ToString(), received[0].Payload);
            }
        }
    }
}
