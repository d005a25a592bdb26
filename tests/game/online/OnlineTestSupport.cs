using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Runtime.CompilerServices;
using System.Threading;
using NetTests;
using QNetSdk;
using ZentroEngine;

namespace ZentroTests
{
    // Test-only internal calls (OnlineTestSupport.cpp).
    public static class OnlineNative
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RunBehaviours();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RunDelayedCalls();
    }

    // The room mode's record of what the clients sent (its "packet" lines).
    public static class RoomRecord
    {
        // "KIND/ID" of each packet of a client, in order.
        public static List<string> Packets(this NetTestServer server, int client)
        {
            var packets = new List<string>();
            foreach (string[] parts in Lines(server, client))
                packets.Add(parts[2] + "/" + parts[3]);
            return packets;
        }

        // The payload (hexadecimal) of each packet KIND/ID of a client.
        public static List<string> Payloads(this NetTestServer server, int client, string kindAndId)
        {
            var payloads = new List<string>();
            foreach (string[] parts in Lines(server, client))
                if (parts[2] + "/" + parts[3] == kindAndId)
                    payloads.Add(parts[6]);
            return payloads;
        }

        static List<string[]> Lines(NetTestServer server, int client)
        {
            var lines = new List<string[]>();
            foreach (string line in server.Lines)
            {
                string[] parts = line.Split(' ');
                if (parts[0] == "packet" && parts[1] == client.ToString())
                    lines.Add(parts);
            }
            return lines;
        }

        public static bool Saw(this NetTestServer server, string prefix)
        {
            return server.Lines.Exists(line => line.StartsWith(prefix));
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
