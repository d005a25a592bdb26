using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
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
        public static void AThrowThrowsOnceAtTheSameMomentOfItsClipAtAnyFrameRate()
        {
            // (frame length, the update that throws): the eighth at about 60 frames a second, and
            // the first that reaches 7.5/60 s into the clip at slower rates. The lengths are binary
            // fractions, so the test clock that later tests read stays on whole quarter seconds'
            // steps.
            var cases = new[] { new KeyValuePair<float, int>(1.0f / 64.0f, 8), new KeyValuePair<float, int>(1.0f / 16.0f, 2),
                                new KeyValuePair<float, int>(0.25f, 1) };
            foreach (KeyValuePair<float, int> c in cases)
            {
                var s = new SpawnedSoldier();
                s.Status.SecondaryStateCode = 4;
                s.Step();
                Assert.IsTrue(s.player.GetCurrentSecondary() is ThrowState);
                int update = 0;
                while (s.player.GetView().throwable == null && update < 20)
                {
                    ++update;
                    GameDataNative.AdvanceFrame(c.Key);
                    s.player.Tick(Time.deltaTime);
                }
                GameObject thrown = s.player.GetView().throwable;
                Assert.AreEqual(c.Value, update, "frames of " + c.Key + " s");
                Assert.AreSame(s.player, thrown.GetComponent<TimedBehaviour>().owner);
                s.Step();
                s.Step();
                Assert.AreSame(thrown, s.player.GetView().throwable, "once per entry, frames of " + c.Key + " s");
                Object.DestroyImmediate(thrown);
            }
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

        // After a hit the health comes back once the delay is over, at its rate a second, up to
        // the maximum; the regeneration equipment (kind 3) makes both 3 s and 33 a second.
        [Test]
        public static void HealthComesBackAfterTheDelayUpToTheMaximum()
        {
            foreach (bool equipped in new[] { false, true })
            {
                var s = new SpawnedSoldier(true, hub => {
                    EquipmentParameter item = hub.Equipment.GetEquipment(3);
                    item.owned = item.equipped = equipped ? 1 : 0;
                });
                string what = equipped ? "with the equipment" : "without";
                PlayerVitals vitals = s.player.Vitals;
                CharacterProfile profile = s.player.GetProfile();
                float delay = equipped ? 3.0f : 5.0f, rate = equipped ? 33.0f : 20.0f;
                vitals.ApplyDamage(60);
                int hurt = profile.health;
                Assert.AreEqual(profile.maxHealth - 60, hurt, what);
                int waiting = (int)(delay / SpawnedSoldier.Frame);
                for (int frame = 0; frame < waiting; ++frame)
                {
                    GameDataNative.AdvanceFrame(SpawnedSoldier.Frame);
                    vitals.gameObject.SendMessage("Update");
                }
                Assert.AreEqual(hurt, profile.health, what + ": nothing within the delay");
                float shown = hurt;
                while (profile.health < profile.maxHealth)
                {
                    GameDataNative.AdvanceFrame(SpawnedSoldier.Frame);
                    vitals.gameObject.SendMessage("Update");
                    shown = Mathf.Min(shown + rate * SpawnedSoldier.Frame, profile.maxHealth);
                    Assert.AreEqual((int)shown, profile.health, what);
                }
                Assert.AreEqual(PlayerVitals.Stopped, vitals.lastDamageTime, what + ": full health stops it");
                GameDataNative.AdvanceFrame(SpawnedSoldier.Frame);
                vitals.gameObject.SendMessage("Update");
                Assert.AreEqual(profile.maxHealth, profile.health, what);
            }
        }

        // The own soldier's vitals find both health displays whether the low one is inactive when
        // they start or an ownerless soldier's vitals (another player's model, the soldier prefab)
        // started before them; those leave the displays alone. A hit to below two fifths shows the
        // low display instead of the normal one, the respawn's ShowNormal the normal one again. A
        // defeat hides both and the needle they share (its pointer too); the respawn shows it again.
        [Test]
        public static void TheOwnSoldiersVitalsDriveBothHealthDisplays()
        {
            foreach (bool lowActive in new[] { true, false })
            {
                foreach (bool ownerlessFirst in new[] { false, true })
                {
                    string what = (lowActive ? "low display active" : "low display inactive") +
                                  (ownerlessFirst ? ", an ownerless soldier started first" : "");
                    var s = new SpawnedSoldier();
                    GameObject normal = SpawnedSoldier.Made("Health Gauge");
                    normal.tag = CombatNames.NormalGaugeTag;
                    normal.AddComponent<GaugeNeedle>();
                    GameObject low = SpawnedSoldier.Made("Low Health Gauge");
                    low.tag = CombatNames.LowGaugeTag;
                    low.AddComponent<LowHealthGauge>();
                    low.active = lowActive;
                    GameObject needle = SpawnedSoldier.Made("Health Needle");
                    GameObject pointer = SpawnedSoldier.Made("Health Needle Pointer");
                    pointer.transform.parent = needle.transform;
                    normal.GetComponent<GaugeNeedle>().needle = needle.transform;
                    low.GetComponent<LowHealthGauge>().needle = needle.transform;
                    if (ownerlessFirst)
                    {
                        PlayerVitals other = SpawnedSoldier.Made("Other Soldier").AddComponent<PlayerVitals>();
                        other.SendMessage("Start", 0);
                        Assert.IsNull(other.LowDisplay, what);
                        Assert.AreEqual(lowActive, low.active, what + ": the ownerless vitals leave the low display alone");
                    }
                    PlayerVitals vitals = s.player.Vitals;
                    vitals.SendMessage("Start", 0);
                    Assert.AreSame(normal, vitals.NormalDisplay, what);
                    Assert.AreSame(low, vitals.LowDisplay, what);
                    Assert.IsFalse(low.active, what + ": the low display starts hidden");
                    CharacterProfile profile = s.player.GetProfile();
                    vitals.ApplyDamage(profile.maxHealth * 7 / 10);
                    Assert.IsTrue(low.active && !normal.active, what + ": a hit below two fifths shows the low display only");
                    Assert.AreEqual((float)((double)profile.health / profile.maxHealth), low.GetComponent<LowHealthGauge>().value, what);
                    vitals.ShowNormal();
                    Assert.IsTrue(normal.active && !low.active, what + ": the respawn shows the normal display only");
                    vitals.ApplyDamage(profile.maxHealth);
                    Assert.IsTrue(!normal.active && !low.active, what + ": a defeat hides both displays");
                    Assert.IsTrue(!needle.active && !pointer.active, what + ": and their needle with its pointer");
                    vitals.ShowNormal();
                    Assert.IsTrue(normal.active && needle.active && pointer.active, what + ": the respawn shows the dial and its needle");
                }
            }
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
