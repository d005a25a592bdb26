using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Threading;
using QNetSdk;
using ZentroEngine;
using ZentroTests;

namespace NetTests
{
    // One packet the test server received, as it reports it.
    public sealed class ServerPacket
    {
        public int Kind, Id, Flag, Length;
        public string Header, Wire, Payload;

        public override string ToString()
        {
            return Kind + "/" + Id + " (" + Length + " bytes, payload " + Payload + ")";
        }
    }

    // The Python test server (qnet_test_server.py) serving one case: started with the case's JSON,
    // stopped by Finish, which returns the packets it received. Every wait is bounded.
    public sealed class NetTestServer : IDisposable
    {
        readonly Process m_Process;
        readonly string m_CaseFile;
        readonly List<string> m_Lines = new List<string>();
        readonly Thread m_Reader;
        public readonly int Port;

        // The case in JSON with ' for " (C# literals stay readable); with rooms, the room mode's file.
        public NetTestServer(string caseJson, bool rooms = false)
            : this(NetServerPaths.Server, (rooms ? "--rooms " : "") + "FILE", caseJson)
        {
        }

        // Any of the loopback servers that print their port first: the script with its arguments,
        // in which FILE names a temporary file holding the given text (' for ").
        public NetTestServer(string script, string arguments, string fileText)
        {
            if (fileText != null)
            {
                m_CaseFile = Path.Combine(Path.GetTempPath(), "qnet-case-" + Guid.NewGuid().ToString("N") + ".json");
                File.WriteAllText(m_CaseFile, fileText.Replace('\'', '"'));
                arguments = arguments.Replace("FILE", m_CaseFile);
            }
            var start = new ProcessStartInfo("/usr/bin/python3", script + " " + arguments);
            start.UseShellExecute = false;
            start.RedirectStandardOutput = true;
            start.RedirectStandardError = false;
            m_Process = Process.Start(start);
            var portLine = new ManualResetEvent(false);
            m_Reader = new Thread(() =>
            {
                string line;
                while ((line = m_Process.StandardOutput.ReadLine()) != null)
                {
                    lock (m_Lines)
                        m_Lines.Add(line);
                    portLine.Set();
                }
                portLine.Set();
            });
            m_Reader.Start();
            if (!portLine.WaitOne(15000))
                Fail("the test server reported no port within 15 s");
            string first;
            lock (m_Lines)
                first = m_Lines.Count > 0 ? m_Lines[0] : "";
            if (!first.StartsWith("port "))
                Fail("the test server's first line is \"" + first + "\", not its port");
            Port = int.Parse(first.Substring(5));
        }

        void Fail(string message)
        {
            Dispose();
            Assert.Fail(message);
        }

        // Every line the server printed so far.
        public List<string> Lines
        {
            get
            {
                lock (m_Lines)
                    return new List<string>(m_Lines);
            }
        }

        // Whether the server prints a line beginning with PREFIX within 10 s. Its lines reach the
        // reader thread after the client may already have the answer they go with.
        public bool WaitForLine(string prefix)
        {
            var watch = Stopwatch.StartNew();
            while (!Lines.Exists(line => line.StartsWith(prefix)))
            {
                if (watch.ElapsedMilliseconds > 10000 || (m_Process.HasExited && !m_Reader.IsAlive))
                    return Lines.Exists(line => line.StartsWith(prefix));
                Thread.Sleep(2);
            }
            return true;
        }

        // Waits (at most 15 s) for the server to end its case and returns what it received. The end
        // line must begin with the expected reason.
        public List<ServerPacket> Finish(string expectedEnd)
        {
            if (!m_Process.WaitForExit(15000))
                Fail("the test server did not end its case within 15 s");
            m_Reader.Join(5000);
            var packets = new List<ServerPacket>();
            string end = null;
            lock (m_Lines)
            {
                foreach (string line in m_Lines)
                {
                    string[] parts = line.Split(' ');
                    if (parts[0] == "packet" && parts.Length == 8)
                        packets.Add(new ServerPacket {
                            Kind = int.Parse(parts[1]), Id = int.Parse(parts[2]), Flag = int.Parse(parts[3]), Length = int.Parse(parts[4]),
                            Header = parts[5], Wire = parts[6], Payload = parts[7] == "-" ? "" : parts[7] });
                    else if (parts[0] == "end")
                        end = line.Substring(4);
                }
            }
            if (end == null || !end.StartsWith(expectedEnd))
                Fail("the test server ended \"" + end + "\", expected \"" + expectedEnd + "\"");
            Dispose();
            return packets;
        }

