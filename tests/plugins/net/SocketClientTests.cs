using System;
using System.Collections.Generic;
using System.Net;
using System.Net.Sockets;
using System.Text;
using QNetSdk;
using ZentroTests;

namespace NetTests
{
    // The socket client against the Python test server on 127.0.0.1: the connection, framing of
    // whatever the server writes, the hostile server, the heartbeat and the disconnects.
    public static class SocketClientTests
    {
        static string Key
        {
            get { return "'" + KitSettings.DefaultCipherKey + "'"; }
        }

        static string Hex(string ascii)
        {
            return NetTestSupport.ToHex(Encoding.ASCII.GetBytes(ascii)).Replace(" ", "").ToLowerInvariant();
        }

        // With the cipher on, both sides encipher the header and read the other's; with an empty key
        // the headers travel in clear both ways.
        [Test]
        public static void LoginRepliesAndPacketsGoBothWaysThroughTheServersCipher()
        {
            foreach (bool cipher in new[] { true, false })
            {
                KitSettings.CipherKey = cipher ? KitSettings.DefaultCipherKey : "";
                try
                {
                    using (var session = new NetSession("{'key': " + (cipher ? Key : "''") + ", 'login': {'result': 0, 'id': 7, 'name': 'probe'}," +
                                                        "'script': [{'after': 'login'}, {'send': [{'service': 16, 'id': 3, 'text': 'hello'}]}]}"))
                    {
                        string name = cipher ? "cipher on" : "cipher off";
                        Assert.AreEqual(ConnectionState.Connected, session.Client.State, name);
                        Assert.IsTrue(session.Client.IsConnected, name);
                        session.Client.Send(new ControlRequest3("user", "", "secret"));
                        session.PumpUntil(() => session.Events.Contains("s16"), "the room text (s16)");
                        Assert.AreEqual("999 4 s16", string.Join(" ", session.Events.ToArray()), name);
                        QNetEventData login = session.Records[1];
                        Assert.AreEqual(LoginResult.Success, login.Params[EventParams.Result], name);
                        Assert.AreEqual((ushort)7, login.Params[EventParams.Id], name);
                        Assert.AreEqual("probe", login.Params[EventParams.UserName], name);
                        Assert.AreEqual(7, (int)session.Client.MyUser.Id, name);
                        Assert.AreEqual("hello", session.Records[2].Params[EventParams.Text], name);

                        List<ServerPacket> received = session.Finish();
                        Assert.AreEqual(1, received.Count, name + ": packets the server received");
                        ServerPacket packet = received[0];
                        // At the server: the header as packed, the texts in reverse order.
                        Assert.AreEqual("001a000100010003", packet.Header.Substring(0, 16), name);
                        Assert.AreEqual("0006" + Hex("secret") + "0000" + "0004" + Hex("user"), packet.Payload, name);
                        Assert.AreEqual(!cipher, packet.Header.Substring(0, 16) == packet.Wire, name + ": the header on the wire is " + packet.Wire);
                    }
                }
                finally
                {
                    KitSettings.CipherKey = KitSettings.DefaultCipherKey;
                }
            }
        }

        // The bytes on the wire, however the server cuts them, frame the same packets, in order.
        [Test]
        public static void PacketsAreFramedHoweverTheServerWritesThem()
        {
            string three = "[{'service': 16, 'id': 1, 'text': 'one'}, {'service': 16, 'id': 2, 'text': 'two'}, {'service': 16, 'id': 3, 'text': 'three'}]";
            var rows = new[] {
                // Two whole packets (17 bytes each) and 4 bytes of the third in one write.
                new { Name = "two and a piece", Cipher = true, Write = "[38]" },
                new { Name = "one byte a write", Cipher = true, Write = "'bytes'" },
                new { Name = "4 bytes, then 8, then the rest", Cipher = true, Write = "[4, 8]" },
                new { Name = "all in one write", Cipher = true, Write = "'together'" },
                new { Name = "in clear, one byte a write", Cipher = false, Write = "'bytes'" },
                new { Name = "in clear, two and a piece", Cipher = false, Write = "[38]" },
            };
            foreach (var row in rows)
            {
                KitSettings.CipherKey = row.Cipher ? KitSettings.DefaultCipherKey : "";
                try
                {
                    using (var session = new NetSession("{'key': " + (row.Cipher ? Key : "''") +
                                                        ", 'script': [{'send': " + three + ", 'write': " + row.Write + "}]}"))
                    {
                        Assert.AreEqual(row.Cipher, session.Client.EncryptionOn, row.Name);
                        session.PumpUntil(() => session.Count("s16") == 3, row.Name + ": three packets");
                        var ids = new List<string>();
                        for (int i = 1; i < session.Records.Count; ++i)
                            ids.Add(session.Records[i].Params[EventParams.Id] + ":" + session.Records[i].Params[EventParams.Text]);
                        Assert.AreEqual("1:one 2:two 3:three", string.Join(" ", ids.ToArray()), row.Name);
                        Assert.AreEqual(0, session.Errors.Count, row.Name);
                        session.Finish();
                    }
                }
                finally
                {
                    KitSettings.CipherKey = KitSettings.DefaultCipherKey;
                }
            }
        }

