using System.Collections.Generic;
using ZentroEngine;

namespace ZentroTests
{
    // Every row of the game's own skill and equipment records (game/content/records), as a match
    // uses it: each skill bought into the first skill slot and used from its HUD button, each piece
    // of equipment worn by the spawned soldier, and what the row's title and description say it
    // does.
    public static class SkillAndEquipmentRowTests
    {
        // The words a skill kind's title and description carry: what the button does.
        static readonly Dictionary<SkillKind, string[]> SkillWords = new Dictionary<SkillKind, string[]> {
            { SkillKind.Grenade, new[] { "Grenade", "grenade", "hurts" } },
            { SkillKind.Shield, new[] { "Shield", "third", (int)CharacterStatus.BuffDuration + " s" } },
            { SkillKind.Heal, new[] { "Heal", "Health", "at once" } },
        };

        // The HUD's frames over SECONDS of the test clock, a quarter of a second each (the engine
        // clamps a longer frame's time).
        static void Frames(HudFixture f, double seconds)
        {
            for (double t = 0.0; t < seconds - 1e-6; t += 0.25)
                f.Frame(System.Math.Min(0.25, seconds - t));
        }

        static void Says(string text, string[] words, string what)
        {
            foreach (string word in words)
                Assert.IsTrue(text.Contains(word), what + ": '" + text + "' does not say '" + word + "'");
        }

        static int Rows(System.Func<GameDataHub, int> count)
        {
            new GameDataFixture().Install();
            return count(GameDataHub.Instance);
        }

        static void Run(SpawnedSoldier s, float seconds, float frame = 1.0f / 60.0f)
        {
            for (float t = 0.0f; t < seconds; t += frame)
            {
                GameDataNative.AdvanceFrame(frame);
                s.player.Tick(Time.deltaTime);
            }
        }

        // Each skill with two uses in the first slot: its button starts what its kind does, the
        // count shown drops to the uses left, the button cools for its kind's time (the shield's:
        // the time it holds) and is ready again after it; the last use empties the button for the
        // rest of the match and takes the skill out of its loadout slot.
        [Test]
        public static void EverySkillRowActsFromItsButtonAsItsDescriptionSays()
        {
            int count = Rows(hub => hub.Skills.Skills.Count);
            var seen = new HashSet<SkillKind>();
            for (int row = 0; row < count; ++row)
            {
                SkillParameters skill = null;
                var f = new HudFixture(0.0, () => {
                    skill = GameDataHub.Instance.Skills.Skills[row];
                    skill.owned = 1;
                    skill.equipped = 1;
                    skill.valueA = 2;
                    SkillParameters.headerA = skill.key;
                });
                string what = "skill " + skill.key + " (" + skill.textA + ")";
                Assert.IsTrue(SkillWords.ContainsKey(skill.kind), what + ": a kind of no button");
                Assert.IsTrue(seen.Add(skill.kind), what + ": a second row of its kind");
                Says(skill.textA + ": " + skill.textD, SkillWords[skill.kind], what);
                Assert.AreSame(skill, f.hud.skillA, what);
                Assert.AreEqual(HudTexts.CountPrefix + "2", f.hud.skillACount.Text, what);
                float cooldown = MatchHud.GetSkillCooldown((int)skill.kind);
                Assert.IsTrue(cooldown > 0.0f && cooldown < 100.0f, what + ": cools for " + cooldown + " s");

                CharacterProfile profile = f.s.player.GetProfile();
                CharacterStatus status = f.s.Status;
                PlayerVitals vitals = f.s.player.Vitals;
                profile.health = profile.maxHealth - 50;
                f.hud.OnSkillA(null, 3, 0, 0, null);
                Assert.AreEqual(1, skill.valueA, what);
                f.Frame(0.01);
                Assert.AreEqual(HudTexts.CountPrefix + "1", f.hud.skillACount.Text, what + ": the count shown");
                Assert.IsTrue(f.hud.skillAButton.disabled, what + ": cooling");
                Assert.AreEqual(skill.text3, f.hud.skillAIcon.FrameName, what + ": the cooling icon");
                Frames(f, cooldown - 0.1);
                Assert.IsTrue(f.hud.skillAButton.disabled, what + ": cooling for " + cooldown + " s");
                switch (skill.kind)
                {
                    case SkillKind.Grenade:
                        Assert.AreEqual(4, status.SecondaryStateCode, what + ": the throw");
                        Run(f.s, 0.5f);
                        GameObject thrown = f.s.player.GetView().throwable;
                        Assert.IsNotNull(thrown, what + ": a grenade thrown");
                        Assert.AreSame(f.s.player, thrown.GetComponent<TimedBehaviour>().owner, what + ": by the soldier");
                        break;
                    case SkillKind.Shield:
                        Assert.AreEqual(8, status.PrimaryStateCode, what);
                        Run(f.s, 1.5f);
                        Assert.IsTrue(status.buffActive, what + ": shielded once its clip played");
                        profile.health = profile.maxHealth;
                        vitals.ApplyDamage(24);
                        Assert.AreEqual(profile.maxHealth - 7, profile.health, what + ": a hit of 24 takes 7");
                        Run(f.s, CharacterStatus.BuffDuration, 0.25f);
                        Assert.IsFalse(status.buffActive, what + ": over after its time");
                        profile.health = profile.maxHealth;
                        vitals.ApplyDamage(24);
                        Assert.AreEqual(profile.maxHealth - 24, profile.health, what + ": then a hit takes all");
                        break;
                    case SkillKind.Heal:
                        Assert.AreEqual(10, status.PrimaryStateCode, what);
                        Run(f.s, 0.1f);
                        Assert.AreEqual(profile.maxHealth, profile.health, what + ": health back at once");
                        break;
                }
                f.Frame(0.2);
                Assert.IsFalse(f.hud.skillAButton.disabled, what + ": ready after " + cooldown + " s");
                Assert.AreEqual(skill.text2, f.hud.skillAIcon.FrameName, what + ": the ready icon");

                // The last use.
                status.PrimaryStateCode = 1;
                status.SecondaryStateCode = 0;
                f.s.Step();
                profile.health = profile.maxHealth - 50;
                f.hud.OnSkillA(null, 3, 0, 0, null);
                Frames(f, 30.0);
                Assert.AreEqual(0, skill.valueA, what);
                Assert.AreEqual("", f.hud.skillACount.Text, what + ": used up");
                Assert.IsTrue(f.hud.skillAButton.disabled, what + ": used up");
                Assert.AreEqual("", SkillParameters.headerA, what + ": out of its loadout slot");
                Assert.AreEqual(0, GameDataHub.Instance.Skills.RebuildSelected().Count, what + ": in no next match");
                f.Destroy();
            }
            Assert.AreEqual(SkillWords.Count, seen.Count, "every kind of skill button has its row");
        }

