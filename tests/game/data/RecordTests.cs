using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Runtime.InteropServices;
using System.Threading;

namespace ZentroTests
{
    public static class RecordTests
    {
        [Test]
        public static void RatingsFollowTheKindsFormulas()
        {
            // kind, capacity, fire interval, damage → capacity, interval, damage ratings
            object[][] cases = {
                new object[] { 4, 10, 1.0f, 90, 4, 1, 3 },
                new object[] { 4, 5, 1.0f, 90, 2, 1, 3 },
                new object[] { 0, 8, 0.4f, 19, 1, 2, 2 },
                new object[] { 0, 8, 0.45f, 23, 1, 1, 3 },
                new object[] { 2, 10, 1.2f, 95, 5, 3, 5 },
                new object[] { 3, 7, 0.2f, 60, 7, 7, 4 },
                new object[] { 1, 30, 0.12f, 24, 5, 7, 3 },
                // 0.2f - 0.18f in double precision is just below 0.02: 3, not 4
                new object[] { 1, 20, 0.18f, 18, 3, 3, 2 },
                new object[] { 5, 30, 0.15f, 16, 4, 5, 4 },
                new object[] { 5, 20, 0.2f, 12, 2, 3, 3 },
                new object[] { 6, 10, 0.1f, 100, 0, 0, 0 },
                new object[] { -1, 10, 0.1f, 100, 0, 0, 0 },
            };
            foreach (object[] c in cases)
            {
                var gun = new GunParameters { kind = (int)c[0], capacity = (int)c[1], fireInterval = (float)c[2], damage = (int)c[3] };
                string label = "kind " + c[0] + " capacity " + c[1] + " interval " + c[2] + " damage " + c[3];
                Assert.AreEqual(c[4], gun.GetCapacityRating(), label);
                Assert.AreEqual(c[5], gun.GetIntervalRating(), label);
                Assert.AreEqual(c[6], gun.GetDamageRating(), label);
            }
            var locked = new GunParameters { owned = 1, equipped = 1, ownerLevel = 2, requiredLevel = 3 };
            Assert.IsFalse(locked.IsUsableAndEquipped());
            locked.ownerLevel = 3;
            Assert.IsTrue(locked.IsUsableAndEquipped());
        }

        [Test]
        public static void TheFactoryMakesOneClassPerFamilyAndNamesEveryType()
        {
            GunBehaviourFactory factory = GunBehaviourFactory.Instance;
            Assert.AreSame(factory, GunBehaviourFactory.Instance);
            Assert.IsNull(factory.Create(false, (Gun_Type)0));
            Assert.IsNull(factory.Create(false, (Gun_Type)37));
            GunBehaviour three = factory.Create(false, Gun_Type.Type3), seven = factory.Create(false, Gun_Type.Type7);
            Assert.AreEqual(three.GetType(), seven.GetType());
            Assert.AreNotEqual(three.GetState().name, seven.GetState().name);
            Assert.AreNotEqual(factory.Create(false, Gun_Type.Type24).GetType(), factory.Create(false, Gun_Type.Type25).GetType());
            Assert.IsFalse(ReferenceEquals(factory.Create(true, Gun_Type.Type3), factory.Create(true, Gun_Type.Type3)));
            var kinds = new Dictionary<int, int> { { 1, 0 }, { 4, 5 }, { 21, 0 }, { 22, 5 }, { 25, 1 }, { 28, 3 }, { 31, 2 }, { 34, 4 } };
            foreach (KeyValuePair<int, int> k in kinds)
            {
                GunState state = factory.Create(true, (Gun_Type)k.Key).GetState();
                Assert.AreEqual(k.Value, state.kind, "type " + k.Key);
                Assert.AreEqual(k.Key, state.gunType);
            }
            Assert.IsFalse(factory.Create(false, Gun_Type.Type28).GetState().automatic);
            Assert.AreEqual(8, factory.Create(false, Gun_Type.Type31).GetState().roundsPerShot);
            Assert.IsTrue(factory.Create(true, Gun_Type.Type31).IsRemote());
        }

