using System.Collections.Generic;
using ZentroEngine;

namespace ZentroTests
{
    public static class GameDataHubTests
    {
        [Test]
        public static void TheFirstInstanceLoadsEverythingAndTheSecondIsTheSameWithoutLoading()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            Assert.AreEqual(1, hub.Mode);
            Assert.AreEqual(16, hub.GunTable.Guns.Count);
            Assert.AreEqual(16, hub.GunTable.Behaviours.Count);
            Assert.AreEqual(5, hub.Equipment.Items.Count);
            Assert.AreEqual(3, hub.Skills.Skills.Count);
            Assert.AreEqual(4, hub.PlayerData.Characters.Count);
            // Without resources a second load would fail: the same object comes back.
            GameDataNative.SetResources(new string[0], new Object[0]);
            Assert.AreSame(hub, GameDataHub.Instance);
        }

        [Test]
        public static void AnEmptyCharacterNameBecomesTheDefaultCharacter()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            CharacterActor current = hub.RefreshCurrentCharacter();
            Assert.AreEqual(GameDataNames.DefaultCharacter, current.GetProfile().name);
            Assert.AreEqual(GameDataNames.DefaultCharacter, hub.Settings.GetSettings().soldierName);
            Assert.IsTrue(current is PlayerCharacterC);
            hub.Settings.GetSettings().soldierName = GameDataNames.CharacterA;
            Assert.IsTrue(hub.RefreshCurrentCharacter() is PlayerCharacterB, "name A makes the B class");
            // A name that names no character (a damaged settings file): the default, and a line.
            hub.Settings.GetSettings().soldierName = "Nobody";
            GameDataNative.TakeLog();
            Assert.IsTrue(hub.RefreshCurrentCharacter() is PlayerCharacterC);
            Assert.AreEqual(GameDataNames.DefaultCharacter, hub.Settings.GetSettings().soldierName);
            GameDataFixture.Contains("the soldier 'Nobody' of settings.sav names no character", GameDataNative.TakeLog());
        }

        [Test]
        public static void TheCurrentWeaponIsTheSelectedOwnedOneOrNone()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            GunBehaviourBase weapon = hub.RefreshCurrentWeapon();
            PlayerData record = hub.PlayerData.GetRecord(GameDataNames.DefaultCharacter);
            Assert.AreEqual(record.selectedWeaponKey, weapon.GetState().name);
            record.selectedWeaponKey = "gun07"; // another character's
            Assert.IsNull(hub.RefreshCurrentWeapon());
        }

        [Test]
        public static void TheNetStateFollowsTheModeAndIsReleasedBeforeItIsReplaced()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            var cases = new Dictionary<int, System.Type> { { 0, typeof(NetBasicMatchState) }, { 1, typeof(NetFlagMatchState) }, { 7, typeof(NetBasicMatchState) } };
            foreach (KeyValuePair<int, System.Type> c in cases)
            {
                hub.Mode = c.Key;
                Assert.AreEqual(c.Value, hub.CreateNetState().GetType(), "mode " + c.Key);
                Assert.AreSame(hub.NetState, hub.NetState);
            }
            hub.ReleaseNetState();
            Assert.IsNull(hub.NetState);
            hub.ReleaseNetState();
            hub.TickNetState();
        }

        // A load that fails leaves no half-loaded object: the next caller meets the same error.
        [Test]
        public static void AFailedLoadClearsTheInstanceSoTheFailureRepeats()
        {
            var fixture = new GameDataFixture();
            fixture.Guns = fixture.Guns.Replace("type=\"smgA\"", "type=\"blunderbuss\"");
            fixture.Install();
            string first = GameDataFixture.ErrorOf(() => { var hub = GameDataHub.Instance; });
            string second = GameDataFixture.ErrorOf(() => { var hub = GameDataHub.Instance; });
            GameDataFixture.Contains("Guns: item 'gun25': unknown weapon-type name 'blunderbuss'", first);
            Assert.AreEqual(first, second);
        }
    }
}