        [Test]
        public static void APacketOfExactly4096BytesIsReceived()
        {
            string text = new string('x', KitSettings.MaxPacketLength - 10 - 4);
            using (var session = new NetSession("{'key': " + Key + ", 'script': [{'send': [{'service': 16, 'id': 9, 'text': '" + text +
                                                "', 'compress': false}], 'write': [1000, 1000]}]}"))
            {
                session.PumpUntil(() => session.Events.Contains("s16"), "the 4096-byte packet");
                Assert.AreEqual(text, session.Records[1].Params[EventParams.Text]);
                session.Finish();
            }
        }

        // A stream that cannot be framed ends receiving with one line naming the length, then 997
        // once the closing disconnect is done; nothing of it is dispatched.
        [Test]
        public static void LengthsOutsideAPacketsEndTheConnection()
        {
            foreach (int length in new[] { 0, 5, 9, 4097, 65535 })
            {
                using (var session = new NetSession("{'key': " + Key + ", 'script': [{'send': [{'service': 16, 'id': 1, 'text': 'abcdefgh', 'length': " +
                                                    length + "}]}]}"))
                {
                    session.PumpUntil(() => session.Events.Contains("997"), "997 after a length of " + length);
                    Assert.AreEqual("999 997", string.Join(" ", session.Events.ToArray()), "length " + length);
                    int lines = 0;
                    foreach (string line in session.Log)
                        if (line.Contains("packet length of " + length + " "))
                            ++lines;
                    Assert.AreEqual(1, lines, "log lines naming the length " + length + ": " + string.Join(" | ", session.Log.ToArray()));
                    Assert.AreEqual(ConnectionState.Idle, session.Client.State, "length " + length);
                    Assert.IsFalse(session.Client.Started, "length " + length);
                    session.Server.Finish("client-closed");
                }
            }
        }

        // Garbage, a close inside a packet and a close inside a header: 997 and a clear line, no
        // packet dispatched, no hang.
        [Test]
        public static void BrokenStreamsEndInConnectionLost()
        {
            var rows = new[] {
                new { Name = "closed inside a payload", Step = "{'send': [{'service': 16, 'id': 1, 'text': 'abcdefgh'}], 'cut': 14}",
                      Line = "closed the connection inside a packet, 14 bytes" },
                new { Name = "closed inside a header", Step = "{'send': [{'service': 16, 'id': 1, 'text': 'abc'}], 'cut': 6}",
                      Line = "closed the connection inside a packet, 6 bytes" },
                new { Name = "garbage", Step = "{'raw_hex': 'ffffffffffffffffffffffffffffffff'}", Line = "packet length of" },
            };
            foreach (var row in rows)
            {
                KitSettings.CipherKey = "";
                try
                {
                    using (var session = new NetSession("{'key': '', 'script': [" + row.Step + "]}"))
                    {
                        session.PumpUntil(() => session.Events.Contains("997"), row.Name + ": 997");
                        Assert.AreEqual("999 997", string.Join(" ", session.Events.ToArray()), row.Name);
                        Assert.IsTrue(session.Log.Exists(line => line.Contains(row.Line)),
                                      row.Name + ": no line \"" + row.Line + "\" in " + string.Join(" | ", session.Log.ToArray()));
                        Assert.AreEqual(ConnectionState.Idle, session.Client.State, row.Name);

                        // Connected again, the client frames the new stream from its start.
                        using (var next = new NetTestServer("{'key': '', 'script': [{'send': [{'service': 16, 'id': 4, 'text': 'again'}]}]}"))
                        {
                            session.Client.Connect("127.0.0.1", next.Port);
                            session.PumpUntil(() => session.Events.Contains("s16"), row.Name + ": a packet after connecting again");
                            Assert.AreEqual("999 997 999 s16", string.Join(" ", session.Events.ToArray()), row.Name);
                            Assert.AreEqual("again", session.Records[3].Params[EventParams.Text], row.Name);
                            session.Client.Disconnect();
                            session.PumpUntil(() => session.Events.Contains("998"), row.Name + ": 998");
                            next.Finish("client-closed");
                        }
                    }
                }
                finally
                {
                    KitSettings.CipherKey = KitSettings.DefaultCipherKey;
                }
            }
        }

