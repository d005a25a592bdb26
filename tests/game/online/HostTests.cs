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

        // The router's fire message reaches the local character's model through the engine's message
        // sending; the receiver there sets the action code by the phase and the weapon's hold flag.
        [Test]
        public static void TheFireActionSetsTheLocalCharactersActionCode()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            CharacterActor character = hub.RefreshCurrentCharacter();
            var model = new GameObject("Model");
            character.GetView().model = model;
            model.AddComponent<FireEventReceiver>().SetOwner(character);
            GunBehaviour gun = GunBehaviourFactory.Instance.Create(false, (Gun_Type)25);
            character.GetProfile().currentWeapon = gun;
            CharacterStatus status = character.GetStatus();
            var cases = new[] {
                new { Name = "press", State = 1, Code = 0, Held = true, Rounds = 5, Phase = ActionPhase.Press, Expected = 1 },
                new { Name = "release of a held weapon", State = 1, Code = 1, Held = true, Rounds = 5, Phase = ActionPhase.Release, Expected = 0 },
                new { Name = "release of a single-shot weapon", State = 1, Code = 0, Held = false, Rounds = 5, Phase = ActionPhase.Release, Expected = 1 },
                new { Name = "release of an empty single-shot weapon", State = 1, Code = 0, Held = false, Rounds = 0, Phase = ActionPhase.Release, Expected = 0 },
                new { Name = "press while reloading", State = 1, Code = 2, Held = true, Rounds = 5, Phase = ActionPhase.Press, Expected = 2 },
                new { Name = "press during action 4", State = 1, Code = 4, Held = true, Rounds = 5, Phase = ActionPhase.Press, Expected = 4 },
                new { Name = "press out of play (state 0)", State = 0, Code = 0, Held = true, Rounds = 5, Phase = ActionPhase.Press, Expected = 0 },
                new { Name = "press out of play (state 6)", State = 6, Code = 0, Held = true, Rounds = 5, Phase = ActionPhase.Press, Expected = 0 },
            };
            foreach (var c in cases)
            {
                status.PrimaryStateCode = c.State;
                status.SecondaryStateCode = c.Code;
                GunState state = gun.GetState();
                state.automatic = c.Held;
                state.rounds = c.Rounds;
                state.fireInterval = 0.0f;
                state.lastShotTime = -100.0f;
                ActionRouter.Instance.Send(ActionKind.Fire, c.Phase);
                Assert.AreEqual(c.Expected, status.SecondaryStateCode, c.Name);
                Assert.AreEqual(c.Held, state.automatic, c.Name + ": the hold flag");
            }
            Object.DestroyImmediate(model);
        }
    }
}
