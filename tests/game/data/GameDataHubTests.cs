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
            // A released state clears its mode scene's units: a unit in the scene shows the release.
            var scene = new GameObject("Scene").AddComponent<ModeScene>();
            UnitTable units = scene.GetUnitTable();
            MatchStateBase held = null;
            foreach (KeyValuePair<int, System.Type> c in cases)
            {
                hub.Mode = c.Key;
                units.units["unit0"] = null;
                MatchStateBase made = hub.CreateNetState();
                Assert.AreEqual(c.Value, made.GetType(), "mode " + c.Key);
                Assert.AreSame(made, hub.NetState, "kept, mode " + c.Key);
                Assert.IsFalse(ReferenceEquals(held, made), "a new state, mode " + c.Key);
                Assert.AreEqual(held == null ? 1 : 0, units.units.Count, "the state it replaced was released, mode " + c.Key);
                ((MatchState)made).Context.modeScene = scene;
                held = made;
            }
            units.units["unit0"] = null;
            hub.ReleaseNetState();
            Assert.IsNull(hub.NetState);
            Assert.AreEqual(0, units.units.Count, "released");
            hub.ReleaseNetState();
            hub.TickNetState();
            ZentroEngine.Object.DestroyImmediate(scene.gameObject);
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

        // The ledger keeps its last GrantedTransactionsKept grants, and beyond them every grant whose
        // transaction was not finished (its save failed, say): saved and read again, such a grant is
        // still known, so the store's redelivery of it is only finished.
        [Test]
        public static void AGrantNotFinishedOutlivesTheLedgersWindow()
        {
            PlayerDataTable ledger = GameDataFixture.Fresh().PlayerData;
            ledger.RecordGrantedTransaction("500", "com.emberline.gems.10");
            ledger.RecordGrantedTransaction("501", "com.emberline.gems.10");
            ledger.TransactionFinished("501");
            for (int i = 0; i < PlayerDataTable.GrantedTransactionsKept + 5; ++i)
            {
                string transaction = (1000 + i).ToString(System.Globalization.CultureInfo.InvariantCulture);
                ledger.RecordGrantedTransaction(transaction, "com.emberline.gems.32");
                ledger.TransactionFinished(transaction);
            }
            Assert.AreEqual("com.emberline.gems.10", ledger.GrantedProduct("500"), "not finished: kept");
            Assert.IsNull(ledger.GrantedProduct("501"), "finished and old: gone");
            // The window is trimmed at each grant, before that grant is finished.
            Assert.IsNull(ledger.GrantedProduct("1003"));
            Assert.AreEqual("com.emberline.gems.32", ledger.GrantedProduct("1004"));
            Assert.IsTrue(ledger.SavePlayerData());
            new GameDataFixture().Install(false);
            PlayerDataTable read = GameDataHub.Instance.PlayerData;
            Assert.AreEqual("com.emberline.gems.10", read.GrantedProduct("500"), "read back beyond the window");
            Assert.AreEqual("com.emberline.gems.32", read.GrantedProduct("1068"));
            read.RecordGrantedTransaction("2000", "com.emberline.gems.10");
            Assert.AreEqual("com.emberline.gems.10", read.GrantedProduct("500"), "kept until its redelivery is finished");
            read.TransactionFinished("500");
            read.RecordGrantedTransaction("2001", "com.emberline.gems.10");
            Assert.IsNull(read.GrantedProduct("500"), "finished and old: gone");
        }
    }
}