        public void Dispose()
        {
            try
            {
                if (!m_Process.HasExited)
                    m_Process.Kill();
            }
            catch (Exception)
            {
            }
            if (m_CaseFile != null && File.Exists(m_CaseFile))
                File.Delete(m_CaseFile);
        }
    }

    // A client connected to a test server, with everything it delivers recorded in order: control
    // events by number ("999", "4"), service messages as "s" and the id ("s16"), with their records.
    public sealed class NetSession : IDisposable
    {
        public readonly NetTestServer Server;
        public readonly SocketClient Client;
        public readonly List<string> Events = new List<string>();
        public readonly List<QNetEventData> Records = new List<QNetEventData>();
        public readonly List<double> EventTimes = new List<double>();
        public readonly List<string> Log = new List<string>();
        public readonly List<Exception> Errors = new List<Exception>();

        public NetSession(string caseJson, bool connect = true)
        {
            Application.RegisterLogCallback((text, trace, type) => Log.Add(text));
            Server = new NetTestServer(caseJson);
            Client = new SocketClient();
            Record(Client, Events, Records, EventTimes);
            if (connect)
                Connect();
        }

        public void Connect()
        {
            Client.Connect("127.0.0.1", Server.Port);
            PumpUntil(() => Events.Contains("999"), "the connection (999)");
        }

        public static void Record(SocketClient client, List<string> events, List<QNetEventData> records, List<double> times)
        {
            foreach (ControlEventId id in Enum.GetValues(typeof(ControlEventId)))
            {
                string name = ((int)id).ToString();
                client.AddControlHandler(id, data =>
                {
                    events.Add(name);
                    records.Add(data);
                    times.Add(Time.realtimeSinceStartupAsDouble);
                });
            }
            foreach (ServiceMessageId id in Enum.GetValues(typeof(ServiceMessageId)))
            {
                string name = "s" + (int)id;
                client.AddServiceHandler(id, data =>
                {
                    events.Add(name);
                    records.Add(data);
                    times.Add(Time.realtimeSinceStartupAsDouble);
                });
            }
        }

        // Runs the client's Update (with the given frame time, the engine clock still) until the
        // condition holds; an error Update raises is recorded and the pumping goes on. Fails after
        // 10 s of wall time.
        public void PumpUntil(Func<bool> condition, string what, float deltaTime = 0.0f)
        {
            var watch = Stopwatch.StartNew();
            while (!condition())
            {
                if (watch.ElapsedMilliseconds > 10000)
                    Assert.Fail("no " + what + " within 10 s (client " + Client.State + "); events: " + string.Join(" ", Events.ToArray()) +
                                "; log: " + string.Join(" | ", Log.ToArray()));
                Update(deltaTime);
                Thread.Sleep(1);
            }
        }

        public void Update(float deltaTime)
        {
            try
            {
                Client.Update(deltaTime);
            }
            catch (Exception error)
            {
                Errors.Add(error);
            }
        }

        // One frame: the engine clock moves by the frame time, then the client's Update.
        public void Frame(float deltaTime)
        {
            NetClock.AdvanceClock(deltaTime);
            Update(deltaTime);
        }

        public int Count(string name)
        {
            int count = 0;
            foreach (string seen in Events)
                if (seen == name)
                    ++count;
            return count;
        }

        // Disconnects (when still connected), waits for the client to be Idle and for the server to
        // end its case, and returns what the server received.
        public List<ServerPacket> Finish(string expectedEnd = "client-closed")
        {
            if (Client.State == ConnectionState.Connected || Client.State == ConnectionState.Connecting)
            {
                Client.Disconnect();
                PumpUntil(() => Client.State == ConnectionState.Idle && Events.Contains("998"), "the disconnect (998)");
            }
            return Server.Finish(expectedEnd);
        }

        public void Dispose()
        {
            Application.RegisterLogCallback(null);
            if (Client.State != ConnectionState.Idle)
            {
                Client.Disconnect();
                Client.Disconnect();
            }
            Server.Dispose();
        }
    }
}
