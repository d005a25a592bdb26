using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.CompilerServices;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class NetworkNative
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string TakeLog();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern byte[] PackScript(MonoBehaviour script, bool delta, out bool changed);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool UnpackScript(MonoBehaviour script, byte[] bytes);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ForgetState();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsRPCRegistered(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string Environment(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int StartServer(int connections, string password);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Connect(string address, int port, string password);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Disconnect(int blockMilliseconds);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PeerType();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PlayerID();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ConnectionCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PlayerAt(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RunFrame();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PollNetwork();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool AddView(GameObject gameObject, int sceneID, int observedClassID, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetBody(GameObject gameObject, ref Vector3 position, ref Vector3 velocity);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetBody(GameObject gameObject, out Vector3 position, out Vector3 velocity);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RawJoin(int port);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RawLeave();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RawCall(string name, int sceneID, int mode, object[] arguments, int keepBits);
    }

    // A script whose state travels: every kind the stream offers.
    public class Synced : MonoBehaviour
    {
        public bool flag;
        public byte small;
        public int count;
        public float speed;
        public Vector3 where;
        public Quaternion turn;
        public NetworkViewID view;
        public NetworkPlayer owner;
        public int calls;
        public NetworkMessageInfo lastInfo;
        public BitStream kept;
        public bool wasReading;

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            ++calls;
            lastInfo = info;
            kept = stream;
            wasReading = stream.isReading;
            stream.Serialize(ref flag);
            stream.Serialize(ref small);
            stream.Serialize(ref count);
            stream.Serialize(ref speed, 0.5F);
            stream.Serialize(ref where);
            stream.Serialize(ref turn);
            stream.Serialize(ref view);
            stream.Serialize(ref owner);
        }
    }

    public class Unsynced : MonoBehaviour
    {
        public int count = 5;
    }

    public class Gunner : MonoBehaviour
    {
        [RPC] void Fire(int shots) { }
        [RPC] void Reload() { }
        void NotCalledRemotely() { }
    }

    // The addressee of script RPCs: every argument kind, a plain int, and a method of a name another
    // class registers as an RPC but that lacks the attribute here.
    public class Catcher : MonoBehaviour
    {
        public string got;
        public byte[] bytes;
        public NetworkMessageInfo info;
        public int ints;

        [RPC]
        void AllKinds(bool b, int i, float f, string s, NetworkPlayer p, NetworkViewID v, Vector3 pos, Quaternion q, byte[] data, NetworkMessageInfo messageInfo)
        {
            got = b + " " + i + " " + f + " " + s + " " + p.playerIndex + " " + v + " " + pos.x + "," + pos.y + "," + pos.z + " " +
                  q.x + "," + q.y + "," + q.z + "," + q.w;
            bytes = data;
            info = messageInfo;
        }

        [RPC]
        void TakeInt(int i) { ints += i; }

        void Fire(int shots) { ints = -1; }
    }

    // Changes the synchronised views from its OnSerializeNetworkView: disables or destroys another
    // view, destroys its own view or its game object, or only writes its number.
    public class ViewChanger : MonoBehaviour
    {
        public const int kNothing = 0, kDisableOther = 1, kDestroyOther = 2, kDestroyOwnView = 3, kDestroyOwnObject = 4;
        public static List<string> calls = new List<string>();
        public int action;
        public Behaviour other;

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            calls.Add(name);
            int number = calls.Count;
            stream.Serialize(ref number);
            if (action == kDisableOther)
                other.enabled = false;
            else if (action == kDestroyOther)
                Object.DestroyImmediate(other);
            else if (action == kDestroyOwnView)
                Object.DestroyImmediate(GetComponent(typeof(NetworkView)));
            else if (action == kDestroyOwnObject)
                Object.DestroyImmediate(gameObject);
        }
    }

    // Hears the multiplayer messages, as "<message> <argument>".
    public class NetworkEvents : MonoBehaviour
    {
        public static List<string> heard = new List<string>();

        void OnPlayerConnected(NetworkPlayer player) { heard.Add("OnPlayerConnected " + player.playerIndex); }
        void OnPlayerDisconnected(NetworkPlayer player) { heard.Add("OnPlayerDisconnected " + player.playerIndex); }
        void OnConnectedToServer() { heard.Add("OnConnectedToServer"); }
        void OnDisconnectedFromServer(NetworkDisconnection how) { heard.Add("OnDisconnectedFromServer " + how + " " + (int)how); }
        void OnFailedToConnect(NetworkConnectionError error) { heard.Add("OnFailedToConnect " + error + " " + (int)error); }
    }

    public static class NetworkScriptTests
    {
        static T Make<T>(string name) where T : MonoBehaviour
        {
            return new GameObject(name, typeof(T)).GetComponent<T>();
        }

        [Test]
        public static void AScriptsStateRoundTripsThroughItsStream()
        {
            Synced sender = Make<Synced>("Sender");
            Synced receiver = Make<Synced>("Receiver");
            try
            {
                sender.flag = true;
                sender.small = 200;
                sender.count = -123456;
                sender.speed = 2.5F;
                sender.where = new Vector3(0.1F, -2.7F, 1e-7F);
                sender.turn = new Quaternion(0.1F, 0.2F, 0.3F, 0.9F);
                sender.view = NetworkViewIDOf(sender);
                sender.owner = new NetworkPlayer(7);
                bool changed;
                byte[] bytes = NetworkNative.PackScript(sender, false, out changed);
                Assert.IsTrue(changed);
                Assert.AreEqual(1, sender.calls);
                Assert.IsFalse(sender.wasReading);
                // 1 + 8 + 32 + 32 + 96 + 128 + 16 + 32 bits.
                Assert.AreEqual((345 + 7) / 8, bytes.Length);
                // A state being sent has time -1 and sender -1.
                Assert.AreEqual(-1.0, sender.lastInfo.timestamp);
                Assert.AreEqual(-1, sender.lastInfo.sender.playerIndex);

                Assert.IsTrue(NetworkNative.UnpackScript(receiver, bytes));
                Assert.IsTrue(receiver.wasReading);
                Assert.AreEqual(true, receiver.flag);
                Assert.AreEqual((byte)200, receiver.small);
                Assert.AreEqual(-123456, receiver.count);
                Assert.AreEqual(2.5F, receiver.speed);
                Assert.AreEqual(sender.where, receiver.where);
                Assert.AreEqual(sender.turn, receiver.turn);
                Assert.AreEqual(sender.view, receiver.view);
                Assert.AreEqual(7, receiver.owner.playerIndex);

                // The stream is dead once the call returned.
                Assert.Throws<NullReferenceException>(() => { int n = 0; sender.kept.Serialize(ref n); });
                Assert.Throws<NullReferenceException>(() => { bool reading = receiver.kept.isReading; });

                // A stream cut short: ok is false.
                byte[] cut = new byte[4];
                Array.Copy(bytes, cut, 4);
                Assert.IsFalse(NetworkNative.UnpackScript(receiver, cut));
            }
            finally
            {
                Object.DestroyImmediate(sender.gameObject);
                Object.DestroyImmediate(receiver.gameObject);
            }
        }

        static NetworkViewID NetworkViewIDOf(MonoBehaviour behaviour)
        {
            NetworkViewID id = NetworkViewID.unassigned;
            Assert.AreEqual("AllocatedID: 0", id.ToString());
            return id;
        }

        [Test]
        public static void DeltaModeReportsOnlyChangesAndScriptsWithoutTheMethodNone()
        {
            NetworkNative.ForgetState();
            Synced sender = Make<Synced>("Sender");
            Unsynced plain = Make<Unsynced>("Plain");
            try
            {
                sender.count = 3;
                bool changed;
                NetworkNative.PackScript(sender, true, out changed);
                Assert.IsTrue(changed);
                byte[] again = NetworkNative.PackScript(sender, true, out changed);
                Assert.IsFalse(changed, "nothing moved");
                // One bit per value (a vector's and quaternion's per component): 1 + 1 + 1 + 1 + 3 + 4 + 1 + 1 = 13.
                Assert.AreEqual(2, again.Length);
                sender.speed = 0.25F; // below the script's threshold of 0.5
                NetworkNative.PackScript(sender, true, out changed);
                Assert.IsFalse(changed);
                sender.speed = 0.5F;
                NetworkNative.PackScript(sender, true, out changed);
                Assert.IsTrue(changed);

                byte[] none = NetworkNative.PackScript(plain, true, out changed);
                Assert.IsFalse(changed);
                Assert.AreEqual(0, none.Length);
            }
            finally
            {
                Object.DestroyImmediate(sender.gameObject);
                Object.DestroyImmediate(plain.gameObject);
            }
        }

        [Test]
        public static void ABoundScriptClassRegistersItsRPCMethodsByName()
        {
            Gunner gunner = Make<Gunner>("Gunner");
            try
            {
                Assert.IsTrue(NetworkNative.IsRPCRegistered("Fire"));
                Assert.IsTrue(NetworkNative.IsRPCRegistered("Reload"));
                Assert.IsFalse(NetworkNative.IsRPCRegistered("NotCalledRemotely"));
                Assert.IsTrue(NetworkNative.IsRPCRegistered("__RPCRequestViewIDBatch"));
            }
            finally
            {
                Object.DestroyImmediate(gunner.gameObject);
            }
        }

        [Test]
        public static void RPCArgumentsArriveAsSentAndMismatchesAreRefused()
        {
            Gunner gunner = Make<Gunner>("Gunner"); // registers "Fire"
            Catcher catcher = Make<Catcher>("Catcher");
            int port = NetworkNative.StartServer(4, "");
            try
            {
                Assert.IsTrue(NetworkNative.AddView(catcher.gameObject, 3, 0, 0));
                Assert.IsTrue(NetworkNative.RawJoin(port));
                NetworkNative.TakeLog();
                Assert.IsTrue(NetworkNative.RawCall("AllKinds", 3, 0, new object[] {
                    true, -5, 2.5F, "h\u00e9llo", new NetworkPlayer(3), NetworkViewID.unassigned, new Vector3(1, 2, 3),
                    new Quaternion(0.1F, 0.2F, 0.3F, 0.9F), new byte[] { 1, 2, 250 } }, 0));
                Assert.AreEqual("True -5 2.5 h\u00e9llo 3 AllocatedID: 0 1,2,3 0.1,0.2,0.3,0.9", catcher.got, NetworkNative.TakeLog());
                Assert.AreEqual("1,2,250", string.Join(",", Array.ConvertAll(catcher.bytes, b => b.ToString())));
                // The message info reads no bits: the sender's time in seconds, the sender, the view.
                Assert.AreNear(123.456, catcher.info.timestamp, 1e-9);
                Assert.AreEqual(1, catcher.info.sender.playerIndex);
                Assert.AreEqual("SceneID: 3 Level Prefix: 0", catcher.info.networkView.ToString());

                // An int facing 16 bits and a method without the attribute are refused; a whole int arrives.
                Assert.IsTrue(NetworkNative.RawCall("TakeInt", 3, 0, new object[] { 5 }, 16));
                Assert.IsTrue(NetworkNative.RawCall("Fire", 3, 0, new object[] { 1 }, 0));
                Assert.IsTrue(NetworkNative.RawCall("TakeInt", 3, 0, new object[] { 7 }, 0));
                string log = NetworkNative.TakeLog();
                Assert.IsTrue(log.Contains("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. 'TakeInt' of 'Catcher'."), log);
                Assert.IsTrue(log.Contains("RPC call failed because the function 'Fire' in 'Catcher' does not have the RPC attribute."), log);
                Assert.AreEqual(7, catcher.ints);
            }
            finally
            {
                NetworkNative.RawLeave();
                NetworkNative.Disconnect(0);
                Object.DestroyImmediate(gunner.gameObject);
                Object.DestroyImmediate(catcher.gameObject);
            }
        }

        // Each view's OnSerializeNetworkView may disable or destroy the view after it, its own view or
        // its game object: the server's send pass goes on with the views still synchronised.
        [Test]
        public static void TheSendPassSurvivesScriptsThatChangeTheSynchronisedViews()
        {
            string[] names = { "A", "B", "C", "D", "E", "F", "G" };
            int[] actions = { ViewChanger.kDisableOther, ViewChanger.kNothing, ViewChanger.kDestroyOther, ViewChanger.kNothing,
                              ViewChanger.kDestroyOwnView, ViewChanger.kDestroyOwnObject, ViewChanger.kNothing };
            ViewChanger[] changers = new ViewChanger[names.Length];
            int port = NetworkNative.StartServer(4, "");
            try
            {
                for (int i = 0; i < names.Length; ++i)
                {
                    changers[i] = Make<ViewChanger>(names[i]);
                    changers[i].action = actions[i];
                    Assert.IsTrue(NetworkNative.AddView(changers[i].gameObject, 10 + i, 114, 1));
                }
                // A disables B's view, C destroys D's.
                changers[0].other = (Behaviour)changers[1].GetComponent(typeof(NetworkView));
                changers[2].other = (Behaviour)changers[3].GetComponent(typeof(NetworkView));
                ViewChanger.calls.Clear();
                Assert.IsTrue(NetworkNative.RawJoin(port));
                for (int i = 0; i < 3000 && !ViewChanger.calls.Contains("G"); ++i)
                    NetworkNative.PollNetwork();
                Assert.AreEqual("A C E F G", string.Join(" ", ViewChanger.calls.ToArray()), NetworkNative.TakeLog());
                Assert.IsFalse(((Behaviour)changers[1].GetComponent(typeof(NetworkView))).enabled);
                Assert.IsTrue(changers[3].GetComponent(typeof(NetworkView)) == null);
                Assert.IsTrue(changers[4].GetComponent(typeof(NetworkView)) == null);
                Assert.IsTrue(changers[5] == null);
                // The next pass sends the views that are left: A, C and G.
                ViewChanger.calls.Clear();
                for (int i = 0; i < 3000 && !ViewChanger.calls.Contains("G"); ++i)
                    NetworkNative.PollNetwork();
                Assert.AreEqual("A C G", string.Join(" ", ViewChanger.calls.ToArray()), NetworkNative.TakeLog());
            }
            finally
            {
                NetworkNative.RawLeave();
                NetworkNative.Disconnect(0);
                foreach (ViewChanger changer in changers)
                    if (changer != null)
                        Object.DestroyImmediate(changer.gameObject);
            }
        }

        // The replicated objects of the two hosts: the same scene view IDs on both.
        static readonly Vector3 kServerPosition = new Vector3(1.25F, -2.5F, 3.75F);
        static readonly Vector3 kBodyPosition = new Vector3(-4.5F, 6.125F, 0.3F);
        static readonly Vector3 kBodyVelocity = new Vector3(0.5F, -1.5F, 2.25F);

        static GameObject[] MakeReplicated(bool server)
        {
            GameObject mover = new GameObject("Mover");
            GameObject body = new GameObject("Body");
            body.AddComponent("Rigidbody");
            Assert.IsTrue(NetworkNative.AddView(mover, 1, 4, 1));
            Assert.IsTrue(NetworkNative.AddView(body, 2, 54, 2));
            if (server)
            {
                mover.transform.localPosition = kServerPosition;
                mover.transform.localRotation = new Quaternion(0, 0.6F, 0, 0.8F);
                Vector3 position = kBodyPosition, velocity = kBodyVelocity;
                NetworkNative.SetBody(body, ref position, ref velocity);
            }
            return new GameObject[] { mover, body };
        }

        // --- Two hosts: tests/script_api/Network/two_hosts.py starts this program twice, once as
        // the server and once as the client, with ZENTRO_NET_HOST naming the role and a rendezvous
        // file. Run alone (no role), these two return at once. ---

        static bool RunUntil(Func<bool> done, int frames = 5000)
        {
            for (int i = 0; i < frames; ++i)
            {
                NetworkNative.RunFrame();
                if (done())
                    return true;
            }
            return false;
        }

        [Test]
        public static void TwoHostsServer()
        {
            if (NetworkNative.Environment("ZENTRO_NET_HOST") != "server")
                return;
            string rendezvous = NetworkNative.Environment("ZENTRO_NET_RENDEZVOUS");
            NetworkEvents.heard.Clear();
            NetworkEvents events = Make<NetworkEvents>("Events");
            GameObject[] replicated = MakeReplicated(true);
            int port = NetworkNative.StartServer(4, "open sesame");
            Assert.IsTrue(port > 0);
            File.WriteAllText(rendezvous + ".tmp", port.ToString());
            File.Move(rendezvous + ".tmp", rendezvous);
            // Only the network is polled: no physics step moves the body the client compares with.
            for (int i = 0; i < 20000 && NetworkEvents.heard.Count < 2; ++i)
                NetworkNative.PollNetwork();
            Assert.IsTrue(NetworkEvents.heard.Count >= 2, "the client came and went: " + string.Join(", ", NetworkEvents.heard.ToArray()));
            Assert.AreEqual("OnPlayerConnected 1, OnPlayerDisconnected 1", string.Join(", ", NetworkEvents.heard.ToArray()));
            Assert.AreEqual(0, NetworkNative.ConnectionCount());
            Assert.AreEqual(1, NetworkNative.PeerType());
            NetworkNative.Disconnect(100);
            Assert.AreEqual("OnPlayerConnected 1, OnPlayerDisconnected 1, OnDisconnectedFromServer Disconnected 19",
                            string.Join(", ", NetworkEvents.heard.ToArray()));
            Object.DestroyImmediate(events.gameObject);
            foreach (GameObject replicatedObject in replicated)
                Object.DestroyImmediate(replicatedObject);
        }

        [Test]
        public static void TwoHostsClient()
        {
            if (NetworkNative.Environment("ZENTRO_NET_HOST") != "client")
                return;
            string rendezvous = NetworkNative.Environment("ZENTRO_NET_RENDEZVOUS");
            NetworkEvents.heard.Clear();
            NetworkEvents events = Make<NetworkEvents>("Events");
            for (int i = 0; i < 10000 && !File.Exists(rendezvous); ++i)
                System.Threading.Thread.Sleep(1);
            int port = int.Parse(File.ReadAllText(rendezvous));

            Assert.IsTrue(NetworkNative.Connect("127.0.0.1", port, "wrong"));
            Assert.IsTrue(RunUntil(() => NetworkEvents.heard.Count >= 1));
            Assert.AreEqual("OnFailedToConnect InvalidPassword 23", NetworkEvents.heard[0]);
            Assert.AreEqual(0, NetworkNative.PeerType());
            NetworkNative.Disconnect(0);
            Assert.AreEqual(1, NetworkEvents.heard.Count, "a disconnect while disconnected says nothing");

            // The level's views exist before the connection, as on the server.
            GameObject[] replicated = MakeReplicated(false);
            Assert.IsTrue(NetworkNative.Connect("127.0.0.1", port, "open sesame"));
            Assert.IsTrue(RunUntil(() => NetworkNative.PeerType() == 2));
            Assert.AreEqual("OnConnectedToServer", NetworkEvents.heard[1]);
            Assert.AreEqual(1, NetworkNative.PlayerID());
            Assert.AreEqual(1, NetworkNative.ConnectionCount());
            Assert.AreEqual(0, NetworkNative.PlayerAt(0));

            // The server's transform (reliable delta) and rigidbody (unreliable) arrive as they are there.
            Vector3 position = Vector3.zero, velocity = Vector3.zero;
            for (int i = 0; i < 20000; ++i)
            {
                NetworkNative.PollNetwork();
                NetworkNative.GetBody(replicated[1], out position, out velocity);
                if (replicated[0].transform.localPosition == kServerPosition && position == kBodyPosition && velocity == kBodyVelocity)
                    break;
            }
            Assert.AreEqual(kServerPosition, replicated[0].transform.localPosition);
            Assert.AreEqual(new Quaternion(0, 0.6F, 0, 0.8F), replicated[0].transform.localRotation);
            Assert.AreEqual(kBodyPosition, position);
            Assert.AreEqual(kBodyVelocity, velocity);

            NetworkNative.Disconnect(200);
            NetworkNative.Disconnect(0);
            Assert.AreEqual("OnFailedToConnect InvalidPassword 23, OnConnectedToServer, OnDisconnectedFromServer Disconnected 19",
                            string.Join(", ", NetworkEvents.heard.ToArray()));
            Object.DestroyImmediate(events.gameObject);
            foreach (GameObject replicatedObject in replicated)
                Object.DestroyImmediate(replicatedObject);
        }
    }
}
