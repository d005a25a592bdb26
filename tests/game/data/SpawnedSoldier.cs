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

        public SpawnedSoldier() : this(true)
        {
        }

        // Without the match, the fixture's resources only: the caller starts the match and adopts
        // its character.
        public SpawnedSoldier(bool withMatch, System.Action<GameDataHub> beforeSpawn = null)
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
            shared.killLabelPrefab = Made("KillLabel");
            shared.killLabelPrefab.AddComponent<QUIBitmapText>();
            shared.overheadEffectA = Made("PointsLarge");
            shared.overheadEffectB = Made("PointsSmall");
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
            if (beforeSpawn != null)
                beforeSpawn(hub);
            if (!withMatch)
                return;
            controller = Made("Controller").AddComponent<NetGameController>();
            var state = (MatchState)hub.CreateNetState();
            // The match spawns the current character from the soldier prefab its text entry names.
            state.Setup(null, new Vector3(1, 0, 2), Quaternion.identity);
            Adopt((PlayerCharacter)state.Context.character);
            controller.currentActor = player;
        }

        // Takes the match's spawned character, to be destroyed with the fixture's objects.
        public void Adopt(PlayerCharacter spawned)
        {
            player = spawned;
            s_Made.Add(player.GetView().model);
            s_Made.Add(player.GetView().groundMarker);
            // The sample soldier holds a kind 0 gun, which has no clips of its own: a rifle of kind 1 instead.
            Hold(25);
        }

        // An object destroyed with the fixture's objects when the next fixture is made.
        public static GameObject Made(string name)
        {
            var made = new GameObject(name);
            s_Made.Add(made);
            return made;
        }

        public static void Keep(Object made) { s_Made.Add(made); }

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
}
