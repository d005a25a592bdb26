using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Runtime.CompilerServices;
using System.Threading;
using QNetSdk;
using ZentroEngine;

namespace ZentroTests
{
    // Test-only internal calls (OnlineTestSupport.cpp).
    public static class OnlineNative
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RunBehaviours();
    }

    // One of the loopback servers (the room mode of the test server, the configuration server) in a
    // process of its own: its output lines as they come, the port of its first line. Every wait is
    // bounded.
    public sealed class ServerProcess : IDisposable
    {
        readonly Process m_Process;
        readonly List<string> m_Lines = new List<string>();
        readonly Thread m_Reader;
        readonly string m_File;
        public readonly int Port;

        public ServerProcess(string script, string arguments, string fileContent = null)
        {
            if (fileContent != null)
            {
                m_File = Path.Combine(Path.GetTempPath(), "online-test-" + Guid.NewGuid().ToString("N") + ".json");
                File.WriteAllText(m_File, fileContent.Replace('\'', '"'));
                arguments = arguments.Replace("FILE", m_File);
            }
            var start = new ProcessStartInfo("/usr/bin/python3", script + " " + arguments);
            start.UseShellExecute = false;
            start.RedirectStandardOutput = true;
            m_Process = Process.Start(start);
            var firstLine = new ManualResetEvent(false);
            m_Reader = new Thread(() =>
            {
                string line;
                while ((line = m_Process.StandardOutput.ReadLine()) != null)
                {
                    lock (m_Lines)
                        m_Lines.Add(line);
                    firstLine.Set();
                }
                firstLine.Set();
            });
            m_Reader.Start();
            if (!firstLine.WaitOne(15000))
                Fail(script + " reported no port within 15 s");
            string first = Lines.Count > 0 ? Lines[0] : "";
            if (!first.StartsWith("port "))
                Fail(script + "'s first line is \"" + first + "\", not its port");
            Port = int.Parse(first.Substring(5));
        }

        void Fail(string message)
        {
            Dispose();
            Assert.Fail(message);
        }

        public List<string> Lines
        {
            get
            {
                lock (m_Lines)
                    return new List<string>(m_Lines);
            }
        }

        // The room server's record of what the clients sent: "KIND/ID" of each packet of a client.
        public List<string> Packets(int client)
        {
            var packets = new List<string>();
            foreach (string line in Lines)
            {
                string[] parts = line.Split(' ');
                if (parts[0] == "packet" && parts[1] == client.ToString())
                    packets.Add(parts[2] + "/" + parts[3]);
            }
            return packets;
        }

        // The payload (hexadecimal) of each packet KIND/ID of a client.
        public List<string> Payloads(int client, string kindAndId)
        {
            var payloads = new List<string>();
            foreach (string line in Lines)
            {
                string[] parts = line.Split(' ');
                if (parts[0] == "packet" && parts[1] == client.ToString() && parts[2] + "/" + parts[3] == kindAndId)
                    payloads.Add(parts[6]);
            }
            return payloads;
        }

        public bool Saw(string prefix)
        {
            foreach (string line in Lines)
                if (line.StartsWith(prefix))
                    return true;
            return false;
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
            m_Reader.Join(2000);
            if (m_File != null && File.Exists(m_File))
                File.Delete(m_File);
        }
    }

    // A lobby scene made in the test: the network host under its fixed name and the lobby with its
    // error indicator and update prompt, over the game data's fixture, pointed at a configuration
    // server. Frames run the engine's behaviours on the test clock.
    public sealed class LobbyScene : IDisposable
    {
        public readonly GameObject HostObject;
        public readonly GameObject LobbyObject;
        public readonly NetLobbyController Lobby;
        public readonly GameObject ErrorIndicator;
        public readonly GameObject UpdatePrompt;
        public readonly List<string> Log = new List<string>();
        public readonly List<bool> ConfigResults = new List<bool>();
        public int DownloadFailures;

        public LobbyScene(int configPort)
        {
            NetLobbySettings.ConfigAddress = "http://127.0.0.1:" + configPort + "/server.cfg";
            HostObject = new GameObject(NetClientHost.ObjectName);
            HostObject.AddComponent<NetClientHost>();
            LobbyObject = new GameObject("Lobby");
            ErrorIndicator = new GameObject("Error Indicator");
            UpdatePrompt = new GameObject("Update Prompt");
            Lobby = LobbyObject.AddComponent<NetLobbyController>();
            Lobby.errorIndicator = ErrorIndicator;
            Lobby.updatePrompt = UpdatePrompt;
            Lobby.configResultCallback = result => ConfigResults.Add(result);
            Lobby.downloadFailedCallback = () => ++DownloadFailures;
        }

        public void Frame(float seconds)
        {
            GameDataNative.AdvanceFrame(seconds);
            OnlineNative.RunBehaviours();
            foreach (string line in GameDataNative.TakeLog().Split('\n'))
                if (line.Length > 0)
                    Log.Add(line);
        }

        // Frames of the given length until the condition holds; fails after 10 s of wall time.
        public Func<string> Describe = () => "";

        public void RunUntil(Func<bool> condition, string what, float seconds = 0.0f)
        {
            var watch = Stopwatch.StartNew();
            while (!condition())
            {
                if (watch.ElapsedMilliseconds > 10000)
                    Assert.Fail("no " + what + " within 10 s; log: " + string.Join(" | ", Log.ToArray()) + "; " + Describe());
                Frame(seconds);
                Thread.Sleep(1);
            }
        }

        // Whole frames of the given length adding up to the time.
        public void Advance(float total, float step)
        {
            for (float passed = 0.0f; passed < total - 0.0001f; passed += step)
                Frame(step);
        }

        // The levels the lobby asked the engine to load (none of them is in the test's build).
        public List<string> LoadedLevels
        {
            get
            {
                var levels = new List<string>();
                foreach (string line in Log)
                    if (line.StartsWith("Level '"))
                        levels.Add(line.Substring(7, line.IndexOf('\'', 7) - 7));
                return levels;
            }
        }

        public void Dispose()
        {
            SocketClient client = Lobby != null ? Lobby.Client : null;
            if (client != null && client.State != ConnectionState.Idle)
            {
                client.Disconnect();
                client.Disconnect();
            }
            NetClientHost.SetClient(null);
            foreach (GameObject made in new[] { LobbyObject, HostObject, ErrorIndicator, UpdatePrompt })
                if (made != null)
                    ZentroEngine.Object.DestroyImmediate(made);
        }
    }
}