        // 2000 packets in one write: the event queue holds 511, so receiving waits for Update to
        // make room; every packet arrives once, in order.
        [Test]
        public static void ABurstOf2000PacketsArrivesWholeAndInOrder()
        {
            using (var session = new NetSession("{'key': " + Key + ", 'script': [{'burst': {'count': 2000, 'text': 'burst'}}]}"))
            {
                // Without Update the queue fills to its 511 and stays there.
                var watch = System.Diagnostics.Stopwatch.StartNew();
                while (session.Client.PendingEvents < KitSettings.EventQueueCapacity - 1)
                {
                    if (watch.ElapsedMilliseconds > 10000)
                        Assert.Fail("the queue holds " + session.Client.PendingEvents + " events after 10 s");
                    System.Threading.Thread.Yield();
                }
                System.Threading.Thread.Sleep(50);
                Assert.AreEqual(KitSettings.EventQueueCapacity - 1, session.Client.PendingEvents, "events waiting in a full queue");
                session.PumpUntil(() => session.Count("s16") == 2000 || session.Errors.Count > 0, "2000 packets");
                Assert.AreEqual(0, session.Errors.Count);
                for (int i = 0; i < 2000; ++i)
                {
                    QNetEventData data = session.Records[1 + i];
                    Assert.AreEqual((ushort)i, data.Params[EventParams.Id], "packet " + i + " of the burst");
                }
                Assert.AreEqual(2001, session.Events.Count);
                session.Finish();
            }
        }

        // The application's quit closes the socket at once while the server still writes to it, and
        // returns only once nothing the socket had begun (its receive, its sends) is pending or
        // running: the runtime stops its threads right after. An idle client has nothing to close.
        [Test]
        public static void TheQuitClosesTheSocketAndWaitsForWhatItHadBegun()
        {
            var idle = new SocketClient();
            idle.CloseAtQuit(KitSettings.QuitWaitMilliseconds);
            Assert.AreEqual(ConnectionState.Idle, idle.State);
            using (var session = new NetSession("{'key': " + Key + ", 'script': [{'burst': {'count': 2000, 'text': 'burst'}}]}"))
            {
                session.PumpUntil(() => session.Count("s16") >= 100, "the burst's first packets");
                session.Client.Send(new ServiceRequest15("leaving"));
                session.Client.CloseAtQuit(KitSettings.QuitWaitMilliseconds);
                Assert.AreEqual(0, session.Client.InFlight(), "nothing begun is pending or running");
                Assert.AreEqual(ConnectionState.Idle, session.Client.State);
                Assert.IsFalse(session.Client.IsConnected);
                session.Server.Finish("client-closed");
            }
        }