        [Test]
        public static void TheGameRecordsSortWeaponsAndGunsPerCharacter()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            PlayerDataTable players = hub.PlayerData;
            GunTable guns = hub.GunTable;
            Assert.IsNull(guns.GetModelPrefab(Gun_Type.Type2));
            Assert.AreSame(guns.GetModelPrefab(Gun_Type.Type7), guns.GetModelPrefab(Gun_Type.Type13));
            foreach (string name in new[] { "Ranger", "Vandal", "Marshal", "Warden" })
            {
                Assert.AreEqual(1, players.GetRecord(name).levelNumber, name + " starts on level 1");
                Assert.AreEqual(name, players.GetCharacter(name).GetProfile().name);
                int weapons = players.GetKind0Weapons(name).Count + players.GetKind5Weapons(name).Count + players.GetOtherWeapons(name).Count;
                Assert.AreEqual(4, weapons, name);
                Assert.AreEqual(name, players.GetNested(name, 0).ownerName);
            }
            Assert.IsNull(players.GetOwnedWeapon("Ranger", "gun07"), "another character's weapon");
            Assert.IsNotNull(players.GetOwnedWeapon("Vandal", "gun07"));
            Assert.AreEqual("", PlayerDataTable.MapName("Fifth"));
            Assert.AreEqual("", PlayerDataTable.MapName(null));
            Assert.AreEqual("The Ranger", PlayerDataTable.MapName("Ranger"));
            Assert.AreEqual(1, hub.Settings.GetSettings().matchValueK, "the last character's available guns");
            Assert.AreEqual(EquipmentEffectKind.Regeneration, hub.Equipment.GetEquipment(3).effectKind);
            Assert.AreEqual(SkillKind.Heal, hub.Skills.GetSkill(2).kind);
            Assert.AreEqual("model_ranger", players.GetEntry("Ranger").text);
        }

