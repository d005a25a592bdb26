using System.Collections.Generic;
using QNetSdk;
using ZentroEngine;

namespace ZentroTests
{
    // The network host found by its name and its kept client, and the log catcher fed by the engine's
    // log while enabled.
    public static class HostTests
    {
        [Test]
        public static void TheHostIsFoundByItsNameAndKeepsOneClient()
        {
            Assert.IsNull(NetClientHost.Instance, "no host object");
            var made = new GameObject(NetClientHost.ObjectName);
            NetClientHost host = made.AddComponent<NetClientHost>();
            Assert.AreSame(host, NetClientHost.Instance, "found once it exists");
            Object.DestroyImmediate(made);
            Assert.IsNull(NetClientHost.Instance, "a destroyed host is searched again");
            var again = new GameObject(NetClientHost.ObjectName);
            NetClientHost second = again.AddComponent<NetClientHost>();
            Assert.AreSame(second, NetClientHost.Instance);
            Object.DestroyImmediate(again);

            NetClientHost.SetClient(null);
            Assert.IsFalse(NetClientHost.HasClient());
            SocketClient client = NetClientHost.Client;
            Assert.IsTrue(NetClientHost.HasClient());
            Assert.AreSame(client, NetClientHost.Client, "kept");
            NetClientHost.DisconnectClient();
            Assert.AreEqual(ConnectionState.Idle, client.State, "an idle client is left alone");
            Assert.AreSame(client, NetClientHost.Client, "still kept");
            NetClientHost.SetClient(null);
            Assert.AreNotEqual(client, NetClientHost.Client, "a forgotten client is made anew");
            NetClientHost.SetClient(null);
        }

        // After 10 lines the text holds lines 1-10; the 11th starts it afresh; 21 lines leave 11-21;
        // the 22nd starts it afresh again. A disabled catcher collects nothing.
        [Test]
        public static void TheLogCatcherKeepsLinesByItsElevenLineRule()
        {
            var cases = new[] {
                new { Lines = 10, First = 1, Last = 10 },
                new { Lines = 11, First = 11, Last = 11 },
                new { Lines = 21, First = 11, Last = 21 },
                new { Lines = 22, First = 22, Last = 22 },
            };
            foreach (var c in cases)
            {
                var made = new GameObject("Log Catcher");
                LogCatcher catcher = made.AddComponent<LogCatcher>();
                for (int line = 1; line <= c.Lines; ++line)
                    Debug.Log("line " + line);
                var expected = new List<string>();
                for (int line = c.First; line <= c.Last; ++line)
                    expected.Add(LogCatcher.Separator + "line " + line);
                Assert.AreEqual(string.Join("", expected.ToArray()), catcher.logText, c.Lines + " lines");
                catcher.enabled = false;
                Debug.Log("after");
                Assert.IsFalse(catcher.logText.Contains("after"), c.Lines + " lines, disabled");
                Object.DestroyImmediate(made);
            }
            GameDataNative.TakeLog();
        }
    }
}
