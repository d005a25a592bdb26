using System;
using System.Collections.Generic;
using System.Reflection;
using QNetSdk;
using ZentroTests;

namespace NetTests
{
    // The heartbeat and the inactivity watch of a client connected to the test server, with the
    // engine clock moved by the tests (NetClock) and the frame time given to Update.
    public static class HeartbeatTests
    {
        static string Key
        {
            get { return "'" + KitSettings.DefaultCipherKey + "'"; }
        }

        // After each frame the test sends a marker (service 13 carrying the frame's number); the order
        // in which the server receives markers and heartbeats shows the frames that sent heartbeats.
        [Test]
        public static void HeartbeatsGoOutEachPeriodOfFrameTime()
        {
            var rows = new[] {
                new { DeltaTime = 1.0f, Frames = 10, Heartbeats = new[] { 3, 6, 9 } },
                // 8 frames of 0.4 make 3.2; the count starts again from 0, not from 0.2.
                new { DeltaTime = 0.4f, Frames = 17, Heartbeats = new[] { 8, 16 } },
            };
            foreach (var row in rows)
            {
                int packets = row.Frames + row.Heartbeats.Length;
                // Sends still on their way when the client disconnects are dropped: the server says
                // when it has them all.
                using (var session = new NetSession("{'key': " + Key + ", 'heartbeats_from': 0, 'script': [{'after_packets': " + packets +
                                                    "}, {'send': [{'service': 16, 'id': 1, 'text': 'all in'}]}]}"))
                {
                    var expected = new List<string>();
                    for (int frame = 1; frame <= row.Frames; ++frame)
                    {
                        session.Frame(row.DeltaTime);
                        session.Client.Send(new ServiceRequest13(frame));
                        if (Array.IndexOf(row.Heartbeats, frame) >= 0)
                            expected.Add("H");
                        expected.Add(frame.ToString());
                    }
                    session.PumpUntil(() => session.Events.Contains("s16"), "the server's word that it has " + packets + " packets");
                    var seen = new List<string>();
                    foreach (ServerPacket packet in session.Finish())
                    {
                        if (packet.Kind == 1 && packet.Id == 1)
                        {
                            Assert.AreEqual(10, packet.Length, "a heartbeat is a bare header");
                            seen.Add("H");
                        }
                        else if (packet.Kind == 2 && packet.Id == 13)
                        {
                            seen.Add(Convert.ToInt32(packet.Payload, 16).ToString());
                        }
                    }
                    Assert.AreEqual(string.Join(" ", expected.ToArray()), string.Join(" ", seen.ToArray()), "frame time " + row.DeltaTime);
                    Assert.IsFalse(session.Events.Contains("994"), "frame time " + row.DeltaTime);
                }
            }
        }

        // The session's events but the heartbeat replies (2) are EVENTS, and its lag warnings and
        // timeouts (994, 995) come at TIMES from the connection on.
        static void AssertWatch(NetSession session, double connected, string name, string events, double[] times)
        {
            var seen = new List<string>();
            var at = new List<double>();
            for (int i = 0; i < session.Events.Count; ++i)
            {
                if (session.Events[i] == "2")
                    continue;
                seen.Add(session.Events[i]);
                if (session.Events[i] == "994" || session.Events[i] == "995")
                    at.Add(session.EventTimes[i] - connected);
            }
            Assert.AreEqual(events, string.Join(" ", seen.ToArray()), name);
            Assert.AreEqual(times.Length, at.Count, name);
            for (int i = 0; i < at.Count; ++i)
                Assert.AreNear(times[i], at[i], 1e-6, name + ": time of " + seen[i + 1]);
        }