        // Hostile payloads behind valid headers: a short payload is dropped with one warning; a bomb,
        // corrupt zlib, deep nesting, a class record naming a runtime class and counts past the bytes
        // are dropped with one line naming the message, its sender and the codec's reason, and no
        // error leaves Update: the client carries on with the next packet in the same update.
        [Test]
        public static void HostilePayloadsAreClearErrorsAndTheClientGoesOn()
        {
            var shortIds = new[] { "'control': 2", "'control': 4", "'service': 2, 'rooms': [{}]", "'service': 4", "'service': 6", "'service': 9",
                                   "'service': 10", "'service': 12", "'service': 14", "'service': 16", "'service': 18", "'service': 20",
                                   "'service': 22", "'service': 25", "'service': 27", "'service': 29", "'service': 31", "'service': 32" };
            var shorts = new List<string>();
            foreach (string id in shortIds)
                shorts.Add("{" + id + ", 'truncate': 1}");
            shorts.Add("{'service': 2, 'count': 1000}");
            var rows = new[] {
                new { Name = "short payloads", Messages = string.Join(", ", shorts.ToArray()), Error = "", Sender = "" },
                new { Name = "4 MB of zeros", Messages = "{'service': 22, 'zeros_compressed': 4194304}", Error = "inflates to more than 1048576 bytes", Sender = "service message 22 from the server" },
                new { Name = "corrupt zlib", Messages = "{'service': 22, 'payload_hex': '789c01020304050607', 'flag': 1}", Error = "Corrupt compressed payload", Sender = "service message 22 from the server" },
                new { Name = "nested 2000 deep", Messages = "{'service': 22, 'id': 1, 'object': ['object', [['a', ['deep', 2000]]]]}", Error = "nested deeper than 64", Sender = "service message 22 from user 1" },
                new { Name = "System.IO.File", Messages = "{'service': 25, 'user': 1, 'object': ['object', [['v', ['object', [['$class', ['text', 'System.IO.File']], ['$fields', ['list', []]]]]]]]}",
                      Error = "\"System.IO.File\", which is not a registered serializable class", Sender = "service message 25 from user 1" },
                new { Name = "count past the bytes", Messages = "{'service': 22, 'id': 1, 'object': ['count_object', 30000, []]}", Error = "count 30000 needs at least", Sender = "service message 22 from user 1" },
                new { Name = "byte array past the bytes", Messages = "{'service': 22, 'id': 1, 'object': ['object', [['b', ['raw', '0a7fffffff00']]]]}",
                      Error = "Byte array count 2147483647", Sender = "service message 22 from user 1" },
            };
            foreach (var row in rows)
            {
                using (var session = new NetSession("{'key': " + Key + ", 'script': [{'send': [" + row.Messages +
                                                    ", {'service': 16, 'id': 77, 'text': 'after'}]}]}"))
                {
                    session.PumpUntil(() => session.Events.Contains("s16") || session.Errors.Count > 0, row.Name + ": the packet behind it");
                    Assert.AreEqual(0, session.Errors.Count, row.Name + ": errors out of Update");
                    Assert.AreEqual("999 s16", string.Join(" ", session.Events.ToArray()), row.Name + ": delivered");
                    Assert.AreEqual((ushort)77, session.Records[1].Params[EventParams.Id], row.Name);
                    if (row.Error == "")
                    {
                        int warnings = session.Log.FindAll(line => line.StartsWith("Dropped a short ")).Count;
                        Assert.AreEqual(shorts.Count, warnings, row.Name + ": " + string.Join(" | ", session.Log.ToArray()));
                        Assert.IsNull(session.Client.MyUser, row.Name + ": a short login reply made no user");
                    }
                    else
                    {
                        List<string> dropped = session.Log.FindAll(line => line.StartsWith("Dropped " + row.Sender + ": ") && line.Contains(row.Error));
                        Assert.AreEqual(1, dropped.Count, row.Name + ": " + string.Join(" | ", session.Log.ToArray()));
                    }
                    Assert.AreEqual(ConnectionState.Connected, session.Client.State, row.Name);
                    session.Finish();
                }
            }
        }