        // The words a piece of equipment's description carries.
        static readonly Dictionary<EquipmentEffectKind, string[]> EquipmentWords = new Dictionary<EquipmentEffectKind, string[]> {
            { EquipmentEffectKind.Sight, new[] { "laser sight", "a tenth more damage" } },
            { EquipmentEffectKind.Magazine, new[] { "magazine twice as big" } },
            { EquipmentEffectKind.Armour, new[] { "Half as much health again" } },
            { EquipmentEffectKind.Regeneration, new[] { "Health comes back sooner, faster" } },
            { EquipmentEffectKind.Speed, new[] { "Rolls a fifth farther" } },
        };

        // What a soldier shows in play, worn or not: a shot's damage and the sight, the shots a full
        // clip fires, the hits of 24 it survives, when its health starts coming back after a hit and
        // how much comes back in the second after, how far a dash takes it with its rifle and with
        // the pistol every soldier starts with (which has no dash clip), and how far it walks in a
        // second.
        class Play
        {
            public int shotDamage;
            public bool sight;
            public int clipShots;
            public int hitsSurvived;
            public float regenerationStart;
            public int regeneratedInASecond;
            public float dash;
            public float pistolDash;
            public float walk;
        }

        static Play Measure(int wornRow)
        {
            var s = new SpawnedSoldier(true, hub => {
                if (wornRow < 0)
                    return;
                EquipmentParameter item = hub.Equipment.Items[wornRow];
                item.owned = 1;
                item.equipped = 1;
            });
            var play = new Play();
            var gun = (GunBehaviour)s.player.GetProfile().currentWeapon;
            play.sight = gun.GetRig().sightShown;
            gun.Fire();
            var pool = (EffectPool)gun.GetRig().shotPool;
            play.shotDamage = pool.Copies.Find(copy => copy.active).GetComponent<TimedBehaviour>().damage;
            gun.Refill();
            for (play.clipShots = 0; !gun.IsEmpty(); ++play.clipShots)
                gun.Fire();
            gun.Refill();

            CharacterProfile profile = s.player.GetProfile();
            PlayerVitals vitals = s.player.Vitals;
            for (play.hitsSurvived = 0; profile.health - 24 > 0; ++play.hitsSurvived)
                profile.health -= 24;
            profile.health = profile.maxHealth;
            vitals.ApplyDamage(60);
            int hurt = profile.health;
            float hitAt = Time.time;
            while (profile.health == hurt && Time.time - hitAt < 10.0f)
            {
                GameDataNative.AdvanceFrame(0.05);
                vitals.SendMessage("Update", 0);
            }
            play.regenerationStart = Time.time - hitAt;
            int started = profile.health;
            for (int i = 0; i < 20; ++i)
            {
                GameDataNative.AdvanceFrame(0.05);
                vitals.SendMessage("Update", 0);
            }
            play.regeneratedInASecond = profile.health - started;

            play.dash = Dash(s);
            s.Hold(13);
            play.pistolDash = Dash(s);
            Transform model = s.player.GetView().modelTransform;
            Vector3 before = model.position;
            s.Status.moveDirection = new Vector3(1, 0, 0);
            s.Status.PrimaryStateCode = 4;
            s.player.UpdatePrimaryState();
            Run(s, 1.0f);
            play.walk = Flat(model.position - before);
            return play;
        }