        // Frames of 0.5 s: heartbeats at every 3 s; the server answers from the given heartbeat on.
        // 994 comes after 10.5 s of silence and 993 with the first reply after it; 995 after 30.5 s,
        // once for the client's life, and further replies change nothing.
        [Test]
        public static void SilenceRaisesTheLagWarningAndTheTimeoutOnce()
        {
            var rows = new[] {
                new { AnsweredFrom = 5, Seconds = 40, Events = "999 994 993", Times = new[] { 10.5 } },
                new { AnsweredFrom = 12, Seconds = 45, Events = "999 994 995 993", Times = new[] { 10.5, 30.5 } },
                new { AnsweredFrom = 0, Seconds = 60, Events = "999 994 995", Times = new[] { 10.5, 30.5 } },
            };
            foreach (var row in rows)
            {
                using (var session = new NetSession("{'key': " + Key + ", 'heartbeats_from': " + row.AnsweredFrom + ", 'time_limit': 30}"))
                {
                    double connected = session.EventTimes[0];
                    int heartbeats = 0;
                    for (int frame = 1; frame <= row.Seconds * 2; ++frame)
                    {
                        session.Frame(0.5f);
                        if (frame % 6 != 0)
                            continue;
                        ++heartbeats;
                        if (row.AnsweredFrom != 0 && heartbeats >= row.AnsweredFrom)
                        {
                            int replies = heartbeats - row.AnsweredFrom + 1;
                            session.PumpUntil(() => session.Count("2") == replies, "the reply to heartbeat " + heartbeats);
                        }
                    }
                    string name = "answered from heartbeat " + row.AnsweredFrom;
                    AssertWatch(session, connected, name, row.Events, row.Times);
                    if (row.AnsweredFrom != 0)
                    {
                        // Replies handled in the frame their heartbeat left: no round trip of engine
                        // time, the clock anchored on the server's own reading.
                        Assert.IsTrue(session.Client.Latency.IsSynced(), name);
                        Assert.AreNear(0.0, session.Client.Latency.AverageRoundTrip(), 1e-9, name);
                        double serverTime = session.Client.Latency.GetServerTime();
                        Assert.IsTrue(serverTime > 1000000.0 && serverTime < 1000000.0 + 120000.0, name + ": server time " + serverTime);
                    }
                    session.Finish();
                }
            }
        }

        // A client that stops for 40 s (its process stopped, its device suspended) and runs again:
        // the frame after the stop does not count the stop as the server's silence, whose replies
        // to it may not have been handed over yet. Answered, the client neither warns nor times out;
        // a server that answers nothing is warned of and timed out as if the stop had not been:
        // after 10.5 s and 30.5 s of silence outside the frame that ends the stop (40.5 s).
        [Test]
        public static void AStoppedClientDoesNotCountItsStopAsSilence()
        {
            var rows = new[] {
                new { AnsweredFrom = 1, Events = "999", Times = new double[0] },
                new { AnsweredFrom = 0, Events = "999 994 995", Times = new[] { 10.5 + 40.5, 30.5 + 40.5 } },
            };
            foreach (var row in rows)
            {
                using (var session = new NetSession("{'key': " + Key + ", 'heartbeats_from': " + row.AnsweredFrom + ", 'time_limit': 30}"))
                {
                    double connected = session.EventTimes[0];
                    int heartbeats = 0;
                    for (int frame = 1; frame <= 80; ++frame)
                    {
                        // Frame 11 comes 40 s after frame 10.
                        if (frame == 11)
                            NetClock.AdvanceClock(40.0);
                        session.Frame(0.5f);
                        if (frame % 6 != 0)
                            continue;
                        ++heartbeats;
                        if (row.AnsweredFrom != 0)
                            session.PumpUntil(() => session.Count("2") == heartbeats, "the reply to heartbeat " + heartbeats);
                    }
                    string name = "answered from heartbeat " + row.AnsweredFrom;
                    AssertWatch(session, connected, name, row.Events, row.Times);
                    session.Finish();
                }
            }
        }

        // The pool thread makes the state Connected just before it queues the connection's event; an
        // Update that falls in between (here: the state set, no event to come) neither sends a
        // heartbeat nor counts the silence since the client's making.
        [Test]
        public static void NothingRunsBeforeTheConnectionIsHandled()
        {
            var client = new SocketClient();
            var events = new List<string>();
            NetSession.Record(client, events, new List<QNetEventData>(), new List<double>());
            NetClock.AdvanceClock(40.0);
            FieldInfo state = typeof(SocketClient).GetField("m_State", BindingFlags.NonPublic | BindingFlags.Instance);
            Assert.IsTrue(state != null, "the client's state field");
            state.SetValue(client, ConnectionState.Connected);
            try
            {
                for (int frame = 1; frame <= 8; ++frame)
                    client.Update(0.5f);
                Assert.AreEqual("", string.Join(" ", events.ToArray()));
            }
            finally
            {
                state.SetValue(client, ConnectionState.Idle);
            }
        }

        // The watch counts from the connection, not from the client's making: a slow way to the
        // server (a configuration download, say) raises nothing.
        [Test]
        public static void SilenceIsCountedFromTheConnection()
        {
            using (var session = new NetSession("{'key': " + Key + ", 'heartbeats_from': 0}", false))
            {
                NetClock.AdvanceClock(40.0);
                session.Connect();
                double connected = session.EventTimes[0];
                session.Update(0.0f);
                Assert.AreEqual("999", string.Join(" ", session.Events.ToArray()));
                for (int frame = 1; frame <= 21; ++frame)
                    session.Frame(0.5f);
                Assert.AreEqual("999 994", string.Join(" ", session.Events.ToArray()));
                Assert.AreNear(10.5, session.EventTimes[1] - connected, 1e-6);
                session.Finish();
            }
        }
    }
}
