using QNetSdk;
using ZentroTests;

namespace NetTests
{
    public static class RoomTests
    {
        static RoomListEntry Entry(ushort sixth, ushort seventh)
        {
            return new RoomListEntry {RoomId = 7, SecondNumber = 2, OwnerId = 40, ListedUserCount = 3, FifthNumber = 5,
                                      SixthNumber = sixth, SeventhNumber = seventh, ListText = "list",
                                      RoomName = "Harbour", Description = "1700000000000"};
        }

        [Test]
        public static void ListedRoomsCarryTheirEntry()
        {
            ushort[][] flags = {new ushort[] {1, 0, 1, 0}, new ushort[] {2, 5, 0, 1}, new ushort[] {0, 1, 0, 1}};
            foreach (ushort[] row in flags)
            {
                NetRoom room = NetRoom.FromListEntry(Entry(row[0], row[1]));
                Assert.AreEqual(row[2] == 1, room.FlagB, "flag B from sixth number " + row[0]);
                Assert.AreEqual(row[3] == 1, room.FlagA, "flag A from seventh number " + row[1]);
            }
            NetRoom listed = NetRoom.FromListEntry(Entry(0, 0));
            Assert.AreEqual(7, listed.Id);
            Assert.AreEqual(2, listed.SecondNumber);
            Assert.AreEqual("Harbour", listed.Name);
            Assert.AreEqual("list", listed.ListText);
            Assert.AreEqual("1700000000000", listed.Description);
            Assert.AreEqual(40, listed.OwnerId);
            Assert.IsNull(listed.Owner, "owner not known yet");
            Assert.IsFalse(listed.Joined);
            Assert.AreEqual(3, listed.GetUserCount(), "listed count before joining");

            var me = new QNetUser(40, "me", true);
            listed.AddUser(me);
            Assert.AreEqual(3, listed.GetUserCount(), "still the listed count");
            listed.SetJoined();
            Assert.AreEqual(1, listed.GetUserCount(), "users present once joined");
            Assert.AreEqual("[Room: Harbour, id: 7, second: 2]", listed.ToText());
            Assert.AreEqual("[User: me, id: 40, local: True]", me.ToText());
        }

        [Test]
        public static void UsersAndVariables()
        {
            var room = new NetRoom(1, "r");
            var first = new QNetUser(5, "first");
            Assert.AreEqual(-1, first.Position, "position before the server gives one");
            Assert.IsFalse(first.IsLocal);
            room.AddUser(first);
            room.AddUser(new QNetUser(5, "second"));
            Assert.AreSame(first, room.GetUser(5), "an id already present keeps the first user");
            Assert.IsTrue(first.IsInRoom(room));
            Assert.IsNull(room.GetUser(6));
            room.RemoveUser(new QNetUser(6, "absent"));
            Assert.AreEqual(1, room.GetUsers().Count, "removing an absent user changes nothing");
            room.RemoveUser(new QNetUser(5, "same id"));
            Assert.IsFalse(room.ContainsUser(first), "removed by id");

            var a = new QNetObject();
            var b = new QNetObject();
            room.SetVariable(QNetRoomVarType.Var1, a);
            room.SetVariable(QNetRoomVarType.Var1, b);
            Assert.AreSame(b, room.GetVariable(QNetRoomVarType.Var1), "the second object replaces the first");
            Assert.AreEqual(1, room.GetVariables().Count);
            Assert.IsNull(room.GetVariable((QNetRoomVarType)300), "an absent type");
            room.RemoveVariable(QNetRoomVarType.Var1);
            Assert.IsFalse(room.HasVariable(QNetRoomVarType.Var1));

            first.SetVariable(QNetUserVarType.Var9, a);
            Assert.IsTrue(first.HasVariable(QNetUserVarType.Var9));
            Assert.AreSame(a, first.GetVariable(QNetUserVarType.Var9));
            first.RemoveVariable(QNetUserVarType.Var9);
            Assert.IsNull(first.GetVariable(QNetUserVarType.Var9));

            var data = new QNetEventData();
            Assert.IsNull(data.Get("missing"));
            data.Params["id"] = (ushort)3;
            data.Params["id"] = (ushort)4;
            Assert.AreEqual((ushort)4, data.Get("id"), "the last value, of its exact type");
        }
    }
}