        static float Flat(Vector3 v) { return Mathf.Sqrt(v.x * v.x + v.z * v.z); }

        static float Dash(SpawnedSoldier s)
        {
            Transform model = s.player.GetView().modelTransform;
            Vector3 before = model.position;
            s.Status.PrimaryStateCode = 9;
            s.player.UpdatePrimaryState();
            CharacterStatus status = s.Status;
            Assert.IsTrue(status.dashEnd - status.dashStart >= 500.0, "a dash protects for its time: " + (status.dashEnd - status.dashStart) + " ms");
            for (int frame = 0; frame < 200 && status.PrimaryStateCode == 9; ++frame)
            {
                GameDataNative.AdvanceFrame(1.0 / 60.0);
                s.player.Tick(Time.deltaTime);
            }
            Assert.AreEqual(1, status.PrimaryStateCode, "the dash ends");
            return Flat(model.position - before);
        }

        // Each piece of equipment worn changes what its description says, and nothing else a
        // soldier shows in play.
        [Test]
        public static void EveryEquipmentRowWornChangesThePlayAsItsDescriptionSays()
        {
            int count = Rows(hub => hub.Equipment.Items.Count);
            Play plain = Measure(-1);
            Assert.IsFalse(plain.sight);
            Assert.IsTrue(plain.pistolDash > 1.0f, "a pistol's dash moves: " + plain.pistolDash);
            Assert.AreNear(plain.dash, plain.pistolDash, 1e-3, "as far as a rifle's");
            Assert.AreNear(5.0f, plain.regenerationStart, 0.11, "health comes back 5 s after a hit");
            Assert.AreNear(20, plain.regeneratedInASecond, 1, "20 a second");
            var seen = new HashSet<EquipmentEffectKind>();
            for (int row = 0; row < count; ++row)
            {
                Play worn = Measure(row);
                EquipmentParameter item = GameDataHub.Instance.Equipment.Items[row];
                string what = "equipment " + item.key + " (" + item.textA + ")";
                Assert.IsTrue(EquipmentWords.ContainsKey(item.effectKind), what + ": a kind of no effect");
                Assert.IsTrue(seen.Add(item.effectKind), what + ": a second row of its kind");
                Says(item.textD, EquipmentWords[item.effectKind], what);
                EquipmentEffectKind kind = item.effectKind;
                Assert.AreEqual(kind == EquipmentEffectKind.Sight ? plain.shotDamage + (int)(plain.shotDamage * 0.1f) : plain.shotDamage,
                                worn.shotDamage, what + ": a shot's damage");
                Assert.AreEqual(kind == EquipmentEffectKind.Sight, worn.sight, what + ": the sight");
                Assert.AreEqual(kind == EquipmentEffectKind.Magazine ? 2 * plain.clipShots : plain.clipShots, worn.clipShots,
                                what + ": the shots of a clip");
                Assert.IsTrue(kind == EquipmentEffectKind.Armour ? worn.hitsSurvived > plain.hitsSurvived : worn.hitsSurvived == plain.hitsSurvived,
                              what + ": hits of 24 survived, " + worn.hitsSurvived + " (" + plain.hitsSurvived + " without)");
                bool sooner = kind == EquipmentEffectKind.Regeneration;
                Assert.AreNear(sooner ? 3.0f : plain.regenerationStart, worn.regenerationStart, 0.11, what + ": health back after");
                Assert.AreNear(sooner ? 33 : plain.regeneratedInASecond, worn.regeneratedInASecond, 1, what + ": health back in a second");
                float dashes = kind == EquipmentEffectKind.Speed ? 1.2f : 1.0f;
                Assert.AreNear(plain.dash * dashes, worn.dash, 1e-2, what + ": a dash");
                Assert.AreNear(plain.pistolDash * dashes, worn.pistolDash, 1e-2, what + ": a pistol's dash");
                Assert.AreNear(plain.walk, worn.walk, 1e-3, what + ": a walk keeps the soldier's speed");
            }
            Assert.AreEqual(EquipmentWords.Count, seen.Count, "every effect has its row");
        }
    }
}
