using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // A target that keeps what it was hit with.
    public class HitReceiver : MonoBehaviour
    {
        public List<object> hits = new List<object>();
        void OnHit(object hit) { hits.Add(hit); }
    }

    public static class WeaponTests
    {
        static GameObject Target(string name, int layer, Vector3 at)
        {
            var target = new GameObject(name);
            target.layer = layer;
            target.transform.position = at;
            target.AddComponent<HitReceiver>();
            return target;
        }

        [Test]
        public static void SingleShotWeaponsFireOncePerEntryAndGoBackToAiming()
        {
            foreach (int type in new[] { 28, 34 })
            {
                var s = new SpawnedSoldier();
                GunBehaviour gun = s.Hold(type);
                int full = gun.GetState().rounds;
                s.Status.SecondaryStateCode = 1;
                s.RunUntil(() => s.player.GetCurrentSecondary() is AimState && s.Status.SecondaryStateCode == 0, 40);
                Assert.AreEqual(full - 1, gun.GetState().rounds, "type " + type + " fired once");
                Assert.IsFalse(gun.CanFire(), "type " + type + " is not automatic");
            }
        }

        [Test]
        public static void ARemoteWeaponSpendsNoRoundsAndAShotgunSpendsEight()
        {
            var s = new SpawnedSoldier();
            GunBehaviour remote = GunBehaviourFactory.Instance.Create(true, (Gun_Type)25);
            remote.GetState().capacity = 5;
            remote.Setup(s.player, Vector3.zero, Quaternion.identity);
            remote.Attach();
            remote.Fire();
            Assert.AreEqual(5, remote.GetState().rounds);
            Assert.AreEqual(Time.time, remote.GetState().lastShotTime);

            GunBehaviour shotgun = s.Hold(31);
            int damage = shotgun.GetState().damage;
            shotgun.GetState().rounds = 3;
            shotgun.Fire();
            Assert.AreEqual(-5, shotgun.GetState().rounds, "the magazine goes negative");
            Assert.IsTrue(shotgun.IsEmpty());
            var pool = (EffectPool)shotgun.GetRig().shotPool;
            GameObject spread = pool.Copies.Find(copy => copy.active);
            BulletShot[] pellets = spread.GetComponentsInChildren<BulletShot>(true);
            Assert.AreEqual(8, pellets.Length);
            foreach (BulletShot pellet in pellets)
            {
                Assert.AreEqual(damage / 8, pellet.damage, "truncate(damage × 0.125)");
                Assert.AreSame(shotgun, pellet.weapon);
            }
        }

        [Test]
        public static void ABulletSparesItsShooterAndHitsAnotherSoldierWithTheLocalIdentifier()
        {
            var s = new SpawnedSoldier();
            s.controller.onlinePlayer.networkId = 42;
            GunBehaviour rifle = (GunBehaviour)s.player.GetProfile().currentWeapon;
            rifle.Fire();
            var pool = (EffectPool)rifle.GetRig().shotPool;
            BulletShot bullet = pool.Copies.Find(copy => copy.active).GetComponent<BulletShot>();
            Assert.AreEqual(rifle.GetState().damage, bullet.damage);
            bullet.Touch(s.player.GetView().model);
            Assert.IsFalse(bullet.gameObject.active);
            Assert.IsFalse(rifle.GetRig().impacts[0].active, "no impact on the shooter");

            GameObject dummy = Target(CombatNames.CharacterPrefix + "Dummy", 8, new Vector3(5, 0, 5));
            bullet.gameObject.active = true;
            bullet.Touch(dummy);
            Assert.IsTrue(rifle.GetRig().impacts[0].active);
            Assert.AreEqual(new Vector3(5, 1, 5), rifle.GetRig().impacts[0].transform.position);
            var hit = (HitRecord)dummy.GetComponent<HitReceiver>().hits[0];
            Assert.AreEqual(rifle.GetState().damage, hit.damage);
            Assert.AreEqual(42, hit.attackerId);
            // Another player's soldier of the same kind (its model named as the shooter's) is hit.
            s.player.GetProfile().name = CombatNames.CharacterPrefix + "_Marshal_Soldier";
            GameObject twin = Target(s.player.GetProfile().name, 8, new Vector3(-5, 0, 5));
            bullet.gameObject.active = true;
            bullet.Touch(twin);
            Assert.AreEqual(1, twin.GetComponent<HitReceiver>().hits.Count, "a soldier of the shooter's name is not the shooter");

            // Surfaces show their impact code's object at the bullet; other layers show none.
            var surfaces = new Dictionary<int, int> { { 10, 2 }, { 11, 3 }, { 14, 1 } };
            foreach (KeyValuePair<int, int> c in surfaces)
            {
                GameObject wall = Target("Wall", c.Key, Vector3.zero);
                bullet.Touch(wall);
                Assert.IsTrue(rifle.GetRig().impacts[c.Value].active, "layer " + c.Key);
                Object.DestroyImmediate(wall);
            }
            rifle.Impact(Vector3.zero, 4);
            GameObject crate = Target("Crate", 18, Vector3.zero);
            bullet.Touch(crate);
            Assert.AreEqual(rifle.GetState().damage, (int)crate.GetComponent<HitReceiver>().hits[0], "a boxed int for units");
            Assert.IsNull(s.controller.lastAttacker, "no attacker recorded without authority");
            Object.DestroyImmediate(crate);
            Object.DestroyImmediate(dummy);
        }

        [Test]
        public static void ABlastDealsHalfFromTwoAndAQuarterUnitsAndARocketBlowsUpHalfASecondAfterItsShot()
        {
            var s = new SpawnedSoldier();
            GunBehaviour3 launcher = (GunBehaviour3)s.Hold(28);
            int damage = launcher.GetState().damage;
            launcher.Impact(new Vector3(0, 0, 0), 0);
            BlastDamage blast = launcher.Blasts.Copies.Find(copy => copy.active).GetComponent<BlastDamage>();
            var cases = new Dictionary<float, int> { { 2.25f, (int)(damage * 0.5f) }, { 2.2f, damage } };
            foreach (KeyValuePair<float, int> c in cases)
            {
                GameObject dummy = Target(CombatNames.CharacterPrefix + "Dummy", 8, new Vector3(c.Key, 0, 0));
                blast.Touch(dummy);
                Assert.AreEqual(c.Value, ((HitRecord)dummy.GetComponent<HitReceiver>().hits[0]).damage, "at " + c.Key);
                Object.DestroyImmediate(dummy);
            }

            launcher.Fire();
            var shots = (EffectPool)launcher.GetRig().shotPool;
            RocketShot rocket = shots.Copies.Find(copy => copy.active).GetComponent<RocketShot>();
            Vector3 launched = rocket.transform.position;
            int frame = 0;
            while (rocket.gameObject.active && frame < 10)
            {
                GameDataNative.AdvanceFrame(0.125);
                rocket.SendMessage("Update", 0);
                ++frame;
            }
            Assert.AreEqual(4, frame, "blown up on the frame 0.5 s after the shot");
            Assert.IsTrue((rocket.transform.position - launched).magnitude > 0, "it flew");
            Assert.AreEqual(2, launcher.Blasts.Copies.FindAll(copy => copy.active).Count);
        }

        // Each equipment item owned and equipped, at the soldier's spawn (health, regeneration,
        // speed) and at its gun's attach (damage and sight, magazine); -1 is none.
        [Test]
        public static void EachEquipmentItemChangesItsFigureAtSpawnOrAttach()
        {
            Dictionary<string, int> damages = null;
            foreach (int kind in new[] { -1, 0, 1, 2, 3, 4 })
            {
                var s = new SpawnedSoldier(true, hub => {
                    damages = new Dictionary<string, int>();
                    foreach (GunParameters record in hub.GunTable.Guns)
                        damages[record.key] = record.damage;
                    if (kind < 0)
                        return;
                    EquipmentParameter item = hub.Equipment.GetEquipment(kind);
                    item.owned = 1;
                    item.equipped = 1;
                });
                string what = "equipment kind " + kind;
                PlayerData soldier = s.player.Record;
                CharacterProfile profile = s.player.GetProfile();
                var gun = (GunBehaviour)profile.currentWeapon;
                int baseDamage = damages[gun.Record.key];
                int capacity = gun.Record.capacity;
                Assert.AreEqual(kind == 2 ? soldier.maxHealth + (int)(soldier.maxHealth * 0.5f) : soldier.maxHealth, profile.maxHealth, what);
                Assert.AreEqual(profile.maxHealth, profile.health, what + ": full health");
                Assert.AreEqual(kind == 4 ? soldier.moveSpeed + soldier.moveSpeed * 0.2f : soldier.moveSpeed, profile.moveSpeed, what);
                Assert.AreEqual(kind == 3 ? 3.0f : 5.0f, s.player.Vitals.regenerationDelay, what);
                Assert.AreEqual(kind == 3 ? 33.0f : 20.0f, s.player.Vitals.regenerationRate, what);
                Assert.AreEqual(kind == 1 ? 2 * capacity : capacity, gun.GetState().capacity, what);
                Assert.AreEqual(gun.GetState().capacity, gun.GetState().rounds, what + ": a full magazine");
                Assert.AreEqual(kind == 0, gun.GetRig().sightShown, what + ": the sight");
                Assert.AreEqual(kind == 0 ? baseDamage + (int)(baseDamage * 0.1f) : baseDamage, gun.GetState().damage, what);
                // Later spawns in the same run attach the same record again: the raise stays one,
                // and the record keeps the gun's own damage.
                int raised = gun.GetState().damage;
                s.Hold(gun.GetState().gunType);
                GunBehaviour again = s.Hold(gun.GetState().gunType);
                Assert.AreEqual(raised, again.GetState().damage, what + ": raised once");
                Assert.AreEqual(baseDamage, gun.Record.damage, what + ": the record unchanged");
            }
        }

        // The sight's beam reaches along the aim to the first object on the sight's layers, and
        // 20 units when there is none within 1000.
        [Test]
        public static void TheLaserSightsBeamEndsAtTheFirstObjectOnItsLayers()
        {
            var s = new SpawnedSoldier(true, hub => {
                EquipmentParameter item = hub.Equipment.GetEquipment(0);
                item.owned = 1;
                item.equipped = 1;
            });
            var gun = (GunBehaviour)s.player.GetProfile().currentWeapon;
            GunRig rig = gun.GetRig();
            Transform beam = new GameObject(CombatNames.SightBeam).transform;
            beam.parent = rig.sight.transform;
            SpawnedSoldier.Keep(beam.gameObject);
            Vector3 aim = (rig.muzzlePoint.position - rig.rearPoint.position).normalized;
            gun.Tick(SpawnedSoldier.Frame);
            Assert.AreEqual(20.0f, beam.localScale.y, "nothing ahead");
            Assert.AreNear(0.0, Vector3.Angle(aim, beam.up), 1e-3);
            // layer, distance to the box's near face: layers 8, 10, 11 and 14 stop the beam
            foreach (int[] c in new[] { new[] { 10, 6 }, new[] { 8, 4 }, new[] { 14, 9 }, new[] { 0, 20 }, new[] { 9, 20 } })
            {
                GameObject box = SpawnedSoldier.Made("Box");
                box.layer = c[0];
                box.transform.position = rig.muzzlePoint.position + aim * (c[1] + 0.5f);
                box.transform.rotation = Quaternion.LookRotation(aim);
                box.AddComponent("BoxCollider");
                gun.Tick(SpawnedSoldier.Frame);
                Assert.AreNear(c[1], beam.localScale.y, 1e-3, "a box on layer " + c[0]);
                Object.DestroyImmediate(box);
            }
        }

        [Test]
        public static void AGunWithoutAModelIsNotEquipped()
        {
            var s = new SpawnedSoldier();
            GunBehaviour gun = GunBehaviourFactory.Instance.Create(false, (Gun_Type)25);
            GameObject prefab = s.hub.GunTable.GetModelPrefab((Gun_Type)25);
            var models = (Dictionary<Gun_Type, GameObject>)typeof(GunTable).GetField("modelPrefabs",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(s.hub.GunTable);
            models.Remove((Gun_Type)25);
            string error = GameDataFixture.ErrorOf(() => gun.Setup(s.player, Vector3.zero, Quaternion.identity));
            GameDataFixture.Contains("gun25", error);
            models[(Gun_Type)25] = prefab;
        }

        [Test]
        public static void AGrenadeExplodesAfterItsFuseIntoAZoneThatHalvesFromTwoAndAQuarterUnits()
        {
            var s = new SpawnedSoldier();
            FollowCamera follow = SpawnedSoldier.Made("CameraRig").AddComponent<FollowCamera>();
            ((MatchState)s.hub.NetState).Context.followCamera = follow;
            var thrown = new GameObject("Thrown");
            new GameObject(Grenade.BodyChild).transform.parent = thrown.transform;
            Grenade grenade = thrown.AddComponent<Grenade>();
            grenade.Launch(s.player);
            Assert.IsTrue(grenade.flying);
            int frames = 0;
            while (!grenade.exploded && frames < 10)
            {
                Assert.IsFalse(follow.Shaking, "no shake in flight");
                GameDataNative.AdvanceFrame(0.25);
                grenade.SendMessage("Update", 0);
                ++frames;
            }
            Assert.AreEqual(5, frames, "1.0 s of flight is not above the fuse");
            Assert.IsTrue(follow.Shaking, "the blast shakes the follow camera");
            GameObject explosion = s.player.GetView().explosion;
            Assert.AreSame(grenade.explosion, explosion);
            Assert.AreEqual(1.0f, explosion.transform.position.y);
            Assert.IsFalse(thrown.transform.Find(Grenade.BodyChild).gameObject.active);
            DamageZone zone = explosion.GetComponent<DamageZone>();
            Assert.IsTrue(zone.armed);
            Assert.AreSame(s.player, zone.source);

            explosion.transform.position = Vector3.zero;
            var cases = new Dictionary<float, int> { { 2.249f, 80 }, { 2.25f, 40 } };
            foreach (KeyValuePair<float, int> c in cases)
            {
                GameObject dummy = Target("Target" + CombatNames.CharacterTag, 8, new Vector3(c.Key, 0, 0));
                zone.Touch(dummy);
                var hit = (DamageMessage)dummy.GetComponent<HitReceiver>().hits[0];
                Assert.AreEqual(c.Value, hit.damage, "at " + c.Key);
                Assert.IsTrue(hit.confirmed);
                Object.DestroyImmediate(dummy);
            }
            // A zone caused by another soldier of the same kind spares characters but still hits units.
            var remote = (CharacterActor)PlayerCharacterFactory.Instance.Create(s.player.GetProfile().name);
            zone.Arm(80.0f, remote);
            GameObject spared = Target("Target" + CombatNames.CharacterTag, 8, Vector3.zero);
            GameObject crate = Target("Crate", 18, Vector3.zero);
            zone.Touch(spared);
            zone.Touch(crate);
            Assert.AreEqual(0, spared.GetComponent<HitReceiver>().hits.Count);
            Assert.AreEqual(80, (int)crate.GetComponent<HitReceiver>().hits[0]);
            foreach (GameObject made in new[] { spared, crate, explosion, thrown })
                Object.DestroyImmediate(made);
        }

        [Test]
        public static void AShuffleKeepsEveryElementOnce()
        {
            var one = new List<int> { 7 };
            ListShuffler<int>.Shuffle(one);
            Assert.AreEqual(7, one[0]);
            var many = new int[20];
            for (int i = 0; i < many.Length; ++i)
                many[i] = i;
            ListShuffler<int>.Shuffle(many);
            var sorted = new List<int>(many);
            sorted.Sort();
            for (int i = 0; i < sorted.Count; ++i)
                Assert.AreEqual(i, sorted[i]);
        }
    }
}
