using System.Collections.Generic;
using System.Reflection;
using System.Text;
using NetTests;
using QNetSdk;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // An online match on the game data fixture, whose client is connected to the loopback test
    // server: the server scripts the room and the other players' messages, which reach the match
    // controller through the kit's socket client and dispatcher.
    public sealed class OnlineMatch : System.IDisposable
    {
        public const int MyId = 7;
        public readonly SpawnedSoldier soldier;
        public readonly NetSession session;
        public readonly NetGameController controller;
        public readonly GameDataHub hub;

        public static string Key { get { return "'" + KitSettings.DefaultCipherKey + "'"; } }

        // The room the server puts the client in, its other users and the messages that follow once
        // the client has sent the given number of packets.
        public OnlineMatch(int mode, int owner, int[] others, string afterProfile, int packets = 3, string later = null, int team = -1,
                           bool withUnit = false, string joined = null, float ground = 0.0f)
        {
            soldier = new SpawnedSoldier(false);
            hub = soldier.hub;
            hub.Mode = mode;
            hub.Settings.GetSettings().mode = 0;
            hub.Settings.GetSettings().ResetMatch();
            GameObject scene = SpawnedSoldier.Made("ModeScene");
            ModeSceneA modeScene = scene.AddComponent<ModeSceneA>();
            Transform point = SpawnedSoldier.Made("FlagPoint").transform;
            // The map's ground lies at the height of its spawn points.
            point.position = new Vector3(10, ground, 10);
            modeScene.spawnPoints.Add(point);
            if (withUnit)
                modeScene.unitObjects.Add(Crate());
            session = Joined(owner, others, afterProfile, packets, later, joined);
            NetClientHost.SetClient(session.Client);
            if (team >= 0)
            {
                // As the lobby leaves them: the host with the team and the two anchors.
                SpawnedSoldier.Made("TeamAnchorA").AddComponent<TeamAnchorA>().transform.position = new Vector3(5, 0, 20);
                SpawnedSoldier.Made("TeamAnchorB").AddComponent<TeamAnchorB>().transform.position = new Vector3(5, 0, -20);
                SpawnedSoldier.Made(NetClientHost.ObjectName).AddComponent<NetClientHost>().TeamValue = team;
            }
            controller = SpawnedSoldier.Made("Controller").AddComponent<NetGameController>();
            controller.menuLevel = "";
            controller.StartMatch();
            soldier.Adopt((PlayerCharacter)MatchContext.Current().character);
        }

        // A map's unit: a crate with its parts and a regular and a bonus pickup.
        public static GameObject Crate()
        {
            GameObject unitObject = SpawnedSoldier.Made("Crate");
            var partsChild = new GameObject(UnitStateMachine.PartsChild);
            partsChild.transform.parent = unitObject.transform;
            partsChild.layer = 18;
            UnitParts parts = partsChild.AddComponent<UnitParts>();
            foreach (int layer in new[] { 20, 19 })
            {
                var pickup = new GameObject("Pickup" + layer);
                pickup.transform.parent = unitObject.transform;
                pickup.layer = layer;
                pickup.AddComponent<Pickup>();
                (layer == 20 ? parts.regularPickups : parts.bonusPickups).Add(pickup);
            }
            return unitObject;
        }

        // A client logged in and joined to the server's room with the other users and their profiles,
        // as the lobby leaves it for the match level; JOINED: the room's variable notices the join
        // brings as well, before the match starts.
        public static NetSession Joined(int owner, int[] others, string afterProfile, int packets = 3, string later = null,
                                        string joined = null)
        {
            var room = new StringBuilder("{'service': 9, 'result': 0, 'room': {'id': 5, 'owner': " + owner + ", 'name': 'Arena'}}");
            if (joined != null)
                room.Append(", " + joined);
            foreach (int other in others)
                room.Append(", {'service': 10, 'user': " + other + ", 'name': 'rival" + other + "'}, " + Profile(other));
            string script = "[{'after': 'login'}, {'send': [" + room + "]}, {'after_packets': " + packets + "}, {'send': [" + afterProfile + "]}" +
                            (later ?? "") + "]";
            var session = new NetSession("{'key': " + Key + ", 'login': {'result': 0, 'id': " + MyId + ", 'name': 'me'}, 'time_limit': 15, 'script': " + script + "}");
            session.Client.Send(new ControlRequest3("me"));
            session.PumpUntil(() => session.Client.CurrentRoom != null && session.Client.CurrentRoom.GetUserCount() == others.Length + 1 &&
                                    AllProfiles(session, others), "the room and its users");
            return session;
        }

        static bool AllProfiles(NetSession session, int[] others)
        {
            foreach (int other in others)
            {
                QNetUser user = session.Client.CurrentRoom.GetUser(other);
                if (user == null || !user.HasVariable(QNetUserVarType.Var0))
                    return false;
            }
            return true;
        }

        static string Profile(int user)
        {
            return "{'service': 20, 'user': " + user + ", 'type': 0, 'object': ['object', [['K1', ['text', '" + RemoteModels.NameOf(GameDataNames.CharacterC) +
                   "']], ['K4', ['int', 300]], ['K5', ['int', 250]], ['K6', ['float', 40.0]], ['K8', ['int', 12]], ['K10', ['int', 30]], " +
                   "['K12', ['float', 0.1]], ['K2', ['int', 25]], ['K49', ['bool', false]], ['K14', ['float', 5.5]], ['K15', ['float', 120.0]], " +
                   "['displayName', ['text', 'rival" + user + "']]]]}";
        }

        // A relayed state message from a user; the state code is left out when negative.
        public static string State(int user, int code, float x, long time)
        {
            string codeEntry = code >= 0 ? "['stateCode', ['int', " + code + "]], " : "";
            return "{'service': 25, 'user': " + user + ", 'object': ['object', [['msgType', ['int', 6]], " + codeEntry +
                   "['posState', ['object', [['pose', ['object', [['posX', ['float', " + x.ToString("R") + "]], ['posY', ['float', 0.0]], " +
                   "['posZ', ['float', 2.0]], ['angY', ['float', 90.0]], ['time', ['long', " + time + "]], ['roundTrip', ['long', 50]]]]]]]]]]}";
        }

        public static string Hit(int user, int attacker, int damage, double time)
        {
            return "{'service': 25, 'user': " + user + ", 'object': ['object', [['msgType', ['int', 7]], ['damage', ['int', " + damage + "]], " +
                   "['attacker', ['int', " + attacker + "]], ['flag', ['bool', false]], ['time', ['double', " + time.ToString("R") + "]]]]}";
        }

        public PlayerCharacter Local { get { return soldier.player; } }

        public void Pump(System.Func<bool> condition, string what) { session.PumpUntil(condition, what); }

        // The server's packets of a service request, in order.
        public static List<ServerPacket> Requests(List<ServerPacket> packets, int id)
        {
            return packets.FindAll(p => p.Kind == 2 && p.Id == id);
        }

        public void Dispose()
        {
            NetClientHost.SetClient(null);
            session.Dispose();
        }
    }

    public static class OnlineMatchTests
    {
        static string Hex(string text) { return NetTestSupport.ToHex(Encoding.ASCII.GetBytes(text)).Replace(" ", "").ToLowerInvariant(); }

        [Test]
        public static void RelayedStatesAndHitsReachTheMatchThroughTheKit()
        {
            string messages = string.Join(", ", new[] {
                OnlineMatch.State(OnlineMatch.MyId, 2, 9.0f, 100),
                OnlineMatch.State(9, -1, 3.0f, 100),
                OnlineMatch.Hit(9, 11, 30, 5000.0),
                OnlineMatch.Hit(9, 9, 40, 4000.0),
                OnlineMatch.Hit(9, 9, 50, 4001.0),
                "{'service': 20, 'user': 9, 'type': 9, 'object': ['object', [['health', ['float', 62.5]]]]}",
                "{'service': 20, 'user': 9, 'type': 5, 'object': ['object', [['K31', ['int', 70]]]]}",
                "{'service': 20, 'user': 9, 'type': 6, 'object': ['object', [['K32', ['int', 4]]]]}",
            });
            // After the local player's own hit request, a lethal hit.
            string lethal = ", {'after_packets': 4}, {'send': [" + OnlineMatch.Hit(9, 9, 100000, 4002.0) + "]}";
            using (var match = new OnlineMatch(0, OnlineMatch.MyId, new[] { 9 }, messages, 3, lethal))
            {
                CharacterStatus local = match.Local.GetStatus();
                // A hit at the end of the protection window is dropped, one a millisecond later taken.
                local.respawnStart = 1000.0;
                local.protectionEnd = 4000.0;
                int health = match.Local.GetProfile().health;
                Assert.IsTrue(match.controller.IsCurrentSame(), "the owner holds the authority");
                match.Pump(() => match.controller.RemoteCharacters.Count == 1 && match.Local.GetProfile().health != health, "the remote character and the hit");
                Assert.AreEqual(health - 50, match.Local.GetProfile().health, "only the hit after the window, from its own sender");
                RemoteCharacterActor remote = match.controller.FindActorByUserId(9);
                Assert.IsNotNull(remote, "user 9's character");
                Assert.IsNull(match.controller.FindActorByUserId(OnlineMatch.MyId), "the own state message is ignored");
                Assert.AreEqual(1, remote.GetStatus().PrimaryStateCode, "no state code means standing");
                Assert.IsTrue(remote.GetCurrentPrimary() is RemoteCharacterActor.StandState);
                Assert.AreEqual(RemoteModels.NameOf(GameDataNames.CharacterC), remote.GetView().model.name);
                Assert.AreEqual("rival9", remote.GetProfile().displayText);
                Assert.AreEqual(300, remote.GetProfile().maxHealth);
                Assert.AreEqual(30, remote.GetProfile().currentWeapon.GetState().capacity);
                Assert.AreEqual(12, remote.GetProfile().currentWeapon.GetState().damage);
                Assert.AreEqual(120.0f, remote.GetData().receivedSettingA);
                Assert.IsNotNull(remote.GetView().model.GetComponent<NetObjectTrigger>());
                Assert.AreSame(remote, remote.GetView().model.GetComponent<FireEventReceiver>().owner);
                match.Pump(() => remote.GetData().kills == 4, "the kills variable");
                Assert.AreEqual(62.5f, remote.GetStatus().rating, "the health variable");
                Assert.AreEqual(70, remote.GetData().resultValue, "the points variable, which the standings by points read");

                // A hit on the remote character goes to its user alone, from the local player's id.
                remote.GetView().model.SendMessage("OnHit", new HitRecord(25, OnlineMatch.MyId), 0);
                match.Pump(() => local.PrimaryStateCode == 0, "the lethal hit");
                Assert.AreEqual(4002.0, local.onlineTime, "the last-hit stamp");
                Assert.AreSame(remote, match.controller.lastAttacker);
                Assert.AreEqual(1, match.hub.Settings.GetSettings().matchCountB, "one death");
                List<ServerPacket> packets = match.session.Finish();
                List<ServerPacket> hits = OnlineMatch.Requests(packets, 23);
                Assert.AreEqual(1, hits.Count, "one hit request");
                Assert.IsTrue(hits[0].Payload.StartsWith("0009"), "addressed to user 9: " + hits[0].Payload);
                List<ServerPacket> variables = OnlineMatch.Requests(packets, 19);
                Assert.IsTrue(variables.Count >= 2, "the profile and the action code");
                Assert.IsTrue(variables[0].Payload.StartsWith("0000"), "the profile first");
                Assert.IsTrue(variables[0].Payload.Contains(Hex(RemoteModels.NameOf(GameDataNames.CharacterC))), "the model name");
                Assert.IsTrue(variables[1].Payload.StartsWith("0001"), "then the action code");
                // The defeat: the life state naming user 9 as the last attacker, then the deaths.
                int life = variables.FindIndex(p => p.Payload.StartsWith("0004"));
                int deaths = variables.FindIndex(p => p.Payload.StartsWith("0007"));
                Assert.IsTrue(life > 0 && deaths > life, "the life state, then the deaths");
                Assert.IsTrue(variables[life].Payload.Contains("00034b32310400000009"), "K21 = 9: " + variables[life].Payload);
                Assert.IsTrue(variables[deaths].Payload.Contains("00034b33330400000001"), "K33 = 1: " + variables[deaths].Payload);
            }
        }

        [Test]
        public static void HostilePayloadsAreDroppedAndTheMatchGoesOn()
        {
            string badProfile = "{'service': 20, 'user': 11, 'type': 0, 'object': ['object', [['K1', ['text', '" +
                                RemoteModels.NameOf(GameDataNames.CharacterC) + "']], ['K4', ['text', 'many']]]]}";
            string messages = string.Join(", ", new[] {
                badProfile,
                // No position record; a message type of the wrong kind; a profile of the wrong kinds.
                "{'service': 25, 'user': 9, 'object': ['object', [['msgType', ['int', 6]], ['posState', ['object', [['x', ['int', 1]]]]]]]}",
                "{'service': 25, 'user': 9, 'object': ['object', [['msgType', ['text', 'six']]]]}",
                OnlineMatch.State(11, 1, 4.0f, 100),
                OnlineMatch.State(9, 1, 3.0f, 100),
                "{'service': 20, 'user': 9, 'type': 9, 'object': ['object', [['health', ['text', 'full']]]]}",
            });
            using (var match = new OnlineMatch(0, OnlineMatch.MyId, new[] { 9, 11 }, messages))
            {
                int models = Object.FindObjectsOfType(typeof(NetTransformInterpolator)).Length;
                System.Func<int> warnings = () => match.session.Log.FindAll(line => line.StartsWith("Online match: a ") && line.Contains("was dropped")).Count;
                match.Pump(() => warnings() == 4, "four dropped payloads");
                Assert.IsNotNull(match.controller.FindActorByUserId(9), "user 9's character");
                Assert.IsNull(match.controller.FindActorByUserId(11), "no character from a profile of the wrong kinds");
                Assert.AreEqual(0, match.session.Errors.Count, "nothing escaped the handlers");
                Assert.AreEqual(1, match.controller.RemoteCharacters.Count);
                Assert.AreEqual(models + 1, Object.FindObjectsOfType(typeof(NetTransformInterpolator)).Length, "one remote model, none half-built");
            }
        }

        [Test]
        public static void AUserLeavingTakesItsCharacterAlong()
        {
            // 9's connection drops (14), 12 leaves (12), 13 leaves without a character.
            string messages = OnlineMatch.State(9, 2, 3.0f, 100) + ", " + OnlineMatch.State(11, 1, 5.0f, 100) + ", " +
                              OnlineMatch.State(12, 1, 6.0f, 100) +
                              ", {'service': 14, 'user': 9}, {'service': 12, 'user': 12}, {'service': 12, 'user': 13}";
            using (var match = new OnlineMatch(0, 9, new[] { 9, 11, 12, 13 }, messages))
            {
                Assert.IsFalse(match.controller.IsCurrentSame(), "another user owns the room");
                match.Pump(() => match.session.Client.CurrentRoom.GetUserCount() == 2, "the three users leaving");
                Assert.IsNull(match.controller.FindActorByUserId(9), "the dropped user's character is gone");
                Assert.IsNull(match.controller.FindActorByUserId(12), "the leaver's character is gone");
                RemoteCharacterActor staying = match.controller.FindActorByUserId(11);
                Assert.IsNotNull(staying);
                Assert.AreEqual(1, match.controller.RemoteCharacters.Count);
                // The match's step moves the remote characters' ground markers with their models.
                staying.GetView().modelTransform.position = new Vector3(8, 0, 8);
                GameDataNative.AdvanceFrame(0.1);
                match.hub.TickNetState();
                Assert.AreEqual(new Vector3(8, -0.2f, 8), staying.GetView().groundMarker.transform.position);
                Assert.AreEqual(1, match.controller.PlayerIds.Count);
            }
        }

        [Test]
        // The server grants the first claim of a pickup and refuses the later ones: either answer
        // takes the pickup away on the claimer's device.
        public static void PickupsAreClaimedOnceAndUnitsFallOnlyOnTheAuthority()
        {
            // Login, the profile and the action code come first, then the two claims.
            string answers = ", {'after_packets': 5}, {'send': [{'service': 27, 'result': 0, 'name': 'crate_0'}, " +
                             "{'service': 27, 'result': 1, 'name': 'crate_1'}]}";
            using (var match = new OnlineMatch(0, OnlineMatch.MyId, new[] { 9 }, "", 3, answers))
            {
                GameObject unitObject = SpawnedSoldier.Made("Crate");
                var partsChild = new GameObject(UnitStateMachine.PartsChild);
                partsChild.transform.parent = unitObject.transform;
                partsChild.layer = 18;
                UnitParts parts = partsChild.AddComponent<UnitParts>();
                var pickups = new List<Pickup>();
                for (int i = 0; i < 2; ++i)
                {
                    GameObject pickupObject = SpawnedSoldier.Made("Pickup" + i);
                    pickupObject.layer = 20;
                    pickups.Add(pickupObject.AddComponent<Pickup>());
                    parts.regularPickups.Add(pickupObject);
                }
                var unit = new UnitStateMachine();
                unit.Bind("crate", unitObject, 0, 0, 200);
                parts.SendMessage("Start", 0);
                parts.SendMessage("OnHit", (object)250, 0);
                Assert.AreEqual(1, unit.GetContext().stateCode, "the authority's unit falls");

                foreach (Pickup pickup in pickups)
                {
                    pickup.Activate(Time.time);
                    pickup.transform.position = match.Local.GetView().modelTransform.position;
                }
                for (int frame = 0; frame < 4; ++frame)
                {
                    GameDataNative.AdvanceFrame(0.1);
                    foreach (Pickup pickup in pickups)
                        pickup.SendMessage("Update", 0);
                }
                match.Pump(() => !pickups[0].gameObject.active && !pickups[1].gameObject.active, "the server's answers");
                Assert.IsFalse(pickups[0].released || pickups[1].released, "granted and refused alike, gone");
                List<ServerPacket> claims = OnlineMatch.Requests(match.session.Finish(), 26);
                Assert.AreEqual(2, claims.Count, "one claim each");
                for (int i = 0; i < 2; ++i)
                    Assert.IsTrue(claims[i].Payload.EndsWith(Hex("crate_" + i)), claims[i].Payload);
            }
        }

        // The room's owner binds the map's units at the start and ticks them every frame: a crate
        // shot to pieces falls, drops its pickups (the regular or, one time in ten, the bonus one)
        // and stands again 25 s later, each change published in room variable 2.
        [Test]
        public static void TheOwnerBindsAndTicksTheUnitsAndPublishesTheirStates()
        {
            using (var match = new OnlineMatch(0, OnlineMatch.MyId, new[] { 9 }, "", withUnit: true))
            {
                UnitTable table = MatchContext.Current().modeScene.GetUnitTable();
                Assert.AreEqual(1, table.units.Count, "bound at the start");
                UnitStateMachine unit = table.units[ModeScene.UnitPrefix + "0"];
                UnitParts parts = unit.GetContext().parts;
                Assert.IsTrue(unit.Current is UnitIntactState);
                Assert.IsFalse(parts.regularPickups[0].active, "no pickup before the crate falls");
                parts.SendMessage("OnHit", (object)150, 0);
                GameDataNative.AdvanceFrame(0.1);
                match.controller.StepMatchState();
                Assert.IsTrue(unit.Current is UnitIntactState, "150 of 200");
                parts.SendMessage("OnHit", (object)50, 0);
                GameDataNative.AdvanceFrame(0.1);
                match.controller.StepMatchState();
                Assert.IsTrue(unit.Current is UnitDestroyedState, "200 of 200");
                for (int frame = 0; frame < 4; ++frame)
                {
                    GameDataNative.AdvanceFrame(0.1);
                    match.controller.StepMatchState();
                }
                bool bonus = unit.Current is UnitBonusDropState;
                Assert.IsTrue(bonus || unit.Current is UnitDropState, "dropping after 0.35 s");
                Assert.IsTrue((bonus ? parts.bonusPickups : parts.regularPickups)[0].active, "the dropped pickup shows");
                Assert.AreEqual(ModeScene.UnitPrefix + "0" + (bonus ? UnitParts.BonusSuffix : UnitParts.Separator + "0"),
                                (bonus ? parts.bonusPickups : parts.regularPickups)[0].name, "named after its unit");
                for (int frame = 0; frame < 120 && !(unit.Current is UnitIntactState); ++frame)
                {
                    GameDataNative.AdvanceFrame(0.25);
                    match.controller.StepMatchState();
                }
                Assert.IsTrue(unit.Current is UnitIntactState, "standing again");
                Assert.AreEqual(200, unit.GetContext().hitPoints);
                List<ServerPacket> units = OnlineMatch.Requests(match.session.Finish(), 17).FindAll(p => p.Payload.StartsWith("0002"));
                Assert.AreEqual(4, units.Count, "bound, destroyed, dropping, intact");
            }
        }

        // Another device binds the owner's units from room variable 2 and shows their states; it
        // does not tick them, and its hits do not fell them.
        [Test]
        public static void TheOtherDevicesShowTheUnitsTheOwnerPublishes()
        {
            string units = "{'service': 18, 'user': 9, 'type': 2, 'object': ['object', [['unitIndices', ['int_array', [0, 5]]], " +
                           "['unitCodes', ['int_array', [{0}, 1]]], ['unitValues', ['int_array', [0, 0]]]]]}";
            using (var match = new OnlineMatch(0, 9, new[] { 9 }, units.Replace("{0}", "1"), withUnit: true))
            {
                UnitTable table = MatchContext.Current().modeScene.GetUnitTable();
                Assert.AreEqual(0, table.units.Count, "not the owner: nothing bound at the start");
                match.Pump(() => table.units.Count == 1, "the owner's units");
                UnitStateMachine unit = table.units[ModeScene.UnitPrefix + "0"];
                Assert.IsTrue(unit.Current is UnitDestroyedState, "as the owner says");
                Assert.IsTrue(unit.GetContext().debris.active, "its debris shows");
                for (int frame = 0; frame < 5; ++frame)
                {
                    GameDataNative.AdvanceFrame(0.1);
                    match.controller.StepMatchState();
                }
                Assert.IsTrue(unit.Current is UnitDestroyedState, "not ticked here");
                Assert.AreEqual(1, match.session.Log.FindAll(line => line.Contains("(index 5, state 1) is not one of this map's")).Count,
                                "the unit the map lacks");
                List<ServerPacket> sent = OnlineMatch.Requests(match.session.Finish(), 17);
                Assert.AreEqual(0, sent.FindAll(p => p.Payload.StartsWith("0002")).Count, "nothing published");
            }
            using (var match = new OnlineMatch(0, 9, new[] { 9 }, units.Replace("{0}", "2"), withUnit: true))
            {
                UnitTable table = MatchContext.Current().modeScene.GetUnitTable();
                match.Pump(() => table.units.Count == 1, "the owner's units");
                UnitStateMachine unit = table.units[ModeScene.UnitPrefix + "0"];
                UnitParts parts = unit.GetContext().parts;
                Assert.IsTrue(unit.Current is UnitDropState);
                Assert.IsFalse(unit.GetContext().debris.active, "no debris while dropping");
                Assert.IsTrue(parts.regularPickups[0].active, "the pickup shows");
                Assert.IsFalse(parts.bonusPickups[0].active, "the bonus one does not");
                parts.regularPickups[0].transform.position = match.Local.GetView().modelTransform.position;
                for (int frame = 0; frame < 3; ++frame)
                {
                    GameDataNative.AdvanceFrame(0.1);
                    parts.regularPickups[0].SendMessage("Update", 0);
                }
                List<ServerPacket> claims = OnlineMatch.Requests(match.session.Finish(), 26);
                Assert.AreEqual(1, claims.Count, "claimed once");
                Assert.IsTrue(claims[0].Payload.EndsWith(Hex(ModeScene.UnitPrefix + "0_0")), claims[0].Payload);
            }
        }

        [Test]
        public static void TheOwnerPlacesTheFlagAndCarryingItEarnsPoints()
        {
            // Login, the profile, the action code, team 1's flag and the pickup claim come first.
            string pickupResult = ", {'after_packets': 5}, {'send': [{'service': 27, 'result': 0, 'name': 'FlagTeam1'}]}";
            using (var match = new OnlineMatch(1, OnlineMatch.MyId, new[] { 9 }, OnlineMatch.State(9, 1, 3.0f, 100), 3, pickupResult))
            {
                match.Pump(() => match.controller.RemoteCharacters.Count == 1, "the remote character");
                MatchContext context = MatchContext.Current();
                TeamFlag marker = context.flagMarkers[0];
                Assert.IsNotNull(marker, "two users: team 1's flag");
                Assert.IsNull(context.flagMarkers[1], "no flag for team 2");
                Assert.AreEqual(new Vector3(10, 0, 10), marker.transform.position);
                Transform model = match.Local.GetView().modelTransform;
                // Just outside the pickup distance, then just inside.
                float outside = Mathf.Sqrt(0.9f);
                while (outside * outside < 0.9f)
                    outside += 1e-7f;
                model.position = new Vector3(10 + outside, 0, 10);
                GameDataNative.AdvanceFrame(0.25);
                match.hub.TickNetState();
                Assert.IsFalse(match.Local.GetStatus().headTagFlag, "squared distance 0.9");
                model.position = new Vector3(10 + Mathf.Sqrt(0.89f), 0, 10);
                GameDataNative.AdvanceFrame(0.25);
                match.hub.TickNetState();
                Assert.IsTrue(match.Local.GetStatus().headTagFlag, "squared distance 0.89");
                match.Pump(() => marker.transform.parent == model, "the server's pickup result");

                for (int frame = 0; frame < 10; ++frame)
                {
                    GameDataNative.AdvanceFrame(0.25);
                    match.hub.TickNetState();
                    // The flag stands on its carrier at the carrier's own height (map B's ground
                    // lies below 0), not at a height of its own above the ground.
                    model.position = new Vector3(10 + frame, -1.2f, 10);
                    match.Local.Tick(0.0f);
                    Assert.AreEqual(model.position + new Vector3(0, CharacterActor.CarriedFlagLift, 0), marker.transform.position,
                                    "the carried flag, frame " + frame);
                }
                Assert.AreEqual(20, match.hub.Settings.GetSettings().matchPoints, "2.5 s carried");
                Assert.AreEqual(2.0f, match.Local.GetStatus().matchEarnings, "the points earned: a coin for every ten");
                match.hub.ReleaseNetState();
                Assert.IsFalse(NetClientHost.HasClient(), "the match's end drops the client");
                List<ServerPacket> packets = match.session.Server.Finish("client-closed");
                List<ServerPacket> flags = OnlineMatch.Requests(packets, 17);
                Assert.IsTrue(flags.Count >= 2 && flags[0].Payload.StartsWith("0003"), "team 1's flag published, then taken");
                int points = OnlineMatch.Requests(packets, 19).FindAll(p => p.Payload.StartsWith("0005")).Count;
                Assert.AreEqual(2, points, "the points published twice");
                Assert.AreEqual(28, packets[packets.Count - 1].Id, "the release is the last request");
            }
        }

        [Test]
        public static void DyingWithTheFlagReleasesItWhereTheCarrierFell()
        {
            // Login, the profile, the action code, team 1's flag, the pickup claim, the flag taken
            // and the release request come first. The flag lies on the map's ground: at 0.5 on maps
            // A and C, at -1.2 on map B, where a flag at 0.5 hung in the air.
            string results = ", {'after_packets': 5}, {'send': [{'service': 27, 'result': 0, 'name': 'FlagTeam1'}]}" +
                             ", {'after_packets': 7}, {'send': [{'service': 29, 'result': 0, 'name': 'FlagTeam1'}]}";
            foreach (float ground in new[] { 0.5f, -1.2f })
            {
                using (var match = new OnlineMatch(1, OnlineMatch.MyId, new[] { 9 }, OnlineMatch.State(9, 1, 3.0f, 100), 3, results, ground: ground))
                {
                    match.Pump(() => match.controller.RemoteCharacters.Count == 1, "the remote character");
                    TeamFlag marker = MatchContext.Current().flagMarkers[0];
                    Transform model = match.Local.GetView().modelTransform;
                    model.position = new Vector3(10.2f, ground, 10);
                    GameDataNative.AdvanceFrame(0.25);
                    match.hub.TickNetState();
                    match.Pump(() => marker.transform.parent == model, "the server's pickup result");
                    CharacterStatus status = match.Local.GetStatus();
                    status.PrimaryStateCode = 0;
                    match.Local.UpdatePrimaryState();
                    match.Pump(() => !status.headTagFlag, "the server's release result");
                    Assert.AreEqual(-1, status.onlineIndex, "no flag carried");
                    Assert.IsFalse(marker.shown, "the marker is free");
                    Assert.IsNull(marker.transform.parent);
                    Assert.AreEqual(new Vector3(11.2f, ground, 10), marker.transform.position, "beside the carrier, on the ground at " + ground);
                    List<ServerPacket> flags = OnlineMatch.Requests(match.session.Finish(), 17);
                    Assert.AreEqual(3, flags.Count, "placed, taken and dropped");
                    Assert.IsTrue(flags[2].Payload.StartsWith("0003") && flags[2].Payload.Contains(Hex("pos")), "the full form: " + flags[2].Payload);
                }
            }
        }

        [Test]
        public static void ACarrierLeavingDropsTheFlagForTheOwner()
        {
            string carried = "{'service': 18, 'user': 9, 'type': 3, 'object': ['object', [['K23', ['int', 1]], ['K24', ['int', 9]], ['carried', ['bool', true]]]]}";
            string messages = OnlineMatch.State(9, 1, 3.0f, 100) + ", " + OnlineMatch.State(11, 1, 6.0f, 100);
            string later = ", {'after_packets': 4}, {'send': [" + carried + ", {'service': 12, 'user': 9}]}";
            using (var match = new OnlineMatch(1, OnlineMatch.MyId, new[] { 9, 11 }, messages, 3, later, ground: -1.2f))
            {
                // One update can take user 11's state and the carrier's leaving together, so both
                // remote characters need not be seen at once: 11's comes after the carrier's state.
                match.Pump(() => match.controller.FindActorByUserId(11) != null, "the second remote character");
                match.Pump(() => match.controller.FindActorByUserId(9) == null, "the carrier leaving");
                TeamFlag marker = MatchContext.Current().flagMarkers[0];
                Assert.IsNotNull(marker, "the carried flag");
                Assert.IsFalse(marker.shown);
                Vector3 at = marker.transform.position;
                Assert.AreEqual(-1.2f, at.y, "dropped on the map's ground");
                Assert.IsTrue(Mathf.Abs(at.x - 4.0f) < 0.5f && Mathf.Abs(at.z - 2.0f) < 0.5f, "beside the carrier's last position: " + at);
                List<ServerPacket> flags = OnlineMatch.Requests(match.session.Finish(), 17);
                Assert.IsTrue(flags.Count >= 1 && flags[flags.Count - 1].Payload.StartsWith("0003"), "team 1's flag published");
            }
        }

        // Team 1's flag variable (service 18 from user 9): carried by HOLDER, or free at (X, 0.5, 3).
        static string FlagVariable(int holder, float x = 0)
        {
            string body = holder >= 0
                ? "['K23', ['int', 1]], ['K24', ['int', " + holder + "]], ['carried', ['bool', true]]"
                : "['K23', ['int', 1]], ['pos', ['object', [['x', ['float', " + x.ToString("R") + "]], ['y', ['float', 0.5]], " +
                  "['z', ['float', 3.0]]]]], ['carried', ['bool', false]], ['K24', ['int', -1]]";
            return "{'service': 18, 'user': 9, 'type': 3, 'object': ['object', [" + body + "]]}";
        }

        [Test]
        public static void AJoinerFindsTheFlagAsTheRoomHoldsIt()
        {
            // The join brings the room's flag variable before the match starts (the lobby's last
            // frames), and no later notice repeats it: free, it stands where it says at once; carried
            // by user 9, it waits for 9's character, though 11's state comes first.
            foreach (int holder in new[] { -1, 9 })
            {
                string states = OnlineMatch.State(11, 1, 6.0f, 100) + ", " + OnlineMatch.State(9, 1, 3.0f, 100);
                string what = holder < 0 ? "free" : "carried";
                using (var match = new OnlineMatch(1, 9, new[] { 9, 11 }, states, joined: FlagVariable(holder, 4.5f)))
                {
                    TeamFlag[] markers = MatchContext.Current().flagMarkers;
                    if (holder < 0)
                    {
                        Assert.IsNotNull(markers[0], "the free flag at the match's start");
                        Assert.AreEqual(new Vector3(4.5f, 0.5f, 3), markers[0].transform.position, what);
                        Assert.IsFalse(markers[0].shown, what);
                    }
                    match.Pump(() => match.controller.RemoteCharacters.Count == 2, "two remote characters, " + what);
                    if (holder < 0)
                        continue;
                    RemoteCharacterActor carrier = match.controller.FindActorByUserId(9);
                    Assert.IsTrue(carrier.GetStatus().headTagFlag, "the carrier carries it");
                    Assert.IsFalse(match.controller.FindActorByUserId(11).GetStatus().headTagFlag, "the other does not");
                    Assert.AreSame(markers[0], carrier.GetStatus().headTag);
                    Assert.AreSame(carrier.GetView().modelTransform, markers[0].transform.parent);
                    Assert.IsTrue(markers[0].shown);
                }
            }
        }

        [Test]
        public static void ACarriersLeaveDropsTheFlagOnEveryDeviceAndOnePublishesIt()
        {
            // The owner (9) carries the flag and leaves: every device drops it beside where it drew
            // the carrier; only the successor (the lowest position, here all 0: the lowest id)
            // publishes it. The other user: 11 leaves this device the successor, 3 does not.
            foreach (int other in new[] { 11, 3 })
            {
                bool successor = other > OnlineMatch.MyId;
                string messages = OnlineMatch.State(9, 1, 3.0f, 100) + ", " + OnlineMatch.State(other, 1, 6.0f, 100) + ", " + FlagVariable(9) +
                                  ", {'service': 14, 'user': 9}";
                using (var match = new OnlineMatch(1, 9, new[] { 9, other }, messages, ground: 0.5f))
                {
                    string what = successor ? "the successor" : "not the successor";
                    // One update can take the carrier's state, its flag and its leaving together.
                    match.Pump(() => match.controller.FindActorByUserId(other) != null && MatchContext.Current().flagMarkers[0] != null &&
                                     match.controller.FindActorByUserId(9) == null, "the carrier's connection ending, " + what);
                    TeamFlag marker = MatchContext.Current().flagMarkers[0];
                    Assert.IsNotNull(marker, "the carried flag, " + what);
                    Assert.IsNull(marker.transform.parent, "off the carrier's model, which goes, " + what);
                    Assert.IsFalse(marker.shown, what);
                    Vector3 at = marker.transform.position;
                    Assert.AreEqual(0.5f, at.y, what);
                    Assert.IsTrue(Mathf.Abs(at.x - 4.0f) < 0.5f && Mathf.Abs(at.z - 2.0f) < 0.5f, "beside the carrier, " + what + ": " + at);
                    List<ServerPacket> flags = OnlineMatch.Requests(match.session.Finish(), 17).FindAll(p => p.Payload.StartsWith("0003"));
                    Assert.AreEqual(successor ? 1 : 0, flags.Count, "published by " + what);
                    if (successor)
                        Assert.IsTrue(flags[0].Payload.Contains(Hex("pos")), "the full form: " + flags[0].Payload);
                }
            }
        }

        [Test]
        public static void AFormerCarriersLeaveLeavesTheFlagWithItsCarrier()
        {
            // User 9 carried the flag, then 11 took it: 9's leaving drops nothing, here the owner's.
            string messages = OnlineMatch.State(9, 1, 3.0f, 100) + ", " + OnlineMatch.State(11, 1, 6.0f, 100) + ", " + FlagVariable(9) + ", " +
                              FlagVariable(11) + ", {'service': 14, 'user': 9}";
            using (var match = new OnlineMatch(1, OnlineMatch.MyId, new[] { 9, 11 }, messages))
            {
                match.Pump(() => match.controller.FindActorByUserId(11) != null && match.controller.FindActorByUserId(9) == null &&
                                 match.controller.FindActorByUserId(11).GetStatus().headTagFlag, "11 carrying and 9 gone");
                RemoteCharacterActor carrier = match.controller.FindActorByUserId(11);
                TeamFlag marker = MatchContext.Current().flagMarkers[0];
                Assert.AreSame(marker, carrier.GetStatus().headTag);
                Assert.AreSame(carrier.GetView().modelTransform, marker.transform.parent, "still on its carrier");
                Assert.IsTrue(marker.shown);
                List<ServerPacket> flags = OnlineMatch.Requests(match.session.Finish(), 17).FindAll(p => p.Payload.StartsWith("0003"));
                Assert.AreEqual(0, flags.Count, "no drop of team 1's flag published");
            }
        }

        [Test]
        public static void TiedStandingsKeepTheListOrder()
        {
            string messages = OnlineMatch.State(9, 1, 3.0f, 100) + ", " + OnlineMatch.State(11, 1, 5.0f, 100) + ", " + OnlineMatch.State(12, 1, 6.0f, 100);
            using (var match = new OnlineMatch(0, OnlineMatch.MyId, new[] { 9, 11, 12 }, messages))
            {
                match.Pump(() => match.controller.RemoteCharacters.Count == 3, "three remote characters");
                var order = new List<string>();
                foreach (RemoteCharacterActor remote in match.controller.RemoteCharacters.Values)
                {
                    remote.GetData().resultValue = order.Count == 1 ? 50 : 20;
                    order.Add(remote.GetProfile().displayText);
                }
                match.hub.Settings.GetSettings().matchPoints = 20;
                List<ListedData> list = match.controller.BuildSortedPlayerList(0);
                Assert.AreEqual(order[1], list[0].name, "the most points first");
                Assert.AreEqual(PlayerData.displayText, list[1].name, "the local player leads the tie");
                Assert.AreEqual(order[0], list[2].name);
                Assert.AreEqual(order[2], list[3].name);
                Assert.IsNull(match.controller.BuildSortedPlayerList(2), "mode 2 gives no list");

                // Without room variable 0 the start time is the description's decimal integer; a
                // description that is none is skipped.
                NetRoom room = match.session.Client.CurrentRoom;
                foreach (KeyValuePair<string, double> c in new Dictionary<string, double> { { "1500", 1500.0 }, { "15x0", 0.0 }, { "", 0.0 } })
                {
                    room.Description = c.Key;
                    Assert.AreEqual(c.Value, match.controller.GetRoomStartTime(), "description '" + c.Key + "'");
                }
                var start = new QNetObject();
                start.PutDouble(NetKeys.Get(26), 2500.0);
                room.SetVariable(QNetRoomVarType.Var0, start);
                Assert.AreEqual(2500.0, match.controller.GetRoomStartTime(), "room variable 0");
            }
        }

        static string Life(int user, int killer, bool carried)
        {
            return "{'service': 20, 'user': " + user + ", 'type': 4, 'object': ['object', [['K20', ['bool', " + (carried ? "true" : "false") +
                   "]], ['K35', ['float', 15.5]], ['K21', ['int', " + killer + "]], ['K22', ['text', 'gun25']]]]}";
        }

        [Test]
        public static void DefeatingAPlayerAwardsByMatchKind()
        {
            // match kind, whether the defeated player carried a flag, the points awarded
            foreach (int[] c in new[] { new[] { 0, 1, 0 }, new[] { 1, 1, 100 }, new[] { 1, 0, 20 } })
            {
                string messages = OnlineMatch.State(9, 1, 3.0f, 100) + ", " + Life(9, 11, true) + ", " + Life(9, OnlineMatch.MyId, c[1] == 1) +
                                  ", {'service': 20, 'user': 9, 'type': 7, 'object': ['object', [['K33', ['int', 1]]]]}";
                using (var match = new OnlineMatch(c[0], 9, new[] { 9 }, messages))
                {
                    float rating = match.Local.GetStatus().rating;
                    match.Pump(() => match.controller.RemoteCharacters.Count == 1 && match.controller.FindActorByUserId(9).GetData().deaths == 1,
                               "the defeat's variables");
                    GameSettings record = match.hub.Settings.GetSettings();
                    string what = "kind " + c[0] + " carried " + c[1];
                    Assert.AreEqual(1, record.matchCountA, what + ": one kill, not the one naming user 11");
                    Assert.AreEqual(c[2], record.matchPoints, what);
                    Assert.AreEqual(rating + 15.5f, match.Local.GetStatus().rating, what);
                    float coins = 120.0f + c[2] / MatchKeys.PointsPerCoin;
                    Assert.AreEqual(coins, match.Local.GetStatus().matchEarnings, what + ": the defeated's figure and a coin for every ten points");
                    // The kill label shows the coins the defeat paid over the soldier for two
                    // seconds; a flag match's points raise the overhead effect of their size.
                    var label = (QUIBitmapText)match.Local.ComponentX;
                    Assert.IsTrue(label.gameObject.active, what + ": the kill label");
                    Assert.AreEqual(MatchKeys.KillLabelPrefix + coins + MatchKeys.KillLabelSuffix, label.Text, what + ": the coins the defeat paid");
                    Vector3 model = match.Local.GetView().modelTransform.position;
                    Assert.AreEqual(new Vector3(model.x, model.y + CombatNames.KillLabelHeight, model.z), label.transform.position, what);
                    GameObject large = match.Local.GetView().model.GetComponent<OverheadEffectA>().spawned;
                    GameObject small = match.Local.GetView().model.GetComponent<OverheadEffectB>().spawned;
                    Assert.AreEqual(c[2] == 100, large != null, what + ": the large points effect");
                    Assert.AreEqual(c[2] == 20, small != null, what + ": the small points effect");
                    for (int frame = 0; frame < 8; ++frame)
                    {
                        GameDataNative.AdvanceFrame(0.25);
                        label.gameObject.SendMessage("Update");
                    }
                    Assert.IsTrue(label.gameObject.active, what + ": two seconds are not yet past");
                    GameDataNative.AdvanceFrame(0.25);
                    label.gameObject.SendMessage("Update");
                    Assert.IsFalse(label.gameObject.active, what + ": hidden after two seconds");
                    Assert.AreEqual(0.0f, record.matchEarnings, what + ": booked at the match's end");
                    List<ServerPacket> variables = OnlineMatch.Requests(match.session.Finish(), 19);
                    Assert.AreEqual(1, variables.FindAll(p => p.Payload.StartsWith("0006")).Count, what + ": kills published");
                    Assert.AreEqual(c[0] == 1 ? 1 : 0, variables.FindAll(p => p.Payload.StartsWith("0005")).Count, what + ": points published");
                }
            }
        }

        [Test]
        public static void WithThreeUsersTheOwnerPublishesTeamTwosFlagOnly()
        {
            // Three users: team 2's flag; with both flag variables in the room (free flags in full
            // form, placed where they say), none. The lobby opens its rooms with both variables
            // empty: an empty variable is no flag, and the owner places it as in a room without.
            string present = "", empty = "";
            foreach (int team in new[] { 1, 2 })
            {
                present += "{'service': 18, 'user': 9, 'type': " + (team + 2) + ", 'object': ['object', [['K23', ['int', " + team + "]], " +
                           "['pos', ['object', [['x', ['float', " + team + ".0]], ['y', ['float', 0.5]], ['z', ['float', 3.0]]]]], " +
                           "['carried', ['bool', false]], ['K24', ['int', -1]]]]}, ";
                empty += "{'service': 18, 'user': " + OnlineMatch.MyId + ", 'type': " + (team + 2) + ", 'object': ['object', []]}, ";
            }
            foreach (string variables in new[] { "", present, empty })
            {
                bool placed = variables == present;
                string messages = variables + OnlineMatch.State(9, 1, 3.0f, 100) + ", " + OnlineMatch.State(11, 1, 4.0f, 100);
                using (var match = new OnlineMatch(1, OnlineMatch.MyId, new[] { 9, 11 }, messages))
                {
                    string what = variables == "" ? "no variables" : placed ? "flags in the room" : "empty variables";
                    match.Pump(() => match.controller.RemoteCharacters.Count == 2, "two remote characters, " + what);
                    TeamFlag[] markers = MatchContext.Current().flagMarkers;
                    if (placed)
                    {
                        Assert.AreEqual(new Vector3(1, 0.5f, 3), markers[0].transform.position, "team 1's flag where its variable says");
                        Assert.AreEqual(new Vector3(2, 0.5f, 3), markers[1].transform.position, "team 2's flag where its variable says");
                    }
                    else
                    {
                        Assert.IsNull(markers[0], "no flag of team 1, " + what);
                        Assert.IsNotNull(markers[1], "team 2's flag, " + what);
                        Assert.AreEqual(new Vector3(10, 0, 10), markers[1].transform.position, "team 2's flag at the spawn point, " + what);
                    }
                    List<ServerPacket> flags = OnlineMatch.Requests(match.session.Finish(), 17);
                    Assert.AreEqual(placed ? 0 : 1, flags.Count, "published, " + what);
                    if (!placed)
                        Assert.IsTrue(flags[0].Payload.StartsWith("0004"), flags[0].Payload);
                }
            }
        }

        [Test]
        public static void AFlagCarriedBeforeAnyCharacterWaitsForTheFirstStateMessage()
        {
            string carried = "{'service': 18, 'user': 9, 'type': 3, 'object': ['object', [['K23', ['int', 1]], ['K24', ['int', 9]], ['carried', ['bool', true]]]]}";
            string messages = carried + ", " + OnlineMatch.State(9, 1, 3.0f, 100);
            string later = ", {'after_packets': 3}, {'send': [" + OnlineMatch.State(9, 2, 3.5f, 300) + "]}";
            using (var match = new OnlineMatch(1, 9, new[] { 9 }, messages, 3, later))
            {
                match.Pump(() => match.controller.RemoteCharacters.Count == 1, "the remote character");
                RemoteCharacterActor remote = match.controller.FindActorByUserId(9);
                match.Pump(() => remote.GetStatus().PrimaryStateCode == 2, "the second state message");
                Assert.IsTrue(remote.GetStatus().headTagFlag, "the held flag applied");
                Assert.AreEqual(1, remote.GetStatus().onlineIndex, "team 1");
                var marker = (TeamFlag)remote.GetStatus().headTag;
                Assert.AreSame(remote.GetView().modelTransform, marker.transform.parent);
                Assert.IsTrue(marker.shown);
            }
        }

        [Test]
        public static void TheLocalCharactersPositionAndChangesGoOut()
        {
            using (var match = new OnlineMatch(0, OnlineMatch.MyId, new[] { 9 }, ""))
            {
                GameObject model = match.Local.GetView().model;
                Assert.IsTrue(model.GetComponent<NetPositionSender>().sending, "started by the controller");
                Assert.IsTrue(model.GetComponent<NetStateReporter>().reporting, "enabled by the controller");
                // The HUD's fire pad goes through the action router to the model's receiver.
                ActionRouter.Instance.Send(ActionKind.Fire, ActionPhase.Press);
                Assert.AreEqual(1, match.Local.GetStatus().SecondaryStateCode, "firing");
                ActionRouter.Instance.Send(ActionKind.Fire, ActionPhase.Release);
                match.Local.GetStatus().rating = 100.0f;
                // The first frame sends, after the match's step; then every frame at or after 0.2 s:
                // frames 1 and 4 of 0.1 s.
                for (int frame = 0; frame < 5; ++frame)
                {
                    GameDataNative.AdvanceFrame(0.1);
                    model.SendMessage("Update", 0);
                    match.controller.SendMessage("LateUpdate", 0);
                    if (frame == 1)
                        match.Local.GetStatus().rating = 80.5f;
                }
                // A start and a stop go out in their frames, between two of the five a second: the
                // soldier walks 0.25 a frame of 0.05 s (5 units a second) from x = 0, then stops at 0.5.
                NetPositionSender sender = model.GetComponent<NetPositionSender>();
                sender.timer = 0.0f;
                foreach (float step in new[] { 0.0f, 0.25f, 0.25f, 0.0f })
                {
                    model.transform.position += new Vector3(step, 0, 0);
                    GameDataNative.AdvanceFrame(0.05);
                    model.SendMessage("Update", 0);
                    match.controller.SendMessage("LateUpdate", 0);
                }
                List<ServerPacket> packets = match.session.Finish();
                List<ServerPacket> states = OnlineMatch.Requests(packets, 24);
                Assert.AreEqual(4, states.Count, "two state messages, then the start's and the stop's");
                Assert.IsTrue(states[3].Payload.Contains("706f7358063f000000"), "the stop at x = 0.5: " + states[3].Payload);
                List<ServerPacket> health = OnlineMatch.Requests(packets, 19).FindAll(p => p.Payload.StartsWith("0009"));
                Assert.AreEqual(2, health.Count, "100, then 80.5 once");
                Assert.IsTrue(health[1].Payload.Contains("42a10000"), "80.5: " + health[1].Payload);
            }
        }

        [Test]
        public static void TheLocalPlayerStartsAtItsTeamsAnchor()
        {
            var cases = new Dictionary<int, Vector3> { { 0, new Vector3(5, 0, 20) }, { 1, new Vector3(5, 0, -20) }, { 2, Vector3.zero } };
            foreach (KeyValuePair<int, Vector3> c in cases)
            {
                using (var match = new OnlineMatch(0, OnlineMatch.MyId, new[] { 9 }, "", 3, null, c.Key))
                {
                    Assert.AreEqual(c.Value, match.Local.GetView().modelTransform.position, "team " + c.Key);
                    Assert.AreEqual(c.Value, NetClientHost.Instance.SpawnPosition, "the host keeps it, team " + c.Key);
                }
            }
        }

        [Test]
        public static void ALostConnectionDropsTheClientAndItsHandlers()
        {
            using (var match = new OnlineMatch(0, OnlineMatch.MyId, new[] { 9 }, "", 3, ", {'hold': 0.5}, {'close': true}", team: 0))
            {
                SocketClient client = match.session.Client;
                // What the match has earned so far, which must not reach the next one.
                GameSettings record = match.hub.Settings.GetSettings();
                record.matchPoints = 40;
                record.matchCountA = 3;
                record.matchCountB = 2;
                record.matchEarnings = 12.0f;
                match.Local.GetStatus().matchEarnings = 12.0f;
                NetGameController.standings = match.controller.BuildSortedPlayerList(0);
                match.Pump(() => !NetClientHost.HasClient(), "the lost connection's clean-up");
                Assert.AreEqual(ConnectionState.Idle, client.State, "the kept client is idle again");
                Assert.IsFalse(match.controller.HasClient);
                Assert.IsNull(match.hub.NetState, "the match state is released");
                Assert.IsNull(match.Local.GetView().model, "its local character with it");
                Assert.AreEqual("0 0 0 0 0", record.matchPoints + " " + record.matchCountA + " " + record.matchCountB + " " +
                                record.matchEarnings + " " + match.Local.GetStatus().matchEarnings, "the match's results");
                Assert.IsNull(NetGameController.standings, "the standings");
                Assert.IsNull(NetGameController.instance, "the controller is no longer the running one");
                string ended = match.session.Log.Find(line => line.StartsWith("Online match: the connection "));
                Assert.AreEqual("Online match: the connection was closed by the server, back to ", ended,
                                string.Join(" | ", match.session.Log.ToArray()));
            }
        }

        // A match whose state is still held when the next one starts (the next match's start releases
        // it): the release ends the old match's connection, never the new one's.
        [Test]
        public static void AHeldMatchStateReleasedByTheNextMatchLeavesItWhole()
        {
            using (var first = new OnlineMatch(0, OnlineMatch.MyId, new[] { 9 }, ""))
            using (NetSession next = OnlineMatch.Joined(OnlineMatch.MyId, new[] { 9 }, ""))
            {
                SocketClient old = first.session.Client;
                NetClientHost.SetClient(next.Client);
                var controller = SpawnedSoldier.Made("Next Controller").AddComponent<NetGameController>();
                controller.menuLevel = "";
                controller.StartMatch();
                Assert.IsTrue(controller.HasClient, "the new match keeps its client");
                Assert.AreSame(next.Client, NetClientHost.Client, "and the kept client is the new one");
                Assert.AreEqual(ConnectionState.Connected, next.Client.State);
                Assert.AreNotEqual(ConnectionState.Connected, old.State, "the old match's connection ended with its state");
                Assert.AreSame(controller.MatchState, first.hub.NetState);
                List<ServerPacket> profile = OnlineMatch.Requests(next.Finish(), 19);
                Assert.IsTrue(profile.Count >= 2, "the new match announced its profile and action code: " + profile.Count);
            }
        }
    }

    // The remote character's states and the position history, on characters the test makes.
    public static class RemoteCharacterTests
    {
        static RemoteCharacterActor Spawned(SpawnedSoldier s)
        {
            var remote = new RemoteCharacterActor(RemoteModels.NameOf(GameDataNames.CharacterC));
            GameObject prefab = RemoteModels.Prefab(remote.GetProfile().name);
            GameObject body = prefab.transform.Find(CombatNames.BodyChild).gameObject;
            if (body.GetComponent<Renderer>() == null)
                body.AddComponent<MeshRenderer>();
            remote.Spawn(prefab, new Vector3(4, 0, 4), Quaternion.identity);
            SpawnedSoldier.Keep(remote.GetView().model);
            remote.GetStatus().PrimaryStateCode = 1;
            remote.EquipWeapon(30, 12, 40.0f, 0.1f, 25, false);
            return remote;
        }

        // Counts a state's entries and exits.
        class Counted : RemoteCharacterActor.StandState
        {
            public int enters, exits;
            public override void Enter(CharacterActor actor) { ++enters; base.Enter(actor); }
            public override void Exit(CharacterActor actor) { ++exits; base.Exit(actor); }
        }

        class CountedDead : RemoteCharacterActor.DeadState
        {
            public int enters;
            public override void Enter(CharacterActor actor) { ++enters; base.Enter(actor); }
        }

        [Test]
        public static void StateCodesEnterTheRemoteStates()
        {
            var s = new SpawnedSoldier(false);
            RemoteCharacterActor remote = Spawned(s);
            var stand = new Counted();
            var dead = new CountedDead();
            remote.GetStateSet().states[0] = stand;
            remote.GetStateSet().states[2] = dead;
            CharacterStatus status = remote.GetStatus();
            foreach (int code in new[] { 1, 1 })
            {
                status.PrimaryStateCode = code;
                remote.ChangeState();
            }
            Assert.AreEqual(2, stand.enters, "code 1 re-enters standing");
            Assert.AreEqual(1, stand.exits, "after its exit");
            foreach (int code in new[] { 0, 0 })
            {
                status.PrimaryStateCode = code;
                remote.ChangeState();
            }
            Assert.AreEqual(1, dead.enters, "two code-0 messages enter dying once");
            Assert.IsTrue(remote.IsDead());
            Assert.IsFalse(remote.GetView().controller.enabled);

            status.PrimaryStateCode = 6;
            remote.ChangeState();
            Assert.IsFalse(remote.GetView().mainRenderer.enabled, "hidden");
            Assert.AreEqual(remote.SpawnPosition, remote.GetView().modelTransform.position);
            status.PrimaryStateCode = 7;
            remote.ChangeState();
            Assert.IsTrue(remote.GetView().mainRenderer.enabled, "revealed at the spawn");
            Assert.IsTrue(remote.GetView().controller.enabled);

            status.PrimaryStateCode = 6;
            remote.ChangeState();
            remote.GetView().modelTransform.position = new Vector3(8, 0, 8);
            status.PrimaryStateCode = 7;
            remote.ChangeState();
            Assert.IsFalse(remote.GetView().mainRenderer.enabled, "moved first: still hidden");
            status.PrimaryStateCode = 3;
            remote.ChangeState();
            Assert.IsTrue(remote.GetView().mainRenderer.enabled, "a move code reveals it");

            status.PrimaryStateCode = 42;
            remote.ChangeState();
            Assert.IsNull(remote.GetCurrentPrimary(), "a code outside 0-10 leaves no state");
        }

        [Test]
        public static void LeavingStandOrMoveStopsTheActionClipForSomeCodes()
        {
            // from code, to code, whether the action clip stops
            foreach (int[] c in new[] { new[] { 1, 8, 1 }, new[] { 1, 10, 0 }, new[] { 3, 10, 1 } })
            {
                var s = new SpawnedSoldier(false);
                RemoteCharacterActor remote = Spawned(s);
                remote.GetStatus().PrimaryStateCode = c[0];
                remote.ChangeState();
                string action = remote.GetAnimationName(0);
                Assert.IsTrue(remote.IsPlaying(action), "the action clip plays in code " + c[0]);
                remote.GetStatus().PrimaryStateCode = c[1];
                remote.ChangeState();
                Assert.AreEqual(c[2] == 0, remote.IsPlaying(action), "from " + c[0] + " to " + c[1]);
            }
        }

        [Test]
        public static void TheOverheadLabelsFollowTheModelAndShowTheHealth()
        {
            var s = new SpawnedSoldier(false);
            RemoteCharacterActor remote = Spawned(s);
            RemoteCharacterData data = remote.GetData();
            data.healthLabel = SpawnedSoldier.Made("HealthLabel");
            data.healthLabel.AddComponent<QUIBitmapText>();
            data.nameLabel = SpawnedSoldier.Made("NameLabel");
            foreach (float health in new[] { 100.0f, 62.5f })
            {
                remote.GetStatus().rating = health;
                remote.Tick(0.1f);
                Assert.AreEqual(health.ToString(System.Globalization.CultureInfo.InvariantCulture), data.healthLabel.GetComponent<QUIBitmapText>().Text);
            }
            Assert.AreEqual("62.5", data.healthLabel.GetComponent<QUIBitmapText>().Text);
            Vector3 at = remote.GetView().modelTransform.position;
            Assert.AreEqual(at + new Vector3(0, 2.5f, 0), data.nameLabel.transform.position);
            Assert.AreEqual(at + new Vector3(0, 2.0f, 0), data.healthLabel.transform.position);
            GameObject model = remote.GetView().model;
            remote.Despawn();
            Assert.IsNull(data.nameLabel);
            Assert.IsNull(remote.GetView().model, "the model goes too");
            Assert.IsTrue(model != null, "still there until the frame ends");
            OnlineNative.RunDelayedCalls();
            Assert.IsTrue(model == null, "destroyed at the frame's end");
        }

        [Test]
        public static void IndicatorsSitAtTheViewportPointOrItsEdge()
        {
            Assert.AreEqual(new Vector3(0, 0, NetMatchState.IndicatorDepth), NetMatchState.IndicatorPosition(new Vector2(0.5f, 0.5f)), "the centre");
            Assert.AreEqual(new Vector3(120, -80, NetMatchState.IndicatorDepth), NetMatchState.IndicatorPosition(new Vector2(0.75f, 0.25f)));
            // Outside the view: where the line from the centre leaves the rectangle.
            Assert.AreEqual(new Vector2(1.0f, 0.75f), NetMatchState.ClipToRect(new Vector2(1.5f, 1.0f)), "the right edge");
            Assert.AreEqual(new Vector2(0.5f, 0.0f), NetMatchState.ClipToRect(new Vector2(0.5f, -3.0f)), "the bottom edge");
            Assert.AreEqual(new Vector2(0.0f, 0.0f), NetMatchState.ClipToRect(new Vector2(-1.0f, -1.0f)), "a corner");
        }

        static PositionState At(float x, double time, double roundTrip = 50)
        {
            var pose = new QNetObject();
            pose.PutFloat(PositionState.PositionXKey, x);
            var holder = new QNetObject();
            holder.PutObject(PositionState.PoseKey, pose);
            PositionState state = PositionState.FromObject(holder);
            state.Time = time;
            state.RoundTrip = roundTrip;
            return state;
        }

        static NetTransformInterpolator Interpolator(RemoteCharacterActor actor)
        {
            NetTransformInterpolator interpolator = actor.GetView().model.GetComponent<NetTransformInterpolator>();
            interpolator.Activate();
            return interpolator;
        }

        [Test]
        public static void TheHistoryInterpolatesBehindTheClockAndCatchesUp()
        {
            var s = new SpawnedSoldier(false);
            RemoteCharacterActor remote = Spawned(s);
            NetTransformInterpolator history = Interpolator(remote);
            Transform model = remote.GetView().modelTransform;
            model.position = new Vector3(0, 0, 0);
            history.backTime = 250.0;
            history.AddState(At(0.0f, 1000.0));
            history.AddState(At(3.0f, 1300.0));
            // now - 250 = 1150: halfway between the two states, wherever the model stood.
            history.Step(1400.0, 0.001f);
            Assert.AreEqual(new Vector3(1.5f, 0, 0), model.position, "interpolated");
            // Every state older than now - 250: the model stands at the newest.
            model.position = new Vector3(0, 0, 0);
            history.Step(2000.0, 0.5f);
            Assert.AreEqual(new Vector3(3.0f, 0, 0), model.position, "at the newest state");

            // Extrapolation from the last velocity: 10 units a second, 0.2 s on.
            history.mode = NetTransformInterpolator.InterpolationMode.Extrapolation;
            model.position = new Vector3(3.0f, 0, 0);
            history.Step(1500.0, 0.1f);
            Vector3 predicted = new Vector3(3.0f + 10.0f * 0.2f, 0, 0);
            Assert.AreEqual(Vector3.Lerp(new Vector3(3.0f, 0, 0), predicted, 0.1f * 10.0f), model.position, "extrapolated");

            for (int i = 0; i < 19; ++i)
                history.AddState(At(4.0f + i, 1400.0 + i));
            Assert.AreEqual(20, history.count);
            Assert.AreEqual(1300.0, history.states[19].Time, "the 21st state pushed out the oldest");
        }

        // A soldier walking 5.5 units a second, its place sent five times a second, drawn at 30 frames
        // a second: every frame the model stands where its player was the back time before, and
        // where it stopped once the back time has passed after its stop.
        [Test]
        public static void AWalkingSoldierIsDrawnTheBackTimeBehindItsPlayer()
        {
            var s = new SpawnedSoldier(false);
            RemoteCharacterActor remote = Spawned(s);
            NetTransformInterpolator history = Interpolator(remote);
            Transform model = remote.GetView().modelTransform;
            history.backTime = 250.0;
            System.Func<double, float> walked = ms => 5.5f * (float)(System.Math.Min(ms, 2000.0) / 1000.0);
            for (int frame = 0; frame <= 90; ++frame)
            {
                double now = frame * 1000.0 / 30.0;
                if (frame % 6 == 0)
                    history.AddState(At(walked(now), now));
                history.Step(now, 1.0f / 30.0f);
                if (now >= 450.0)
                    Assert.AreNear(walked(now - 250.0), model.position.x, 0.05, "drawn at " + now + " ms");
            }
            Assert.AreEqual(11.0f, model.position.x, "where it stopped");
        }

        // States 251 ms apart (the sender's frames are slow) that come 130 ms after their time, drawn
        // at 32 frames a second: a back time of the round trips alone (250 ms) passes the newest state
        // before the next one comes, and the model would stand still, then jump. The back time
        // follows how late the states come, so that in every frame the model stands where its player
        // was the back time before; a pause of the states (a defeat, a stalled device) leaves it
        // as it was.
        [Test]
        public static void LateStatesLengthenTheBackTimeAndAPauseDoesNot()
        {
            var s = new SpawnedSoldier();
            RemoteCharacterActor remote = Spawned(s);
            NetTransformInterpolator history = Interpolator(remote);
            Transform model = remote.GetView().modelTransform;
            LatencyMonitor monitor = s.controller.onlinePlayer.latency;
            s.controller.onlinePlayer.latency = new LatencyMonitor(null);
            s.controller.onlinePlayer.latency.AddSample(30.0);
            const double Apart = 251.0, Late = 130.0, Frame = 31.25, PauseFrom = 4000.0, PauseTo = 6000.0;
            System.Func<double, float> walked = ms => 5.5f * (float)(ms / 1000.0);
            double stamp = 0.0;
            for (int frame = 0; frame * Frame <= 9000.0; ++frame)
            {
                double now = frame * Frame;
                for (; stamp + Late <= now; stamp += Apart)
                    if (stamp < PauseFrom || stamp > PauseTo)
                        history.AddState(At(walked(stamp), stamp));
                if (history.count == 0)
                    continue;
                history.UpdateBackTime();
                history.Step(now, (float)(Frame / 1000.0));
                string at = "drawn at " + now + " ms, back time " + history.backTime;
                Assert.IsTrue(history.backTime >= 250.0 && history.backTime <= Apart + Late + Frame, at);
                if (now >= 1000.0 && (now < PauseFrom || now > PauseTo + 2 * Apart))
                    Assert.AreNear(walked(now - history.backTime), model.position.x, 0.05, at);
            }
            s.controller.onlinePlayer.latency = monitor;
        }

        [Test]
        public static void TheBackTimeFollowsBothRoundTrips()
        {
            var s = new SpawnedSoldier();
            RemoteCharacterActor remote = Spawned(s);
            NetTransformInterpolator history = Interpolator(remote);
            LatencyMonitor monitor = s.controller.onlinePlayer.latency;
            var cases = new[] { new[] { 30.0, 50.0, 250.0 }, new[] { 500.0, 900.0, 900.0 }, new[] { 100.0, 100.0, 400.0 } };
            foreach (double[] c in cases)
            {
                s.controller.onlinePlayer.latency = new LatencyMonitor(null);
                s.controller.onlinePlayer.latency.AddSample(c[0]);
                history.AddState(At(0, 1000.0, c[1]));
                history.UpdateBackTime();
                Assert.AreEqual(c[2], history.backTime, "round trips " + c[0] + " and " + c[1]);
            }
            s.controller.onlinePlayer.latency = monitor;

            // A dead remote character buffers its states but does not move.
            remote.GetStatus().PrimaryStateCode = 0;
            Transform model = remote.GetView().modelTransform;
            Vector3 before = model.position;
            int count = history.count;
            history.AddState(At(50.0f, 2000.0));
            history.SendMessage("Update", 0);
            Assert.AreEqual(before, model.position, "the dead do not move");
            Assert.AreEqual(count + 1, history.count);
        }

        // The match's end tears its controller down (and with it the server clock the history reads)
        // while the remote models stand until the level changes: their frames go on without it.
        [Test]
        public static void ARemoteModelHoldsStillOnceTheMatchControllerIsGone()
        {
            var s = new SpawnedSoldier();
            RemoteCharacterActor remote = Spawned(s);
            NetTransformInterpolator history = Interpolator(remote);
            Transform model = remote.GetView().modelTransform;
            history.AddState(At(0.0f, 1000.0));
            history.AddState(At(3.0f, 1300.0));
            Vector3 before = model.position;
            double backTime = history.backTime;
            NetGameController running = NetGameController.instance;
            NetGameController.instance = null;
            try
            {
                typeof(NetTransformInterpolator).GetMethod("Update", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(history, null);
            }
            finally
            {
                NetGameController.instance = running;
            }
            Assert.AreEqual(before, model.position, "no clock, no move");
            Assert.AreEqual(backTime, history.backTime);
        }
    }
}
