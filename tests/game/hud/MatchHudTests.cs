using System.Collections;
using System.Collections.Generic;
using System.IO;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // Counts the fire messages the HUD's router sends to the soldier's model.
    public class FireCounter : MonoBehaviour
    {
        public List<ActionPhase> phases = new List<ActionPhase>();

        void OnFire(ActionPhase phase) { phases.Add(phase); }
    }

    // A match HUD over a spawned soldier, with every text, sprite and button it writes, started as
    // the engine starts it (its coroutine stepped over the frame it waits).
    public class HudFixture
    {
        public SpawnedSoldier s;
        public MatchHud hud;
        readonly List<Object> made = new List<Object>();

        T Part<T>(string name) where T : Component
        {
            var holder = new GameObject(name);
            made.Add(holder);
            return holder.AddComponent<T>();
        }

        public HudFixture(double sinceStart = 0.0, System.Action beforeStart = null)
        {
            s = new SpawnedSoldier();
            var holder = new GameObject("MatchHud");
            made.Add(holder);
            hud = holder.AddComponent<MatchHud>();
            hud.nameText = Part<QUIBitmapText>("Name");
            hud.weaponIcon = Part<QUISprite>("Weapon");
            hud.weaponText = Part<QUIBitmapText>("WeaponText");
            hud.firePad = Part<QUISprite>("FirePad");
            hud.movePad = Part<QUISprite>("MovePad");
            hud.timeDial = Part<QUIRadialSprite>("Dial");
            hud.loadoutIcon = Part<QUISprite>("Loadout");
            hud.skillAButton = Part<QUIButton>("SkillA");
            hud.skillBButton = Part<QUIButton>("SkillB");
            hud.thirdActionButton = Part<QUIButton>("Third");
            hud.timeText = Part<QUIBitmapText>("Time");
            hud.clipText = Part<QUIBitmapText>("Clip");
            hud.reserveText = Part<QUIBitmapText>("Reserve");
            hud.earningsText = Part<QUIBitmapText>("Earnings");
            hud.skillAIcon = Part<QUISprite>("SkillAIcon");
            hud.skillACount = Part<QUIBitmapText>("SkillACount");
            hud.skillBIcon = Part<QUISprite>("SkillBIcon");
            hud.skillBCount = Part<QUIBitmapText>("SkillBCount");
            hud.startHidden = new GameObject("StartHidden");
            made.Add(hud.startHidden);
            s.controller.localStartTime = NetGameController.Now() - sinceStart;
            if (beforeStart != null)
                beforeStart();
            IEnumerator start = hud.Start();
            Assert.IsTrue(start.MoveNext(), "the HUD waits a frame");
            // The engine runs the HUD's Update in the frame its coroutine waits.
            hud.gameObject.SendMessage("Update");
            Assert.IsNull(hud.character, "inert until then");
            Assert.IsFalse(start.MoveNext());
            Assert.AreSame(s.player, hud.character);
        }

        // Puts the match's start so far back on the server clock that SECONDS are left.
        public void Leave(float seconds)
        {
            hud.matchStart = NetGameController.Now() - (HudTexts.MatchSeconds - seconds) * 1000.0;
            hud.remaining = seconds;
        }

        public void Frame(double seconds)
        {
            GameDataNative.AdvanceFrame(seconds);
            hud.gameObject.SendMessage("Update");
        }

        public void Destroy()
        {
            foreach (Object o in made)
                Object.DestroyImmediate(o);
        }
    }

    public static class MatchHudTests
    {
        [Test]
        public static void TheClockCountsDownFromTheRoomsStartOnTheServerClock()
        {
            var f = new HudFixture(120000.0);
            Assert.AreEqual(180.0f, f.hud.remaining, "joined 120 000 ms after the start");
            Assert.AreEqual(180.0f, f.hud.dialPeriod);
            Assert.AreEqual(90.0f, f.hud.timeDial.StartAngle);
            Assert.IsFalse(f.hud.startHidden.active);
            f.Destroy();

            // The elapsed milliseconds are taken in double precision before they become a float.
            var cases = new[] { new { now = 120000.0, start = 0.0, left = 180.0f }, new { now = 1.0e12 + 299000.0, start = 1.0e12, left = 1.0f },
                                new { now = 500.0, start = 1500.0, left = 301.0f } };
            foreach (var c in cases)
                Assert.AreEqual(c.left, MatchHud.RemainingAt(c.now, c.start), "server " + c.now + ", start " + c.start);
        }

        // The gun's icon is a plain square: its name beside it says which gun the rounds are of.
        [Test]
        public static void TheGunsNameStandsBesideItsIcon()
        {
            var f = new HudFixture();
            GunParameters gun = f.s.hub.GunTable.GetGun(f.s.player.GetProfile().currentWeapon.GetState().name);
            Assert.IsTrue(gun.textA.Length > 0, "the gun record has a name");
            Assert.AreEqual(gun.textA, f.hud.weaponText.Text);
            f.Destroy();
        }

        [Test]
        public static void TheTimeTextShowsWholeMinutesAndSecondsInTwoDigits()
        {
            var f = new HudFixture();
            f.Leave(66.15f);
            f.Frame(0.25);
            Assert.AreNear(65.9, f.hud.remaining, 1e-4);
            Assert.AreEqual("01:05", f.hud.timeText.Text, "65.9 s left");
            // A frame longer than the engine's longest frame time (its delta time is clamped) still
            // takes its whole length off the clock, which follows the server's.
            f.Frame(2.0);
            Assert.IsTrue(Time.deltaTime < 1.0f, "the engine clamps the frame's time");
            Assert.AreNear(63.9, f.hud.remaining, 1e-3);
            Assert.AreEqual("01:03", f.hud.timeText.Text, "63.9 s left");
            f.Destroy();
            var cases = new Dictionary<float, string> { { 300.0f, "05:00" }, { 59.99f, "00:59" }, { 0.5f, "00:00" }, { 600.0f, "10:00" } };
            foreach (KeyValuePair<float, string> c in cases)
                Assert.AreEqual(c.Value, MatchHud.TimeText(c.Key), c.Key + " s");
        }

        [Test]
        public static void TheDialTurnsInWholeFiveDegreeSteps()
        {
            var f = new HudFixture();
            Assert.AreEqual(300.0f, f.hud.dialPeriod);
            float shown = f.hud.timeDial.CutAngle;
            Assert.AreEqual(0.0f, shown, "the turn starts with the whole disc shown, not the nothing a full turn shows");
            var changes = new List<int>();
            for (int frame = 1; frame <= 60 * 13; ++frame)
            {
                f.Frame(1.0 / 60);
                float angle = f.hud.timeDial.CutAngle;
                if (angle == shown)
                    continue;
                Assert.AreEqual(5.0f, angle - shown, "frame " + frame);
                shown = angle;
                changes.Add(frame);
            }
            Assert.AreEqual(3, changes.Count, "13 s at 1.2 degrees a second");
            Assert.IsTrue(changes[0] >= 250 && changes[0] <= 251, "the first step after about 4.2 s, at frame " + changes[0]);
            Assert.IsTrue(f.hud.dialStep >= 0.0f && f.hud.dialStep < 5.0f);
            f.Destroy();
        }

        [Test]
        public static void TheMovePadPicksForwardBackwardOrASide()
        {
            var f = new HudFixture();
            CharacterStatus status = f.s.Status;
            f.s.player.GetView().modelTransform.rotation = Quaternion.identity;
            // The pad's angle a gives the direction (cos a, 0, sin a); the soldier aims along +z.
            var cases = new[] {
                new { degrees = 90.0f, code = 4 }, new { degrees = 45.0f, code = 4 }, new { degrees = 135.0f, code = 4 },
                new { degrees = 270.0f, code = 5 }, new { degrees = 0.0f, code = 3 }, new { degrees = 180.0f, code = 2 },
                new { degrees = 44.0f, code = 3 }, new { degrees = 224.0f, code = 2 }, new { degrees = 226.0f, code = 5 },
            };
            foreach (var c in cases)
            {
                float a = c.degrees * (3.1415927f / 180.0f);
                f.hud.OnMovePad(null, 2, 1.0f, a, null);
                Assert.AreEqual(c.code, status.PrimaryStateCode, c.degrees + " degrees");
                Assert.AreEqual(new Vector3(Mathf.Cos(a), 0, Mathf.Sin(a)), status.moveDirection);
                Assert.AreEqual(HudTexts.MovePadPressed, f.hud.movePad.FrameName);
            }
            f.hud.OnMovePad(null, 3, 0, 0, null);
            Assert.AreEqual(1, status.PrimaryStateCode, "released: standing");
            Assert.AreEqual(HudTexts.MovePadIdle, f.hud.movePad.FrameName);
            status.PrimaryStateCode = 8;
            f.hud.OnMovePad(null, 2, 1.0f, 0.0f, null);
            Assert.AreEqual(8, status.PrimaryStateCode, "a buff is not interrupted");
            f.Destroy();

            // Exactly 45 and 135 degrees from the aim are forward and backward.
            Vector3 up = new Vector3(0, 1, 0), aim = new Vector3(0, 0, 1);
            Assert.AreEqual(45.0f, Vector3.Angle(aim, new Vector3(1, 0, 1)));
            Assert.AreEqual(4, MatchHud.MoveCode(aim, new Vector3(1, 0, 1), up));
            Assert.AreEqual(135.0f, Vector3.Angle(aim, new Vector3(1, 0, -1)));
            Assert.AreEqual(5, MatchHud.MoveCode(aim, new Vector3(1, 0, -1), up));
            Assert.AreEqual(3, MatchHud.MoveCode(aim, new Vector3(1, 0, 0), up));
            Assert.AreEqual(2, MatchHud.MoveCode(aim, new Vector3(-1, 0, 0), up));
        }

        [Test]
        public static void TheFirePadFiresWhileHeldAndTurnsTheAim()
        {
            var f = new HudFixture();
            var counter = f.s.player.GetView().model.AddComponent<FireCounter>();
            GunState rounds = f.s.player.GetProfile().currentWeapon.GetState();
            rounds.rounds = 5;
            f.Frame(1.0);
            f.hud.OnFirePad(null, 1, 1.0f, 0.0f, null);
            Assert.IsTrue(f.hud.firing);
            Assert.AreEqual(HudTexts.FirePadPressed, f.hud.firePad.FrameName);
            Vector3 forward = f.s.player.GetView().modelTransform.forward;
            Assert.AreNear(1.0, forward.x, 1e-5, "a pad angle of 0 aims along +x");
            f.Frame(0.1);
            f.hud.OnFirePad(null, 3, 0, 0, null);
            Assert.IsFalse(f.hud.firing);
            Assert.AreEqual(HudTexts.FirePadIdle, f.hud.firePad.FrameName);
            Assert.AreEqual("Press Press Release", string.Join(" ", counter.phases.ConvertAll(p => p.ToString()).ToArray()),
                            "pressed, held for a frame, released");
            f.s.Status.SecondaryStateCode = 4;
            f.hud.OnFirePad(null, 2, 1.0f, 1.0f, null);
            Assert.IsFalse(f.hud.firing, "not while throwing");
            f.s.Status.SecondaryStateCode = 0;
            f.hud.OnFirePad(null, 3, 0, 0, null);

            // A press within the gun's interval since its last shot fires once the interval has
            // passed, the finger held still (no further pad event).
            GunState gun = f.s.player.GetProfile().currentWeapon.GetState();
            gun.lastShotTime = Time.time;
            f.hud.OnFirePad(null, 1, 1.0f, 0.0f, null);
            Assert.IsFalse(f.hud.firing, "within the interval the press does not fire yet");
            Assert.IsTrue(f.hud.fireHeld);
            f.Frame(gun.fireInterval + 0.05);
            Assert.IsTrue(f.hud.firing, "the held press fires once the gun can");
            f.hud.OnFirePad(null, 3, 0, 0, null);
            Assert.IsFalse(f.hud.firing || f.hud.fireHeld, "let go");
            f.Frame(gun.fireInterval + 0.05);
            Assert.IsFalse(f.hud.firing, "nothing fires once the finger is gone");
            f.Destroy();
        }

        [Test]
        public static void ANegativeClipIsShownAndKeptAsZeroWithNoReserveAndReloadNeedsRoom()
        {
            var f = new HudFixture();
            GunState rounds = f.s.player.GetProfile().currentWeapon.GetState();
            rounds.rounds = -3;
            rounds.spare = 40;
            f.Frame(0.1);
            Assert.AreEqual(0, rounds.rounds);
            Assert.AreEqual("0", f.hud.clipText.Text);
            Assert.AreEqual("", f.hud.reserveText.Text, "no reserve figure: the guns keep none");
            f.hud.OnReload(null, 3, 0, 0, null);
            Assert.AreEqual(2, f.s.Status.SecondaryStateCode, "an empty clip reloads");
            f.s.Status.SecondaryStateCode = 0;
            rounds.rounds = rounds.capacity;
            f.hud.OnReload(null, 3, 0, 0, null);
            Assert.AreEqual(0, f.s.Status.SecondaryStateCode, "a full clip does not");
            f.Destroy();
        }

        [Test]
        public static void ASkillUsedUpStaysDisabledForTheRestOfTheMatch()
        {
            SkillParameters buff = null;
            var f = new HudFixture(0.0, () => {
                buff = GameDataHub.Instance.Skills.GetSkill(1);
                buff.owned = 1;
                buff.equipped = 1;
                buff.valueA = 1;
            });
            Assert.AreSame(buff, f.hud.skillA);
            Assert.IsNull(f.hud.skillB);
            Assert.IsTrue(f.hud.skillBButton.disabled, "no second skill");
            Assert.IsFalse(f.hud.skillBButton.gameObject.active, "the second skill's button is not shown");
            Assert.IsFalse(f.hud.skillBIcon.gameObject.active, "nor its icon");
            Assert.IsTrue(f.hud.skillAButton.gameObject.active, "the first skill's button is shown");
            Assert.AreEqual("", f.hud.skillBCount.Text);
            Assert.AreEqual(HudTexts.CountPrefix + "1", f.hud.skillACount.Text);
            f.hud.OnSkillA(null, 3, 0, 0, null);
            Assert.AreEqual(MatchHud.GetSkillState(1), f.s.Status.PrimaryStateCode);
            Assert.AreEqual(0, buff.valueA);
            Assert.AreEqual(0, buff.equipped, "used up");
            Assert.IsTrue(f.hud.skillAButton.disabled);
            f.s.Status.PrimaryStateCode = 1;
            for (int i = 0; i < 30; ++i)
                f.Frame(1.0);
            Assert.IsTrue(f.hud.skillAButton.disabled, "still after 30 s, beyond its 20 s cooldown");
            Assert.IsFalse(f.hud.thirdActionButton.disabled, "the third action is ready");
            f.hud.OnThirdAction(null, 3, 0, 0, null);
            Assert.AreEqual(9, f.s.Status.PrimaryStateCode);
            f.Frame(1.0);
            Assert.IsTrue(f.hud.thirdActionButton.disabled, "cooling for 3 s");
            f.Destroy();

            var cooldowns = new Dictionary<int, float> { { 0, 3.0f }, { 1, 20.0f }, { 2, 3.0f }, { 3, 1000.0f }, { -1, 1000.0f } };
            foreach (KeyValuePair<int, float> c in cooldowns)
                Assert.AreEqual(c.Value, MatchHud.GetSkillCooldown(c.Key), "kind " + c.Key);
        }

        [Test]
        public static void AHealAtFullHealthSpendsNoUse()
        {
            SkillParameters heal = null;
            var f = new HudFixture(0.0, () => {
                heal = GameDataHub.Instance.Skills.GetSkill(2);
                heal.owned = 1;
                heal.equipped = 1;
                heal.valueA = 2;
            });
            CharacterProfile profile = f.s.player.GetProfile();
            profile.health = profile.maxHealth;
            f.hud.OnSkillA(null, 3, 0, 0, null);
            Assert.AreEqual(2, heal.valueA);
            Assert.AreEqual(1, f.s.Status.PrimaryStateCode);
            profile.health = profile.maxHealth - 10;
            f.hud.OnSkillA(null, 3, 0, 0, null);
            Assert.AreEqual(1, heal.valueA);
            Assert.AreEqual(10, f.s.Status.PrimaryStateCode);
            Assert.AreEqual(Time.time, f.hud.skillAUsedAt);
            f.Destroy();
        }

        // The counter says what it counts: a basic match's coins, a flag match's points; and the
        // reloading sign shows while the gun reloads (by itself or by Load) and only then.
        [Test]
        public static void TheCounterIsLabelledByTheMatchKindAndTheReloadingSignFollowsTheReload()
        {
            var cases = new[] {
                new { mode = 0, word = "Coins", shown = "12" },
                new { mode = 1, word = "Points", shown = "1110" },
            };
            foreach (var kind in cases)
            {
                var f = new HudFixture();
                // The fixture's soldier comes with a fresh data hub: the match kind is set on it.
                GameDataHub hub = GameDataHub.Instance;
                int kept = hub.Mode;
                hub.Mode = kind.mode;
                var word = new GameObject("Word").AddComponent<QUIBitmapText>();
                f.hud.earningsWord = word;
                f.hud.reloadSign = new GameObject("Reload Sign");
                IEnumerator start = f.hud.Start();
                start.MoveNext();
                start.MoveNext();
                Assert.AreEqual(kind.word, word.Text, "mode " + kind.mode);
                GameSettings settings = hub.Settings.GetSettings();
                settings.ResetMatch();
                settings.matchPoints = 1110;
                f.s.Status.matchEarnings = 12.0f;
                f.Leave(100.0f);
                f.Frame(0.1);
                Assert.AreEqual(kind.shown, f.hud.earningsText.Text, "mode " + kind.mode);
                Assert.IsFalse(f.hud.reloadSign.active, "no sign while the gun is ready");
                f.s.Status.SecondaryStateCode = 2;
                f.Frame(0.1);
                Assert.IsTrue(f.hud.reloadSign.active, "the sign while the gun reloads");
                f.s.Status.SecondaryStateCode = 0;
                f.Frame(0.1);
                Assert.IsFalse(f.hud.reloadSign.active, "gone when it is done");
                Object.DestroyImmediate(word.gameObject);
                Object.DestroyImmediate(f.hud.reloadSign);
                settings.ResetMatch();
                hub.Mode = kept;
                f.Destroy();
            }
        }

        // The match's played time grows with its clock and the character's earnings show as they
        // grow; the match's end books both once: the time into the experience, the earnings into
        // the first currency and the settings (which the result screen counts).
        [Test]
        public static void TheMatchEndBooksTheResultsOnceAndSavesEveryTable()
        {
            var f = new HudFixture();
            GameDataHub hub = GameDataHub.Instance;
            GameSettings settings = hub.Settings.GetSettings();
            settings.ResetMatch();
            PlayerData record = f.s.player.Record;
            settings.matchCountA = 3;
            settings.matchCountB = 4;
            settings.matchLost = true;
            PlayerData.globalFloat1 = 100.0f;
            PlayerData.globalInt8 = 0;
            float experience = record.experience;
            int a = record.groupInt2, b = record.groupInt1, wins = record.groupInt3, losses = record.groupInt4;
            f.Leave(1.0f);
            f.Frame(0.25);
            f.s.Status.matchEarnings = 30.0f;
            f.Frame(0.25);
            Assert.AreEqual("0", f.hud.earningsText.Text, "a flag match's counter shows its points");
            Assert.AreEqual(0.5f, settings.matchTime, "played time");
            f.s.Status.matchEarnings = 32.5f;
            settings.matchPoints = 120;
            f.Frame(0.25);
            Assert.AreEqual("120", f.hud.earningsText.Text, "the points show as they grow");
            Assert.AreEqual(0, settings.matchValueL, "the points counted at the end");
            Assert.AreEqual(100.0f, PlayerData.globalFloat1, "nothing booked before the end");
            f.Frame(0.5);
            Assert.AreEqual(1.0f, settings.matchTime, "the time played up to the clock's end");
            Assert.AreEqual(132.5f, PlayerData.globalFloat1, "100 + 32.5");
            Assert.AreEqual(32.5f, settings.matchEarnings);
            Assert.AreEqual(120, settings.matchValueL, "the result's points counter shows the match's points");
            Assert.AreEqual(experience + 1.0f, record.experience);
            Assert.AreEqual(b + 3, record.groupInt1, "the kills (match count A) in the record's first count");
            Assert.AreEqual(a + 4, record.groupInt2, "the deaths (match count B) in its second");
            Assert.AreEqual(wins + 1, record.groupInt3, "the local player heads the standings");
            Assert.AreEqual(losses, record.groupInt4);
            Assert.IsFalse(settings.matchLost);
            Assert.AreEqual(1, PlayerData.globalInt8, "a flag match counted");
            Assert.IsNotNull(NetGameController.standings);
            foreach (string file in new[] { GameDataNames.PlayerSavedFile, GameDataNames.SkillSavedFile, GameDataNames.GunSavedFile,
                                            GameDataNames.EquipmentSavedFile })
                Assert.IsTrue(File.Exists(Path.Combine(GameDataFixture.Documents, file)), file);

            f.Frame(0.25);
            f.Frame(0.25);
            Assert.AreEqual(360.0f, f.hud.timeDial.CutAngle, "time is up: the dial is full");
            f.hud.FinishMatch();
            Assert.AreEqual(132.5f, PlayerData.globalFloat1, "booked once");
            Assert.AreEqual(1.0f, settings.matchTime);
            Assert.AreEqual(experience + 1.0f, record.experience);
            Assert.AreEqual(wins + 1, record.groupInt3);
            f.Destroy();

            // Only match kinds 0 and 1 have standings: another kind leaves the counters alone.
            var g = new HudFixture();
            GameDataHub.Instance.Mode = 2;
            int before = g.s.player.Record.groupInt3;
            g.hud.FinishMatch();
            Assert.IsNull(NetGameController.standings);
            Assert.AreEqual(before, g.s.player.Record.groupInt3);
            g.Destroy();
        }

        // A match whose played time carries the soldier's experience over two thresholds raises
        // the level at its end; the level unlocks a gun that the shop then sells, and a restart
        // (a fresh load of the saved copies) keeps the level, the currencies and the gun.
        [Test]
        public static void AMatchsTimeRaisesTheLevelAndTheUnlockedGunIsSoldAndKept()
        {
            var f = new HudFixture();
            GameDataHub hub = GameDataHub.Instance;
            GameSettings settings = hub.Settings.GetSettings();
            settings.ResetMatch();
            PlayerData record = f.s.player.Record;
            Assert.AreEqual("Marshal", record.name);
            settings.soldierName = record.name;
            Assert.AreEqual(1, record.level);
            record.experience = 745.0f; // thresholds 0, 250, 750: level 3 unlocks gun31
            PlayerData.globalFloat1 = 500.0f;
            PlayerData.globalFloat2 = 20.0f;
            var shop = new GameObject("ShopLogic").AddComponent<ShopLogic>();
            settings.shopCategory = ShopTexts.Weapons;
            ShopItemRow locked = shop.BuildWeaponRows().Find(row => row.itemId == "gun31");
            Assert.IsTrue(locked.locked, "locked below level 3");

            f.Leave(6.0f);
            f.s.Status.matchEarnings = 40.0f;
            for (int frame = 0; frame < 24; ++frame)
                f.Frame(0.25);
            Assert.AreEqual(6.0f, settings.matchTime);
            Assert.IsTrue(settings.levelUpFlag);
            Assert.AreEqual(3, record.level);
            Assert.AreEqual(3, settings.matchValueI);
            Assert.IsTrue(settings.matchFlagJ);
            Assert.AreEqual("Shotgun unlocked", settings.matchLabel);
            Assert.AreEqual(540.0f, PlayerData.globalFloat1);
            ShopItemRow unlocked = shop.BuildWeaponRows().Find(row => row.itemId == "gun31");
            Assert.IsFalse(unlocked.locked || unlocked.owned, "for sale");
            Assert.AreEqual(ShopTexts.Bought, shop.Buy(200, 5, "gun31"));
            Object.DestroyImmediate(shop.gameObject);
            f.Destroy();

            GameDataFixture.Forget();
            GameDataHub restarted = GameDataHub.Instance;
            PlayerData reloaded = restarted.PlayerData.GetRecord("Marshal");
            Assert.AreEqual(3, reloaded.level);
            Assert.AreEqual(751.0f, reloaded.experience);
            Assert.AreEqual(340.0f, PlayerData.globalFloat1, "500 + 40 - 200");
            Assert.AreEqual(15.0f, PlayerData.globalFloat2);
            GunParameters gun = restarted.GunTable.GetGun("gun31");
            Assert.IsTrue(gun.IsLevelReached() && gun.owned == 1, "the gun stays unlocked and owned");
        }

        [Test]
        public static void QuittingResetsTheMatchAndReleasesItsState()
        {
            var f = new HudFixture();
            GameDataHub hub = GameDataHub.Instance;
            hub.Settings.GetSettings().matchEarnings = 9.0f;
            f.hud.OnQuit(null, 2, 0, 0, null);
            Assert.IsNotNull(hub.NetState, "only a click quits");
            f.hud.OnQuit(null, 3, 0, 0, null);
            Assert.IsNull(hub.NetState);
            Assert.AreEqual(0.0f, hub.Settings.GetSettings().matchEarnings);
            f.Destroy();
        }

        [Test]
        public static void ThePopUpRaisesTheBlockerWhileItIsShown()
        {
            var f = new HudFixture();
            var blocker = new GameObject("Blocker");
            blocker.AddComponent<BeganTouchBlocker>().blocking = false;
            f.hud.popup = new GameObject("Popup");
            f.hud.popup.AddComponent<PanelFlag>().blocker = blocker;
            var child = new GameObject("Popup Text");
            child.transform.parent = f.hud.popup.transform;
            f.hud.popup.SetActiveRecursively(false);
            f.hud.OnPopupOpen(null, 3, 0, 0, null);
            Assert.IsTrue(f.hud.popup.active && child.active, "shown with its children");
            Assert.IsTrue(blocker.GetComponent<BeganTouchBlocker>().blocking);
            f.hud.OnPopupClose(null, 3, 0, 0, null);
            Assert.IsFalse(f.hud.popup.active || child.active);
            Assert.IsFalse(blocker.GetComponent<BeganTouchBlocker>().blocking);
            Object.DestroyImmediate(child);
            Object.DestroyImmediate(f.hud.popup);
            Object.DestroyImmediate(blocker);
            f.Destroy();
        }

        [Test]
        public static void TheDebugEventListsTheLoadedMaterials()
        {
            var f = new HudFixture();
            Object[] loaded = Resources.FindObjectsOfTypeAll(typeof(Material));
            f.hud.OnDebugEvent(null, 3, 0, 0, null);
            string path = Path.Combine(GameDataFixture.Documents, HudTexts.MaterialFile);
            var document = new System.Xml.XmlDocument();
            document.Load(path);
            System.Xml.XmlElement root = document.DocumentElement;
            Assert.AreEqual(HudTexts.MaterialRoot, root.Name);
            Assert.AreEqual(loaded.Length.ToString(), root.GetAttribute(HudTexts.MaterialCount));
            Assert.AreEqual(loaded.Length, root.ChildNodes.Count);
            for (int i = 0; i < loaded.Length; ++i)
                Assert.AreEqual(loaded[i].name, ((System.Xml.XmlElement)root.ChildNodes[i]).GetAttribute(HudTexts.MaterialName));
            GameDataFixture.Contains(HudTexts.MaterialLogText + loaded.Length, GameDataNative.TakeLog());
            f.Destroy();
        }

        [Test]
        public static void ANoticeShowsForThreeSeconds()
        {
            GameDataFixture.Fresh();
            GameDataNative.AdvanceFrame(0.25);
            GameDataNative.AdvanceFrame(0.25);
            var holder = new GameObject("Notice");
            var popup = holder.AddComponent<NoticePopup>();
            popup.messageText = new GameObject("Message").AddComponent<QUIBitmapText>();
            popup.iconObject = new GameObject("Icon");
            popup.iconObject.transform.parent = holder.transform;
            popup.iconObject.active = false;
            popup.icon = popup.iconObject.AddComponent<QUISprite>();
            var notice = new HudNotice { iconName = "rank_1", text = "Level up" };
            popup.Show(notice);
            Assert.IsTrue(notice.shown);
            Assert.IsTrue(popup.iconObject.active);
            Assert.AreEqual("Level up", popup.messageText.Text);
            Assert.AreEqual("rank_1", popup.icon.FrameName);
            for (int i = 0; i < 12; ++i)
            {
                GameDataNative.AdvanceFrame(0.25);
                holder.SendMessage("Update");
                Assert.IsTrue(holder.active, "3.0 s are not more than 3.0 s");
                Assert.IsTrue(popup.iconObject.active);
            }
            GameDataNative.AdvanceFrame(0.25);
            holder.SendMessage("Update");
            Assert.IsFalse(holder.active || popup.iconObject.active, "hidden with its children");
            Assert.IsFalse(popup.visible);
            Object.DestroyImmediate(popup.messageText.gameObject);
            Object.DestroyImmediate(popup.iconObject);
            Object.DestroyImmediate(holder);
        }
    }
}