        // A burst of 300 compressed payloads that each inflate far past the limit (4 MiB of zeros in
        // a packet): every one is dropped with its line, no payload inflates past the limit plus the
        // byte that shows it is longer, and the packet behind them arrives. The longest update of the
        // burst is printed (what a frame of the game waits for it), not asserted.
        [Test]
        public static void ABurstOfPayloadsPastTheInflateLimitIsDroppedAfterTheLimitEach()
        {
            const int count = 300;
            var bombs = new List<string>();
            for (int i = 0; i < count; ++i)
                bombs.Add("{'service': 22, 'zeros_compressed': 4194304}");
            using (var session = new NetSession("{'key': " + Key + ", 'time_limit': 60, 'script': [{'send': [" + string.Join(", ", bombs.ToArray()) +
                                                ", {'service': 16, 'id': 77, 'text': 'after'}], 'write': 'together'}]}"))
            {
                long inflatedBefore = ZlibCodec.TotalInflated;
                var frame = new System.Diagnostics.Stopwatch();
                var total = System.Diagnostics.Stopwatch.StartNew();
                double longest = 0;
                while (!session.Events.Contains("s16") && session.Errors.Count == 0)
                {
                    if (total.ElapsedMilliseconds > 60000)
                        Assert.Fail("the packet behind the burst did not arrive within 60 s; events: " + string.Join(" ", session.Events.ToArray()));
                    frame.Restart();
                    session.Update(0.0f);
                    longest = Math.Max(longest, frame.Elapsed.TotalMilliseconds);
                    System.Threading.Thread.Sleep(1);
                }
                Console.WriteLine("A burst of " + count + " payloads past the inflate limit: the longest update took " +
                                  longest.ToString("F1") + " ms, all of them " + total.Elapsed.TotalMilliseconds.ToString("F0") + " ms");
                Assert.AreEqual(0, session.Errors.Count, "errors out of Update");
                List<string> dropped = session.Log.FindAll(line => line.StartsWith("Dropped service message 22 from the server: ") &&
                                                                   line.Contains("inflates to more than 1048576 bytes"));
                Assert.AreEqual(count, dropped.Count, "drop lines");
                long inflated = ZlibCodec.TotalInflated - inflatedBefore;
                Assert.IsTrue(inflated <= (long)count * (KitSettings.InflateLimit + 1), inflated + " bytes inflated for " + count + " payloads");
                Assert.AreEqual((ushort)77, session.Records[session.Records.Count - 1].Params[EventParams.Id]);
                Assert.AreEqual(ConnectionState.Connected, session.Client.State);
                session.Finish();
            }
        }

        // Messages sent in the frame that disconnects still reach the server, in order, before it
        // sees the connection close.
        [Test]
        public static void SendsBegunBeforeADisconnectReachTheServer()
        {
            using (var session = new NetSession("{'key': " + Key + "}"))
            {
                for (int i = 0; i < 100; ++i)
                    session.Client.Send(new ServiceRequest13(i));
                session.Client.Disconnect();
                session.PumpUntil(() => session.Events.Contains("998"), "998");
                var ids = new List<string>();
                foreach (ServerPacket packet in session.Server.Finish("client-closed"))
                    ids.Add(packet.Kind + "/" + packet.Id + ":" + Convert.ToInt32(packet.Payload, 16));
                var expected = new List<string>();
                for (int i = 0; i < 100; ++i)
                    expected.Add("2/13:" + i);
                Assert.AreEqual(string.Join(" ", expected.ToArray()), string.Join(" ", ids.ToArray()));
            }
        }

        [Test]
        public static void AHostThatIsNotANumericAddressLeavesTheClientIdle()
        {
            var client = new SocketClient();
            foreach (string host in new[] { "localhost", "", "256.1.1.1", "::1", "127.0.0.1:80" })
            {
                NetTestSupport.Throws<FormatException>(() => client.Connect(host, 1000), "host '" + host + "'");
                Assert.AreEqual(ConnectionState.Idle, client.State, "host '" + host + "'");
                Assert.IsFalse(client.IsConnected);
            }
            NetTestSupport.Throws<ArgumentNullException>(() => client.Connect(null, 1000), "no host");
            NetTestSupport.Throws<ArgumentOutOfRangeException>(() => client.Connect("127.0.0.1", 65536), "port 65536");
            NetTestSupport.Throws<ArgumentOutOfRangeException>(() => client.Connect("127.0.0.1", -1), "port -1");
            Assert.AreEqual(ConnectionState.Idle, client.State);
            // Still Idle, it connects.
            using (var session = new NetSession("{'key': " + Key + "}", false))
            {
                NetTestSupport.Throws<FormatException>(() => session.Client.Connect("localhost", session.Server.Port), "localhost");
                session.Client.Connect("127.0.0.1", session.Server.Port);
                session.PumpUntil(() => session.Events.Contains("999"), "the connection after a bad host");
                session.Finish();
            }
        }

        static int UnusedPort()
        {
            var listener = new TcpListener(IPAddress.Loopback, 0);
            listener.Start();
            int port = ((IPEndPoint)listener.LocalEndpoint).Port;
            listener.Stop();
            return port;
        }