        // What the screens show of the records: the titles of the guns, equipment and skills (slots,
        // shop cells and details), the soldiers' names and info lines, the descriptions and the
        // level-up messages. None of them is an identifier the code looks records up by.
        [Test]
        public static void EveryShownNameOfTheContentIsADisplayName()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            var identifiers = new HashSet<string>(StringComparer.OrdinalIgnoreCase);
            foreach (string type in GameDataNames.GunTypeNames)
                identifiers.Add(type);
            var titles = new List<KeyValuePair<string, string>>();
            var texts = new List<KeyValuePair<string, string>>();
            foreach (GunParameters gun in hub.GunTable.Guns)
            {
                identifiers.Add(gun.key);
                // Each soldier's guns are told apart (every soldier has a pistol of his own).
                titles.Add(new KeyValuePair<string, string>(gun.key, gun.textA + "|" + gun.ownerName));
                texts.Add(new KeyValuePair<string, string>(gun.key + " description", gun.textD));
            }
            foreach (EquipmentParameter item in hub.Equipment.Items)
            {
                identifiers.Add(item.key);
                titles.Add(new KeyValuePair<string, string>(item.key, item.textA));
                texts.Add(new KeyValuePair<string, string>(item.key + " description", item.textD));
                Assert.AreNotEqual(item.textB, item.textA, item.key + " shows its effect's key");
            }
            foreach (SkillParameters skill in hub.Skills.Skills)
            {
                identifiers.Add(skill.key);
                titles.Add(new KeyValuePair<string, string>(skill.key, skill.textA));
                texts.Add(new KeyValuePair<string, string>(skill.key + " description", skill.textD));
                Assert.AreNotEqual(skill.textB, skill.textA, skill.key + " shows its effect's key");
            }
            string[] soldiers = { GameDataNames.CharacterA, GameDataNames.CharacterB, GameDataNames.CharacterC, GameDataNames.CharacterD };
            foreach (string soldier in soldiers)
            {
                identifiers.Add(soldier);
                titles.Add(new KeyValuePair<string, string>(soldier, PlayerDataTable.MapName(soldier)));
                texts.Add(new KeyValuePair<string, string>(soldier + " info", hub.PlayerData.GetRecord(soldier).groupText2));
            }
            var shownTitles = new HashSet<string>();
            foreach (KeyValuePair<string, string> entry in titles)
            {
                string title = entry.Value.Split('|')[0];
                Assert.IsFalse(string.IsNullOrEmpty(title), entry.Key + " has no title");
                Assert.IsFalse(identifiers.Contains(title.Replace(" ", "")), entry.Key + " is shown as '" + title + "'");
                Assert.IsTrue(char.IsUpper(title[0]), entry.Key + ": '" + title + "' starts in lower case");
                Assert.IsTrue(shownTitles.Add(entry.Value), "two records are both shown as '" + entry.Value + "'");
            }
            // A level that unlocks a gun says so by the gun's title, and names one the shop then
            // sells him: his second or third gun (the shop lists his guns 0 to 2, the first his
            // from the start), which that level is the first to allow.
            int unlocks = 0;
            foreach (string soldier in soldiers)
                for (int level = 1; level <= 20; ++level)
                {
                    PlayerData record = hub.PlayerData.GetNested2(soldier, level);
                    texts.Add(new KeyValuePair<string, string>(soldier + " level " + level, record.unlockText));
                    if (record.unlockGunKey.Length == 0)
                        continue;
                    ++unlocks;
                    Assert.AreEqual(hub.GunTable.GetGun(record.unlockGunKey).textA + " unlocked", record.unlockText,
                                    soldier + " level " + level);
                    GunParameters sold = Array.Find(new[] { 1, 2 }, n => hub.PlayerData.GetNested(soldier, n).key == record.unlockGunKey) > 0
                        ? hub.GunTable.GetGun(record.unlockGunKey) : null;
                    Assert.IsNotNull(sold, soldier + " level " + level + " unlocks " + record.unlockGunKey + ", which the shop never offers");
                    Assert.AreEqual(level, sold.requiredLevel, soldier + " level " + level + " unlocks " + record.unlockGunKey);
                }
            Assert.AreEqual(8, unlocks, "each soldier's two guns to buy are unlocked on the way");
            foreach (KeyValuePair<string, string> text in texts)
                foreach (string word in text.Value.Split(' ', '.', ',', ':', '\''))
                    Assert.IsFalse(identifiers.Contains(word) && !Array.Exists(soldiers, s => s == word),
                                   text.Key + ": '" + text.Value + "' names '" + word + "'");
        }

        [Test]
        public static void LevelUpFollowsTheThresholds()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            PlayerDataTable players = hub.PlayerData;
            GameSettings settings = hub.Settings.GetSettings();
            PlayerData ranger = players.GetRecord("Ranger"); // thresholds 0, 250, 750, ...
            ranger.experience = 249;
            Assert.IsFalse(players.LevelUp("Ranger"));
            ranger.experience = 250;
            Assert.IsTrue(players.LevelUp("Ranger"));
            Assert.AreEqual(2, ranger.level);
            Assert.AreEqual(110, ranger.maxHealth, "still the level-1 record's health until the next load");
            Assert.AreEqual(2, settings.matchValueI);
            Assert.IsFalse(players.LevelUp("Ranger"), "no further level");
            ranger.experience = 800;
            Assert.IsTrue(players.LevelUp("Ranger"));
            Assert.AreEqual(3, ranger.level);
            Assert.IsTrue(settings.matchFlagJ, "level 3 unlocks the Ranger's second gun");
            Assert.AreEqual("Light SMG unlocked", settings.matchLabel);
            Assert.AreEqual(3, hub.GunTable.GetGun("gun25").ownerLevel);
            players.SavePlayerData();
            GameDataFixture.Forget();
            PlayerData reloaded = GameDataHub.Instance.PlayerData.GetRecord("Ranger");
            Assert.AreEqual(3, reloaded.level);
            Assert.AreEqual(130, reloaded.maxHealth, "the saved level's record after the load");
        }

        [Test]
        public static void RebuildSelectedTakesTheFirstTwoOwnedAndEquippedSkills()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            List<SkillParameters> skills = hub.Skills.Skills;
            foreach (SkillParameters skill in skills)
                skill.owned = skill.equipped = 1;
            List<SkillParameters> selected = hub.Skills.RebuildSelected();
            Assert.AreSame(hub.Skills.Selected, selected);
            Assert.AreEqual(2, selected.Count);
            Assert.AreSame(skills[0], selected[0]);
            Assert.AreSame(skills[1], selected[1]);
            skills[0].owned = 0;
            selected = hub.Skills.RebuildSelected();
            Assert.AreSame(skills[1], selected[0]);
            Assert.AreSame(skills[2], selected[1]);
        }

        [Test]
        public static void SavingAndLoadingRestoresExactlyTheWrittenValues()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            GunParameters gun = hub.GunTable.GetGun("gun28");
            gun.owned = 1; gun.equipped = 1; gun.capacity = 9; gun.fireInterval = 0.3333333f; gun.int84 = -5; gun.headerA = "a b"; gun.int100 = 2147483647;
            EquipmentParameter item = hub.Equipment.GetEquipment(2);
            item.owned = 1; item.equipped = 1;
            EquipmentParameter.headerC = "equip2";
            SkillParameters skill = hub.Skills.GetSkill(1);
            skill.owned = 1; skill.valueA = 42; skill.equipped = 1;
            PlayerData record = hub.PlayerData.GetRecord("Warden");
            record.experience = 12.75f; record.groupInt3 = -3; record.selectedWeaponKey = "gun36";
            // A name of the name entry's 10 characters at most, with characters the XML escapes.
            PlayerData.globalFloat1 = 1234.5f; PlayerData.displayText = "Ärg & <Fr>";
            hub.GunTable.Save(); hub.Equipment.Save(); hub.Skills.Save(); hub.PlayerData.SavePlayerData();

            GameDataFixture.Forget();
            PlayerData.globalFloat1 = 0; PlayerData.displayText = ""; EquipmentParameter.headerC = "";
            hub = GameDataHub.Instance;
            gun = hub.GunTable.GetGun("gun28");
            Assert.AreEqual(9, gun.capacity);
            Assert.AreEqual(0.3333333f, gun.fireInterval);
            Assert.AreEqual(-5, gun.int84);
            Assert.AreEqual("a b", gun.headerA);
            Assert.AreEqual(2147483647, gun.int100);
            Assert.AreEqual(1, hub.Equipment.GetEquipment(2).equipped);
            Assert.AreEqual("equip2", EquipmentParameter.headerC);
            Assert.AreEqual(42, hub.Skills.GetSkill(1).valueA);
            record = hub.PlayerData.GetRecord("Warden");
            Assert.AreEqual(12.75f, record.experience);
            Assert.AreEqual(-3, record.groupInt3);
            Assert.AreEqual("gun36", record.selectedWeaponKey);
            Assert.AreEqual(1234.5f, PlayerData.globalFloat1);
            Assert.AreEqual("Ärg & <Fr>", PlayerData.displayText);
        }

        // Values are read without the spaces around them (a key, an integer and a number with
        // spaces find their record and parse), and elements of another name are no records: neither
        // is skipped with a line.
        [Test]
        public static void ASavedCopyListingSomeRecordsChangesOnlyThose()
        {
            new GameDataFixture().Install();
            string xml = "<savedGuns><item key=\" gun34 \" equipped=\"1\" gunOwned=\" 1\" ownerLevel=\"1\" fireInterval=\" 2.5 \" capacity=\"7 \" int84=\"0\" headerA=\"\" headerB=\"\" int96=\"0\" int100=\"0\"/><!-- a comment --><other/></savedGuns>";
            File.WriteAllText(GameDataFixture.Documents + "/" + GameDataNames.GunSavedFile, TextCipher.EncryptToBase64(xml, GameDataHub.SaveTextKey));
            GameDataNative.TakeLog();
            GunTable guns = GameDataHub.Instance.GunTable;
            string log = GameDataNative.TakeLog();
            Assert.IsFalse(log.Contains("skipped"), "a record was skipped: " + log);
            Assert.AreEqual(2.5f, guns.GetGun("gun34").fireInterval, "trimmed");
            Assert.AreEqual(7, guns.GetGun("gun34").capacity);
            Assert.AreEqual(1, guns.GetGun("gun34").owned);
            Assert.AreEqual(0, guns.GetGun("gun26").owned, "not listed, unchanged");
            Assert.AreEqual(30, guns.GetGun("gun26").capacity);
        }

        // The same in a base record file: a foreign element between the records is not a record (the
        // guns after it are read, and the record count is the file's items), and a value with spaces
        // around it is read without them.
        [Test]
        public static void ABaseFileSkipsForeignElementsAndTrimsItsValues()
        {
            var fixture = new GameDataFixture();
            int items = fixture.Guns.Split(new[] { "<item " }, StringSplitOptions.None).Length - 1;
            int second = fixture.Guns.IndexOf("<item ", fixture.Guns.IndexOf("<item ") + 1);
            fixture.Guns = fixture.Guns.Insert(second, "<note text=\"not a gun\"><item key=\"nested\"/></note>\n  ")
                                       .Replace("key=\"gun07\" textA=\"Pistol\"", "key=\" gun07 \" textA=\"  Pistol \"");
            fixture.Guns = ReplaceInRecord(fixture.Guns, "gun07", "capacity=\"12\"", "capacity=\" 12 \"");
            fixture.Install();
            GameDataNative.TakeLog();
            GunTable guns = GameDataHub.Instance.GunTable;
            string log = GameDataNative.TakeLog();
            Assert.IsFalse(log.Contains("Game data"), "the load said: " + log);
            Assert.AreEqual(items, guns.Guns.Count, "one gun a file item");
            Assert.IsFalse(guns.GunsByKey.ContainsKey("nested"), "an item inside the foreign element");
            GunParameters gun07 = guns.GetGun("gun07");
            Assert.IsNotNull(gun07, "the key with spaces around it");
            Assert.AreEqual(12, gun07.capacity);
            Assert.AreEqual("Pistol", gun07.textA);
        }

        static string ReplaceInRecord(string file, string key, string from, string to)
        {
            int start = file.IndexOf("key=\" " + key + " \"");
            int end = file.IndexOf("/>", start);
            string record = file.Substring(start, end - start);
            Assert.IsTrue(record.Contains(from), key + " has no " + from);
            return file.Substring(0, start) + record.Replace(from, to) + file.Substring(end);
        }

        // A saved player copy without some characters leaves those on their first level; an
        // equipment copy without records still replaces the three root texts.
        [Test]
        public static void SavedCopiesWithoutSomeRecordsKeepTheOthersBaseValues()
        {
            new GameDataFixture().Install();
            string key = GameDataHub.SaveTextKey;
            string statics = "displayText=\"Saved\" globalFloat1=\"1\" globalFloat2=\"2\" globalInt7=\"0\" globalInt6=\"0\" shotCount=\"0\" globalInt4=\"0\" globalInt8=\"0\" globalInt10=\"0\" globalInt3=\"0\" globalInt5=\"0\" headTagSeconds=\"0\" globalInt1=\"0\"";
            File.WriteAllText(GameDataFixture.Documents + "/" + GameDataNames.PlayerSavedFile, TextCipher.EncryptToBase64(
                "<savedPlayers " + statics + "><character key=\"Vandal\" groupInt1=\"0\" groupInt2=\"0\" groupInt3=\"0\" groupInt4=\"0\" experience=\"120\" currentLevel=\"2\" selectedWeapon=\"gun28\"/></savedPlayers>", key));
            File.WriteAllText(GameDataFixture.Documents + "/" + GameDataNames.EquipmentSavedFile, TextCipher.EncryptToBase64(
                "<savedEquipment headerA=\"equip2\" headerB=\"equip0\" headerC=\"gone\"/>", key));
            GameDataNative.TakeLog();
            GameDataHub hub = GameDataHub.Instance;
            Assert.AreEqual(2, hub.PlayerData.GetRecord("Vandal").level);
            Assert.AreEqual(120f, hub.PlayerData.GetRecord("Vandal").experience);
            Assert.AreEqual(1, hub.PlayerData.GetRecord("Ranger").levelNumber);
            Assert.AreEqual(1, hub.PlayerData.GetRecord("Warden").level);
            Assert.AreEqual("Saved", PlayerData.displayText);
            // A slot naming no item is emptied, with a line.
            Assert.AreEqual("equip2|equip0|", EquipmentParameter.headerA + "|" + EquipmentParameter.headerB + "|" + EquipmentParameter.headerC);
            GameDataFixture.Contains("attribute 'headerC' 'gone' names no item; the slot is emptied", GameDataNative.TakeLog());
            Assert.AreEqual(2, hub.GunTable.GetGun("gun28").ownerLevel, "the Vandal's guns follow his level");
        }

        struct DamagedCopy
        {
            public string name, copy, said;
            public int owned;
            public bool whole;
            // owned: gun01's owned flag afterwards, 0 when the copy's good record was read.
            public DamagedCopy(string name, string copy, bool whole, int owned, string said)
            {
                this.name = name; this.copy = copy; this.whole = whole; this.owned = owned; this.said = said;
            }
        }

        // A copy that cannot be read whole is set aside (moved) and the base records stand; one with
        // a bad record keeps its good records, skips the bad one with a line and is copied aside.
        [Test]
        public static void ADamagedSavedCopyIsSetAsideAndABadRecordIsSkipped()
        {
            string key = GameDataHub.SaveTextKey;
            const string good = "<item key=\"gun01\" equipped=\"0\" gunOwned=\"0\" ownerLevel=\"1\" fireInterval=\"1\" capacity=\"1\" int84=\"0\" int96=\"0\" int100=\"0\"/>";
            var cases = new[] {
                new DamagedCopy("not Base64", "%%% not Base64", true, 1, "cannot be deciphered"),
                new DamagedCopy("not XML", TextCipher.EncryptToBase64("<savedGuns><item", key), true, 1, "not well-formed XML"),
                new DamagedCopy("another table's", TextCipher.EncryptToBase64("<savedSkills>" + good + "</savedSkills>", key), true, 1,
                                "the root element is 'savedSkills', not 'savedGuns'"),
                new DamagedCopy("an unknown key", TextCipher.EncryptToBase64("<savedGuns>" + good + "<item key=\"gun99\"/></savedGuns>", key), false, 0,
                                "item 'gun99': unknown gun key 'gun99'"),
                new DamagedCopy("a word for a number", TextCipher.EncryptToBase64("<savedGuns><item key=\"gun07\" equipped=\"0\" gunOwned=\"zero\"/>" + good + "</savedGuns>", key),
                                false, 0, "attribute 'gunOwned' 'zero' is not an integer"),
                new DamagedCopy("a flag of 2", TextCipher.EncryptToBase64("<savedGuns>" + good.Replace("gunOwned=\"0\"", "gunOwned=\"2\"") + "</savedGuns>", key),
                                false, 1, "attribute 'gunOwned' '2' is not a flag (0 or 1)"),
            };
            string path = GameDataFixture.Documents + "/" + GameDataNames.GunSavedFile;
            foreach (DamagedCopy c in cases)
            {
                new GameDataFixture().Install();
                File.WriteAllText(path, c.copy);
                GameDataNative.TakeLog();
                GunParameters gun = GameDataHub.Instance.GunTable.GetGun("gun01");
                Assert.AreEqual(c.owned, gun.owned, c.name);
                Assert.AreEqual(c.owned == 0 ? 1 : 12, gun.capacity, c.name);
                string log = GameDataNative.TakeLog();
                GameDataFixture.Contains(c.said, log, c.name);
                GameDataFixture.Contains(c.whole ? "the saved copy '" + GameDataNames.GunSavedFile + "' is ignored"
                                                 : "the saved copy '" + GameDataNames.GunSavedFile + "' keeps its other values; skipped: ", log, c.name);
                // Kept beside the save before a save can write over it.
                Assert.AreEqual(!c.whole, File.Exists(path), c.name);
                Assert.AreEqual(c.copy, File.ReadAllText(path + DocumentsStore.RejectedSuffix), c.name);
            }

            // An empty copy is named.
            new GameDataFixture().Install();
            File.WriteAllText(path, "");
            GameDataNative.TakeLog();
            Assert.IsNotNull(GameDataHub.Instance);
            GameDataFixture.Contains("the saved copy 'guns.sav' is empty", GameDataNative.TakeLog());
        }

        [DllImport("libc", EntryPoint = "mkfifo")] static extern int MakeFifo(string path, int mode);
        [DllImport("libc", EntryPoint = "symlink")] static extern int SymbolicLink(string target, string path);

        // A link to nothing in a saved copy's place is named and set aside (the link itself moved),
        // and the next save of the table writes a file in its place.
        [Test]
        public static void ALinkToNothingInASavesPlaceIsNamedAndSetAside()
        {
            foreach (string name in new[] { GameDataNames.PlayerSavedFile, GameDataNames.SkillSavedFile, GameDataNames.GunSavedFile,
                                            GameDataNames.EquipmentSavedFile })
            {
                string path = GameDataFixture.Documents + "/" + name;
                new GameDataFixture().Install();
                Assert.AreEqual(0, SymbolicLink(path + ".gone", path), name);
                GameDataNative.TakeLog();
                GameDataHub hub = GameDataHub.Instance;
                string log = GameDataNative.TakeLog();
                GameDataFixture.Contains("'" + path + "' is a link to a missing file", log, name);
                GameDataFixture.Contains("'" + path + "' is set aside as '" + path + DocumentsStore.RejectedSuffix + "'", log, name);
                Assert.IsFalse(DocumentsStore.IsPresent(path), name);
                Assert.IsTrue(hub.PlayerData.SavePlayerData(), name);
                hub.Skills.Save();
                hub.GunTable.Save();
                hub.Equipment.Save();
                Assert.IsTrue(File.Exists(path), name + ": saved in its place");
            }
        }

        // Correctly enciphered hostile currencies are refused with a line naming the file and the
        // value (the base value stands, the rest of the copy is read, a copy is kept aside); a FIFO in the save's place is refused at once, without a hang.
        [Test]
        public static void HostileCurrenciesAndAFifoInTheSavesPlaceAreRefused()
        {
            string key = GameDataHub.SaveTextKey;
            string path = GameDataFixture.Documents + "/" + GameDataNames.PlayerSavedFile;
            foreach (string value in new[] { "NaN", "Infinity", "-Infinity", "-5", "3.4e38" })
            {
                GameDataHub hub = GameDataFixture.Fresh();
                float coins = PlayerData.globalFloat1;
                PlayerData.globalFloat1 = 1234;
                Assert.IsTrue(hub.PlayerData.SavePlayerData());
                string xml = TextCipher.DecryptFromBase64(File.ReadAllText(path), key);
                File.WriteAllText(path, TextCipher.EncryptToBase64(xml.Replace("globalFloat1=\"1234\"", "globalFloat1=\"" + value + "\""), key));
                PlayerData.globalFloat1 = -1;
                new GameDataFixture().Install(false);
                GameDataNative.TakeLog();
                Assert.IsNotNull(GameDataHub.Instance);
                Assert.AreEqual(coins, PlayerData.globalFloat1, value);
                string log = GameDataNative.TakeLog();
                GameDataFixture.Contains("attribute 'globalFloat1' '" + value + "' is not a currency amount", log, value);
                Assert.IsTrue(File.Exists(path + DocumentsStore.RejectedSuffix), value + ": a copy kept aside");
                Assert.AreEqual(1, GameDataHub.Instance.PlayerData.GetRecord(GameDataNames.DefaultCharacter).level, value + ": the rest read");
            }

            GameDataFixture.Fresh();
            Assert.AreEqual(0, MakeFifo(path, Convert.ToInt32("600", 8)));
            new GameDataFixture().Install(false);
            GameDataNative.TakeLog();
            Assert.IsNotNull(GameDataHub.Instance);
            string said = GameDataNative.TakeLog();
            GameDataFixture.Contains("players.sav' is not a regular file and is not read", said);
            GameDataFixture.Contains("players.sav' is set aside as '", said);
            Assert.IsTrue(GameDataHub.Instance.PlayerData.SavePlayerData(), "the next save writes a file in its place");
        }

        // A saved name longer than the name entry keeps, and a skill level the shop cannot give, are
        // skipped with a line naming the file and the value: the name is asked for again, the skill
        // keeps its base level, the copy's other values stand. Values at the limits are kept.
        [Test]
        public static void ASavedNameOrSkillLevelOutOfRangeIsSkipped()
        {
            string key = GameDataHub.SaveTextKey;
            var names = new[] { new { Name = "Abcdefghij", Kept = true }, new { Name = "Abcdefghijk", Kept = false },
                                new { Name = new string('A', 100000), Kept = false } };
            string playersPath = GameDataFixture.Documents + "/" + GameDataNames.PlayerSavedFile;
            foreach (var c in names)
            {
                GameDataHub hub = GameDataFixture.Fresh();
                PlayerData.displayText = "Saved";
                Assert.IsTrue(hub.PlayerData.SavePlayerData());
                string xml = TextCipher.DecryptFromBase64(File.ReadAllText(playersPath), key);
                File.WriteAllText(playersPath, TextCipher.EncryptToBase64(xml.Replace("displayText=\"Saved\"", "displayText=\"" + c.Name + "\""), key));
                PlayerData.displayText = "Before";
                new GameDataFixture().Install(false);
                GameDataNative.TakeLog();
                Assert.IsNotNull(GameDataHub.Instance);
                string log = GameDataNative.TakeLog();
                Assert.AreEqual(c.Kept ? c.Name : "", PlayerData.displayText, c.Name.Length + " characters");
                Assert.AreEqual(c.Kept, !log.Contains("attribute 'displayText'"), log);
                if (!c.Kept)
                    GameDataFixture.Contains("skipped: players.sav: root: attribute 'displayText' holds a name of " + c.Name.Length + " characters, more than 10", log);
            }

            string skillsPath = GameDataFixture.Documents + "/" + GameDataNames.SkillSavedFile;
            foreach (int level in new[] { 0, 99, 100, -1, int.MaxValue, int.MinValue })
            {
                GameDataHub hub = GameDataFixture.Fresh();
                int baseLevel = hub.Skills.GetByKey("skill0").valueA;
                hub.Skills.GetByKey("skill0").valueA = 55;
                hub.Skills.Save();
                string xml = TextCipher.DecryptFromBase64(File.ReadAllText(skillsPath), key);
                File.WriteAllText(skillsPath, TextCipher.EncryptToBase64(xml.Replace("valueA=\"55\"", "valueA=\"" + level + "\""), key));
                new GameDataFixture().Install(false);
                GameDataNative.TakeLog();
                Assert.IsNotNull(GameDataHub.Instance);
                string log = GameDataNative.TakeLog();
                bool kept = level >= 0 && level <= 99;
                Assert.AreEqual(kept ? level : baseLevel, GameDataHub.Instance.Skills.GetByKey("skill0").valueA, level.ToString());
                Assert.AreEqual(kept, !log.Contains("is not a skill level"), log);
                if (!kept)
                    GameDataFixture.Contains("skipped: skills.sav: item 'skill0': attribute 'valueA' '" + level + "' is not a skill level (0 to 99)", log);
            }
        }

        // Bundled base files fail loudly, naming the file, the record and the attribute.
        [Test]
        public static void BadBaseRecordsFailWithOneClearError()
        {
            string[][] cases = {
                new[] { "Guns", "key=\"gun07\"", "key=\"gun01\"", "Guns: item 'gun01': duplicate gun key 'gun01'" },
                new[] { "Guns", "type=\"sniperC\"", "type=\"cannon\"", "Guns: item 'gun36': unknown weapon-type name 'cannon'" },
                new[] { "Guns", "damage=\"24\" gunOwned=\"1\" capacity=\"12\"", "damage=\"24\" gunOwned=\"1\" capacity=\"\"", "Guns: item 'gun01': attribute 'capacity' is empty" },
                new[] { "Equipment", "statA=\"200\"", "", "Equipment: item 'equip2': attribute 'statA' is missing" },
                new[] { "Skills", "number=\"2\"", "number=\"1\"", "Skills: item 'skill2': duplicate skill number '1'" },
                new[] { "Guns", "key=\"gun13\"", "key=\"gunXIII\"", "Guns: no gun record has the key 'gun13' of the weapon type 13" },
                new[] { "Players", "levelNumber=\"1\"", "levelNumber=\"21\"", "Players: character 'Ranger': unknown level number '1'" },
                new[] { "Players", "key=\"Warden\"", "key=\"Stranger\"", "Players: character 'Stranger': 'Stranger' is none of the four characters" },
                new[] { "Players", "threshold=\"250\"", "threshold=\"25O\"", "Players: character 'Ranger', level 2: attribute 'threshold'" },
                new[] { "Players", "maxHealth=\"120\"", "maxHealth=\"99999999999\"", "attribute 'maxHealth' '99999999999' is outside the 32-bit integer range" },
            };
            foreach (string[] c in cases)
            {
                var fixture = new GameDataFixture();
                int at;
                switch (c[0])
                {
                    case "Guns": at = fixture.Guns.IndexOf(c[1]); fixture.Guns = fixture.Guns.Remove(at, c[1].Length).Insert(at, c[2]); break;
                    case "Equipment": at = fixture.Equipment.IndexOf(c[1]); fixture.Equipment = fixture.Equipment.Remove(at, c[1].Length).Insert(at, c[2]); break;
                    case "Skills": at = fixture.Skills.IndexOf(c[1]); fixture.Skills = fixture.Skills.Remove(at, c[1].Length).Insert(at, c[2]); break;
                    default: at = fixture.Players.IndexOf(c[1]); fixture.Players = fixture.Players.Remove(at, c[1].Length).Insert(at, c[2]); break;
                }
                fixture.Install();
                GameDataFixture.Contains(c[3], GameDataFixture.ErrorOf(() => { var hub = GameDataHub.Instance; }), c[0] + " " + c[2]);
            }
        }

        [Test]
        public static void UnderAGermanLocaleRecordsReadAndWriteAsUnderC()
        {
            CultureInfo before = Thread.CurrentThread.CurrentCulture;
            try
            {
                Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
                GameDataHub hub = GameDataFixture.Fresh();
                Assert.AreEqual(0.4f, hub.GunTable.GetGun("gun01").fireInterval);
                hub.GunTable.GetGun("gun01").fireInterval = 0.125f;
                hub.GunTable.Save();
                string xml = TextCipher.DecryptFromBase64(File.ReadAllText(GameDataFixture.Documents + "/" + GameDataNames.GunSavedFile), GameDataHub.SaveTextKey);
                GameDataFixture.Contains("fireInterval=\"0.125\"", xml);
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = before;
            }
        }

        // Python reads a saved copy the game wrote (its own Base64, the published cipher routine,
        // struct and xml.etree) in the written order, and writes one the game loads.
        [Test]
        public static void PythonReadsAndWritesTheSavedCopies()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            hub.Skills.GetSkill(0).valueA = 17;
            hub.Skills.Save();
            string json = ToolRunner.Python(File.ReadAllText(GameDataTestPaths.SavedCopyTool), "decode", GameDataTestPaths.Xxtea,
                GameDataFixture.Documents + "/" + GameDataNames.SkillSavedFile, GameDataHub.SaveTextKey);
            GameDataFixture.Contains("{\"element\": \"savedSkills\", \"attributes\": [[\"skillHeaderA\", \"\"], [\"skillHeaderB\", \"\"]]}", json);
            GameDataFixture.Contains("{\"element\": \"item\", \"attributes\": [[\"owned\", \"0\"], [\"key\", \"skill0\"], [\"valueA\", \"17\"], [\"equipped\", \"0\"]]}", json);

            string written = json.Replace("\"valueA\", \"17\"", "\"valueA\", \"23\"").Replace("[\"owned\", \"0\"], [\"key\", \"skill2\"]", "[\"owned\", \"1\"], [\"key\", \"skill2\"]");
            string input = Path.GetTempFileName();
            File.WriteAllText(input, written);
            try
            {
                ToolRunner.Run("/bin/sh", "-c \"/usr/bin/python3 " + GameDataTestPaths.SavedCopyTool + " encode " + GameDataTestPaths.Xxtea + " " +
                               GameDataFixture.Documents + "/" + GameDataNames.SkillSavedFile + " " + GameDataHub.SaveTextKey + " < " + input + "\"");
            }
            finally
            {
                File.Delete(input);
            }
            GameDataFixture.Forget();
            hub = GameDataHub.Instance;
            Assert.AreEqual(23, hub.Skills.GetSkill(0).valueA);
            Assert.AreEqual(1, hub.Skills.GetSkill(2).owned);
        }
    }
}
