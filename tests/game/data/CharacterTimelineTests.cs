using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // A spawned player character on the test clock: a soldier prefab with every clip the states
    // play, the shared prefabs, a match state and an online controller without a client.
    public class SpawnedSoldier
    {
        public const float Frame = 0.25f;
        public PlayerCharacter player;
        public GameDataHub hub;
        public NetGameController controller;
        public GameObject grenade;
        static readonly List<Object> s_Made = new List<Object>();

        public static readonly Dictionary<string, float> ClipLengths = new Dictionary<string, float>
        {
            { "die", 2.0f }, { "buff", 1.0f }, { "dash", 1.0f }, { "upper_idle", 1.0f }, { "upper_move", 1.0f },
            { "fire", 0.5f }, { "reload", 1.0f }, { "melee", 1.0f },
        };

        static GameObject Made(string name)
        {
            var made = new GameObject(name);
            s_Made.Add(made);
            return made;
        }

        static Transform Child(Transform parent, string name)
        {
            var child = new GameObject(name);
            child.transform.parent = parent;
            return child.transform;
        }

        public static GameObject MakePrefab()
        {
            GameObject soldier = Made("SoldierPrefab");
            Animation animation = soldier.AddComponent<Animation>();
            var names = new Dictionary<string, float> { { CombatNames.IdleClip, 1.0f }, { CombatNames.ThrowClip, 3.0f } };
            foreach (string move in CombatNames.MoveClips)
                names[move] = 1.0f;
            foreach (int kind in new[] { 1, 2, 3, 4 })
                foreach (KeyValuePair<string, float> clip in ClipLengths)
                    names[CombatNames.OfKind(clip.Key, kind)] = clip.Value;
            foreach (KeyValuePair<string, float> clip in names)
                animation.AddClip(GameDataNative.MakeClip(clip.Key, clip.Value), clip.Key);
            soldier.AddComponent<CharacterController>();
            Transform root = Child(soldier.transform, "Root");
            Transform spine = Child(root, "Spine");
            Child(spine, "RightHand");
            Child(spine, "LeftHand");
            Child(soldier.transform, CombatNames.BodyChild);
            Child(soldier.transform, CombatNames.HealEffectChild);
            Child(soldier.transform, CombatNames.RespawnEffectChild).gameObject.active = false;
            Child(soldier.transform, CombatNames.HitEffectChild);
            return soldier;
        }

        public SpawnedSoldier()
        {
            foreach (Object made in s_Made)
                Object.DestroyImmediate(made);
            s_Made.Clear();
            // The time manager's first frames after start-up are not full frames.
            GameDataNative.AdvanceFrame(Frame);
            GameDataNative.AdvanceFrame(Frame);
            var fixture = new GameDataFixture();
            grenade = Made("Grenade");
            grenade.AddComponent<TimedBehaviour>();
            fixture.Extra[CombatNames.GrenadePath] = grenade;
            fixture.Extra[UnitContext.DebrisPath] = Made("Debris");
            fixture.Extra[CombatNames.SoldierFolder + "model_marshal"] = MakePrefab();
            GameObject explosion = Made("Explosion");
            explosion.AddComponent<DamageZone>();
            fixture.Extra[Grenade.ExplosionPath] = explosion;
            fixture.Install();
            GameDataNative.TakeLog();
            hub = GameDataHub.Instance;
            // The weapon models aim along z: a muzzle ahead of the rear point.
            for (int i = 1; i <= 13; ++i)
            {
                Transform model = GameObject.Find("GunModel" + i).transform;
                Child(model, CombatNames.MuzzlePoint).localPosition = new Vector3(0, 0, 1);
                Child(model, CombatNames.RearPoint);
            }
            var shared = GameObject.Find(CombatNames.ResourcesObject).GetComponent<CharacterResources>();
            shared.groundMarkerPrefab = Made("GroundMarker");
            shared.overheadPrefab = Made("Overhead");
            shared.hitEffectPrefab = Made("HitSpark");
            shared.sightPrefab = Made("Sight");
            shared.blastPrefab = Made("Blast");
            shared.blastPrefab.AddComponent<BlastDamage>();
            shared.muzzleFlashPrefabs = new GameObject[5];
            shared.shotPrefabs = new GameObject[5];
            for (int i = 0; i < 5; ++i)
            {
                shared.muzzleFlashPrefabs[i] = Made("Flash" + i);
                shared.shotPrefabs[i] = Made("Shot" + i);
                if (i == 2)
                    shared.shotPrefabs[i].AddComponent<RocketShot>();
                else if (i != 3)
                    shared.shotPrefabs[i].AddComponent<BulletShot>();
            }
            for (int i = 0; i < 8; ++i)
                Child(shared.shotPrefabs[3].transform, "Pellet" + i).gameObject.AddComponent<BulletShot>();
            shared.impactPrefabs = new GameObject[4];
            for (int i = 0; i < 4; ++i)
                shared.impactPrefabs[i] = Made("Impact" + i);
            controller = Made("Controller").AddComponent<NetGameController>();
            var state = (MatchState)hub.CreateNetState();
            // The match spawns the current character from the soldier prefab its text entry names.
            state.Setup(null, new Vector3(1, 0, 2), Quaternion.identity);
            player = (PlayerCharacter)state.Context.character;
            controller.currentActor = player;
            s_Made.Add(player.GetView().model);
            s_Made.Add(player.GetView().groundMarker);
            // The sample soldier holds a kind 0 gun, which has no clips of its own: a rifle of kind 1 instead.
            Hold(25);
        }

        // A weapon of the type set up and attached in the soldier's hand.
        public GunBehaviour Hold(int type)
        {
            GunBehaviour gun = GunBehaviourFactory.Instance.Create(false, (Gun_Type)type);
            gun.Setup(player, player.GetView().modelTransform.position, Quaternion.identity);
            gun.GetRig().modelTransform.parent = player.GetView().modelTransform;
            gun.Attach();
            player.GetProfile().currentWeapon = gun;
            return gun;
        }

        public CharacterStatus Status { get { return player.GetStatus(); } }

        // Frames of the fixed length, each ticking the character, until the condition holds;
        // the number of frames it took, or -1 when it never held within the limit.
        public int RunUntil(System.Func<bool> condition, int limit = 400)
        {
            for (int frame = 1; frame <= limit; ++frame)
            {
                Step();
                if (condition())
                    return frame;
            }
            return -1;
        }

        public void Step()
        {
            GameDataNative.AdvanceFrame(Frame);
            player.Tick(Time.deltaTime);
        }
    }

    public static class CharacterTimelineTests
    {
        [Test]
        public static void ASpawnedSoldierStandsAimingWithItsRecordNumbers()
        {
            var s = new SpawnedSoldier();
            PlayerData record = s.hub.PlayerData.GetRecord(s.player.GetProfile().name);
            Assert.IsTrue(s.player.GetCurrentPrimary() is IdleState);
            Assert.IsTrue(s.player.GetCurrentSecondary() is AimState);
            Assert.AreEqual(record.maxHealth, s.player.GetProfile().health);
            Assert.AreEqual(record.rating, s.Status.baseRating);
            Assert.AreEqual(8, s.player.GetView().model.layer);
            Assert.IsFalse(s.player.GetView().hiddenChild.active);
            Assert.AreEqual(new Vector3(1, 0.31f, 2), s.player.GetView().groundMarker.transform.position);
            Assert.IsTrue(s.player.GetView().animation.IsPlaying(CombatNames.IdleClip));
            Assert.IsNotNull(s.player.Vitals);
            Assert.AreEqual(5, s.player.HitEffects.Copies.Count);
        }

        [Test]
        public static void DeathHidesAfterFiveSecondsAndRespawnsProtectedThreeSecondsLater()
        {
            var s = new SpawnedSoldier();
            s.Status.PrimaryStateCode = 0;
            // The idle state hands over at the first frame; the dying timer starts at the next.
            Assert.AreEqual(22, s.RunUntil(() => s.Status.PrimaryStateCode == 6), "dying until 5 < timer");
            Assert.IsFalse(s.player.GetView().controller.enabled);
            Assert.AreEqual(21, s.RunUntil(() => s.Status.PrimaryStateCode == 7), "hidden until 5 < timer");
            Assert.AreEqual(s.Status.respawnStart + 3000.0, s.Status.protectionEnd);
            Assert.AreEqual(13, s.RunUntil(() => s.Status.PrimaryStateCode == 1), "respawning until 3 < timer");
            Assert.IsTrue(s.player.GetView().controller.enabled);
            Assert.IsTrue(s.player.GetCurrentPrimary() is IdleState);
            Assert.IsTrue(s.player.GetCurrentSecondary() is AimState);
        }

        [Test]
        public static void AReloadKeepsUntilItsClipEndsThenFires()
        {
            var s = new SpawnedSoldier();
            GunBehaviourBase weapon = s.player.GetProfile().currentWeapon;
            weapon.GetState().rounds = 3;
            s.Status.SecondaryStateCode = 2;
            s.Step();
            Assert.IsTrue(s.player.GetCurrentSecondary() is ReloadState);
            s.Status.SecondaryStateCode = 1;
            int frames = s.RunUntil(() => !(s.player.GetCurrentSecondary() is ReloadState));
            Assert.IsTrue(frames >= 4, "the reload clip of 1 s runs out first, after " + frames + " frames");
            Assert.IsTrue(s.player.GetCurrentSecondary() is FireState);
            Assert.AreEqual(weapon.GetState().capacity - 1, weapon.GetState().rounds, "refilled, then the first shot");
        }

        [Test]
        public static void AThrowThrowsOnceOnTheEighthUpdate()
        {
            var s = new SpawnedSoldier();
            s.Status.SecondaryStateCode = 4;
            s.Step();
            Assert.IsTrue(s.player.GetCurrentSecondary() is ThrowState);
            for (int update = 1; update <= 7; ++update)
            {
                s.Step();
                Assert.IsNull(s.player.GetView().throwable, "update " + update);
            }
            s.Step();
            GameObject thrown = s.player.GetView().throwable;
            Assert.IsNotNull(thrown, "the eighth update throws");
            Assert.AreSame(s.player, thrown.GetComponent<TimedBehaviour>().owner);
            s.Step();
            s.Step();
            Assert.AreSame(thrown, s.player.GetView().throwable, "once per entry");
            Object.DestroyImmediate(thrown);
        }

        [Test]
        public static void TheBuffLastsTwentySecondsAfterItsClip()
        {
            var s = new SpawnedSoldier();
            s.Status.PrimaryStateCode = 8;
            Assert.AreEqual(5, s.RunUntil(() => s.Status.buffActive), "one frame to enter, four for the clip of 1 s");
            Assert.AreEqual(1, s.Status.PrimaryStateCode);
            Assert.AreEqual(81, s.RunUntil(() => !s.Status.buffActive), "cleared on the first tick after 20 s");
            Assert.AreEqual(float.MaxValue, s.Status.buffStartTime);
        }

        [Test]
        public static void DamageDuringABuffIsCutAndZeroHealthStartsDeath()
        {
            var s = new SpawnedSoldier();
            CharacterProfile profile = s.player.GetProfile();
            s.Status.buffActive = true;
            var cases = new[] { new KeyValuePair<int, int>(10, 3), new KeyValuePair<int, int>(3, 0) };
            foreach (KeyValuePair<int, int> c in cases)
            {
                int before = profile.health;
                s.player.Vitals.ApplyDamage(c.Key);
                Assert.AreEqual(before - c.Value, profile.health, "damage " + c.Key);
            }
            s.Status.buffActive = false;
            s.player.Vitals.ApplyDamage(profile.health);
            Assert.AreEqual(0, profile.health);
            Assert.AreEqual(0, s.Status.PrimaryStateCode);
            Assert.AreEqual(PlayerVitals.Stopped, s.player.Vitals.lastDamageTime);
            s.player.Vitals.ApplyDamage(5);
            Assert.AreEqual(0, profile.health, "no damage while out of play");
            Object.DestroyImmediate(s.controller.gameObject);
            s.Status.PrimaryStateCode = 1;
            s.player.Vitals.ApplyDamage(5);
            Assert.AreEqual(0, profile.health, "no damage without the online controller");
        }

        [Test]
        public static void ADashMovesOnItsFourthToThirtySecondFramesOnly()
        {
            var s = new SpawnedSoldier();
            Transform model = s.player.GetView().modelTransform;
            s.Status.PrimaryStateCode = 9;
            s.Step();
            Assert.IsTrue(s.player.GetCurrentPrimary() is DashState);
            var moved = new List<int>();
            for (int frame = 1; frame <= 40 && s.Status.PrimaryStateCode == 9; ++frame)
            {
                Vector3 before = model.position;
                GameDataNative.AdvanceFrame(0.02);
                s.player.Tick(Time.deltaTime);
                Vector3 step = model.position - before;
                if (step.x * step.x + step.z * step.z > 1e-8f)
                    moved.Add(frame);
            }
            Assert.AreEqual(29, moved.Count, "frames " + string.Join(",", moved.ConvertAll(f => f.ToString()).ToArray()));
            Assert.AreEqual(4, moved[0]);
            Assert.AreEqual(32, moved[moved.Count - 1]);
        }

        [Test]
        public static void TheMoveDriverWritesTheCodeItsFacingGives()
        {
            var s = new SpawnedSoldier();
            PlayerMoveDriver driver = s.player.GetView().model.GetComponent<PlayerMoveDriver>();
            driver.SendMessage("Start", 0);
            Assert.AreSame(s.player, driver.Actor);
            // The touch handling writes the move vector into the driver's input.
            driver.Input.move = new Vector3(-1, 0, 0);
            driver.SendMessage("Update", 0);
            Assert.AreEqual(2, s.Status.PrimaryStateCode);
            s.Step();
            Assert.IsTrue(s.player.GetCurrentPrimary() is MoveState);
            s.Status.PrimaryStateCode = 9;
            driver.Input.move = new Vector3(0, 0, 1);
            driver.SendMessage("Update", 0);
            Assert.AreEqual(9, s.Status.PrimaryStateCode, "nothing during a dash");
        }
    }
}