        // The disconnect table, and the calls a state ignores.
        [Test]
        public static void DisconnectsInEveryState()
        {
            var events = new List<string>();
            var records = new List<QNetEventData>();
            var times = new List<double>();
            var log = new List<string>();
            ZentroEngine.Application.RegisterLogCallback((text, trace, type) => log.Add(text));
            try
            {
                // Idle: nothing.
                var idle = new SocketClient();
                NetSession.Record(idle, events, records, times);
                idle.Disconnect();
                idle.Update(0.0f);
                Assert.AreEqual(ConnectionState.Idle, idle.State);
                Assert.AreEqual(0, events.Count);

                // Connecting, refused: 996, still Connecting; a send is refused with the state named;
                // Connect is ignored; Disconnect ends it with 998.
                var refused = new SocketClient();
                NetSession.Record(refused, events, records, times);
                refused.Connect("127.0.0.1", UnusedPort());
                Pump(refused, () => events.Contains("996"), "996");
                Assert.AreEqual(ConnectionState.Connecting, refused.State);
                Assert.IsTrue(log.Exists(line => line.StartsWith("Connecting to 127.0.0.1:") && line.Contains("failed")), string.Join(" | ", log.ToArray()));
                refused.Send(new ServiceRequest15("nobody hears"));
                Assert.IsTrue(log.Contains("Not sending a packet of 24 bytes: the connection to the server is Connecting"), string.Join(" | ", log.ToArray()));
                refused.Connect("127.0.0.1", UnusedPort());
                refused.Disconnect();
                Pump(refused, () => events.Contains("998"), "998 after a refused connect");
                Assert.AreEqual("996 998", string.Join(" ", events.ToArray()));
                Assert.AreEqual(ConnectionState.Idle, refused.State);
                Assert.IsFalse(refused.Started);
                events.Clear();
            }
            finally
            {
                ZentroEngine.Application.RegisterLogCallback(null);
            }

            // Connected: Connect is ignored; Disconnect closes both ways, 998, Idle.
            using (var session = new NetSession("{'key': " + Key + "}"))
            {
                session.Client.Connect("127.0.0.1", UnusedPort());
                Assert.AreEqual(ConnectionState.Connected, session.Client.State);
                session.Client.Disconnect();
                session.PumpUntil(() => session.Events.Contains("998"), "998");
                Assert.AreEqual("999 998", string.Join(" ", session.Events.ToArray()));
                Assert.AreEqual(ConnectionState.Idle, session.Client.State);
                Assert.IsFalse(session.Client.IsConnected);
                Assert.IsFalse(session.Client.Started);
                session.Server.Finish("client-closed");
            }

            // Disconnecting: a second Disconnect is Idle at once and raises nothing. The first one's
            // completion may come before it (then 998, once) but never after it.
            using (var session = new NetSession("{'key': " + Key + "}"))
            {
                session.Client.Disconnect();
                session.Client.Disconnect();
                Assert.AreEqual(ConnectionState.Idle, session.Client.State);
                Assert.IsFalse(session.Client.Started);
                Assert.IsFalse(session.Client.IsConnected);
                session.Server.Finish("client-closed");
                for (int i = 0; i < 50; ++i)
                {
                    session.Update(0.0f);
                    System.Threading.Thread.Sleep(2);
                }
                string seen = string.Join(" ", session.Events.ToArray());
                Assert.IsTrue(seen == "999" || seen == "999 998", seen);
            }

            // Connected, the server closes: 997 (after the closing disconnect), Idle, no 998.
            using (var session = new NetSession("{'key': " + Key + ", 'script': [{'close': true}]}"))
            {
                session.PumpUntil(() => session.Events.Contains("997"), "997 after the server closed");
                Assert.AreEqual("999 997", string.Join(" ", session.Events.ToArray()));
                Assert.AreEqual(ConnectionState.Idle, session.Client.State);
                session.Client.Disconnect();
                session.Update(0.0f);
                Assert.AreEqual("999 997", string.Join(" ", session.Events.ToArray()));
                session.Server.Finish("closed");
            }
        }

        static void Pump(SocketClient client, Func<bool> condition, string what)
        {
            var watch = System.Diagnostics.Stopwatch.StartNew();
            while (!condition())
            {
                if (watch.ElapsedMilliseconds > 10000)
                    Assert.Fail("no " + what + " within 10 s");
                client.Update(0.0f);
                System.Threading.Thread.Sleep(1);
            }
        }
    }
}
