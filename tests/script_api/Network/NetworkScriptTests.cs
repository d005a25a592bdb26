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
            int port = NetworkNative.StartServer(4, "open sesame");
            Assert.IsTrue(port > 0);
            File.WriteAllText(rendezvous + ".tmp", port.ToString());
            File.Move(rendezvous + ".tmp", rendezvous);
            Assert.IsTrue(RunUntil(() => NetworkEvents.heard.Count >= 2), "the client came and went: " + string.Join(", ", NetworkEvents.heard.ToArray()));
            Assert.AreEqual("OnPlayerConnected 1, OnPlayerDisconnected 1", string.Join(", ", NetworkEvents.heard.ToArray()));
            Assert.AreEqual(0, NetworkNative.ConnectionCount());
            Assert.AreEqual(1, NetworkNative.PeerType());
            NetworkNative.Disconnect(100);
            Assert.AreEqual("OnPlayerConnected 1, OnPlayerDisconnected 1, OnDisconnectedFromServer Disconnected 19",
                            string.Join(", ", NetworkEvents.heard.ToArray()));
            Object.DestroyImmediate(events.gameObject);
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

            Assert.IsTrue(NetworkNative.Connect("127.0.0.1", port, "open sesame"));
            Assert.IsTrue(RunUntil(() => NetworkNative.PeerType() == 2));
            Assert.AreEqual("OnConnectedToServer", NetworkEvents.heard[1]);
            Assert.AreEqual(1, NetworkNative.PlayerID());
            Assert.AreEqual(1, NetworkNative.ConnectionCount());
            Assert.AreEqual(0, NetworkNative.PlayerAt(0));

            NetworkNative.Disconnect(200);
            NetworkNative.Disconnect(0);
            Assert.AreEqual("OnFailedToConnect InvalidPassword 23, OnConnectedToServer, OnDisconnectedFromServer Disconnected 19",
                            string.Join(", ", NetworkEvents.heard.ToArray()));
            Object.DestroyImmediate(events.gameObject);
        }
    }
}
