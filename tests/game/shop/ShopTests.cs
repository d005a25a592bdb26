using System.IO;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class ShopTests
    {
        static GameDataHub Install(string equipment = null, string skills = null, string guns = null)
        {
            var fixture = new GameDataFixture();
            if (equipment != null)
                fixture.Equipment = equipment;
            if (skills != null)
                fixture.Skills = skills;
            if (guns != null)
                fixture.Guns = guns;
            fixture.Install();
            GameDataNative.TakeLog();
            return GameDataHub.Instance;
        }

        // The equipment records with equip0's prices replaced.
        static string EquipmentPriced(string priceA, string priceB)
        {
            return GameDataFixture.Read("Equipment.xml").Replace("statA=\"12.5\" statB=\"2\"",
                                                                 "statA=\"" + priceA + "\" statB=\"" + priceB + "\"");
        }

        static ShopPage OpenOn(ScreenParts parts, GameDataHub hub, int category, int selected)
        {
            ShopPage shop = parts.Shop();
            hub.Settings.GetSettings().shopCategory = category;
            shop.category = category;
            shop.Refresh();
            shop.selectedIndex = selected;
            return shop;
        }

        // What a purchase paid, as the detail says it: both prices, or the one of them it has.
        [Test]
        public static void ThePaidLineNamesThePricesTaken()
        {
            var cases = new[] {
                new { a = 200, b = 5, text = "Paid 200 coins, 5 gems" },
                new { a = 150, b = 0, text = "Paid 150 coins" },
                new { a = 0, b = 300, text = "Paid 300 gems" },
            };
            foreach (var c in cases)
                Assert.AreEqual(c.text, ShopTexts.PaidText(c.a, c.b), c.a + "/" + c.b);
        }

        [Test]
        public static void BuyingSpendsBothCurrenciesOrSaysWhichIsShort()
        {
            // currency A, B, then the result, the dialog's message and the currencies after.
            object[,] cases = {
                { 100f, 5f, ShopTexts.Bought, "", 0f, 0f },
                { 99f, 5f, ShopTexts.BuyShortOfA, ShopTexts.ShortOfA, 99f, 5f },
                { 100f, 4f, ShopTexts.BuyShortOfB, ShopTexts.ShortOfB, 100f, 4f },
                { 99f, 4f, ShopTexts.BuyShortOfBoth, ShopTexts.ShortOfA, 99f, 4f },
                { float.NaN, 5f, ShopTexts.BuyShortOfBoth, ShopTexts.ShortOfA, float.NaN, 5f },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                GameDataHub hub = Install(EquipmentPriced("100", "5"));
                var parts = new ScreenParts();
                ShopPage shop = OpenOn(parts, hub, ShopTexts.Equipment, 0);
                ShopLogic logic = shop.logicObject.GetComponent<ShopLogic>();
                PlayerData.globalFloat1 = (float)cases[i, 0];
                PlayerData.globalFloat2 = (float)cases[i, 1];
                Assert.AreEqual(cases[i, 2], logic.Buy(shop.GetPriceA(), shop.GetPriceB(), "equip0"), "case " + i);
                PlayerData.globalFloat1 = (float)cases[i, 0];
                PlayerData.globalFloat2 = (float)cases[i, 1];
                shop.messageDialog.messageText.Text = "";
                shop.OnBuy(null, QUIButton.Clicked, 0, 0, null);
                Assert.AreEqual(cases[i, 3], shop.messageDialog.messageText.Text, "case " + i);
                Assert.AreEqual(cases[i, 4], PlayerData.globalFloat1, "case " + i);
                Assert.AreEqual(cases[i, 5], PlayerData.globalFloat2, "case " + i);
                Assert.AreEqual((int)cases[i, 2] == ShopTexts.Bought ? 1 : 0, hub.Equipment.GetByKey("equip0").owned, "case " + i);
                parts.Destroy();
            }
        }

        // The game's own equipment records: the laser sight's coin price is 12.5, the boots' ten million;
        // the detail shows each as the purchase takes it, a whole number of coins.
        [Test]
        public static void FractionalAndLargeEquipmentPricesBuyForTheirWholePart()
        {
            GameDataHub hub = Install();
            var parts = new ScreenParts();
            ShopPage shop = OpenOn(parts, hub, ShopTexts.Equipment, 4);
            shop.ShowDetail();
            Assert.AreEqual("10000000", shop.detailPriceAText.Text, "its digits, not the runtime's default float text");
            Assert.AreEqual(10000000, shop.GetPriceA());
            shop.selectedIndex = 0;
            shop.ShowDetail();
            Assert.AreEqual("12", shop.detailPriceAText.Text, "what the purchase takes");
            Assert.AreEqual(12, shop.GetPriceA());
            Assert.AreEqual(2, shop.GetPriceB());
            PlayerData.globalFloat1 = 12.5f;
            PlayerData.globalFloat2 = 2;
            shop.OnBuy(null, QUIButton.Clicked, 0, 0, null);
            Assert.AreEqual(0.5f, PlayerData.globalFloat1);
            Assert.AreEqual(0f, PlayerData.globalFloat2);
            Assert.AreEqual("Paid 12 coins, 2 gems", shop.detailSecondText.Text, "the detail says what the purchase took");
            Assert.AreEqual(1, hub.Equipment.GetByKey("equip0").owned);
            Assert.IsFalse(shop.buyButton.gameObject.active, "bought: no buy button");
            Assert.IsTrue(shop.equipButton.gameObject.active, "bought: the equip button");

            // The purchase and the spent currencies survive a restart.
            new GameDataFixture().Install(false);
            Assert.AreEqual(1, GameDataHub.Instance.Equipment.GetByKey("equip0").owned);
            Assert.AreEqual(0.5f, PlayerData.globalFloat1);
            Assert.AreEqual(0f, PlayerData.globalFloat2);
            parts.Destroy();
        }

        [Test]
        public static void ASkillBoughtTwiceFromLevel98EndsAt99WithoutItsBuyButton()
        {
            GameDataHub hub = Install(null, GameDataFixture.Read("Skills.xml").Replace("valueA=\"3\" statA=\"10\"", "valueA=\"98\" statA=\"10\""));
            var parts = new ScreenParts();
            ShopPage shop = OpenOn(parts, hub, ShopTexts.Skills, 0);
            shop.ShowDetail();
            Assert.IsTrue(shop.buyButton.gameObject.active);
            PlayerData.globalFloat1 = 1000;
            PlayerData.globalFloat2 = 1000;
            shop.OnBuy(null, QUIButton.Clicked, 0, 0, null);
            Assert.AreEqual(99, hub.Skills.GetByKey("skill0").valueA);
            Assert.IsFalse(shop.buyButton.gameObject.active, "maxed");
            Assert.AreEqual(ShopTexts.LevelPrefix + "99", shop.cells[0].levelText.Text);
            Assert.IsTrue(shop.equipButton.gameObject.active, "owned and not equipped");
            float left = PlayerData.globalFloat1;
            Assert.AreEqual(ShopTexts.Bought, shop.logicObject.GetComponent<ShopLogic>().Buy(10, 300, "skill0"));
            Assert.AreEqual(99, hub.Skills.GetByKey("skill0").valueA, "never above 99");
            Assert.AreEqual(left - 10, PlayerData.globalFloat1);
            parts.Destroy();
        }

        [Test]
        public static void AWeaponIsLockedOnlyBelowItsRequirement()
        {
            // gun25 needs level 1 (the Ranger's), gun26 level 7.
            GameDataHub hub = Install(null, null, GameDataFixture.Read("Guns.xml").Replace(
                "statB=\"5\" fireInterval=\"0.12\" damage=\"24\" gunOwned=\"0\" capacity=\"30\" shotSpeed=\"80.0\" requiredLevel=\"3\" owner=\"Ranger\"",
                "statB=\"5\" fireInterval=\"0.12\" damage=\"24\" gunOwned=\"0\" capacity=\"30\" shotSpeed=\"80.0\" requiredLevel=\"1\" owner=\"Ranger\""));
            hub.Settings.GetSettings().soldierName = "Ranger";
            var parts = new ScreenParts();
            ShopPage shop = OpenOn(parts, hub, ShopTexts.Weapons, 1);
            Assert.AreEqual("gun01,gun25,gun26", string.Join(",", shop.weaponRows.ConvertAll(r => r.itemId).ToArray()));
            bool[,] marks = { { false, true, true }, { false, false, false }, { true, false, false } };
            for (int i = 0; i < 3; ++i)
            {
                Assert.AreEqual(marks[i, 0], shop.weaponRows[i].locked, "locked " + i);
                Assert.AreEqual(marks[i, 1], shop.weaponRows[i].owned, "owned " + i);
                Assert.AreEqual(marks[i, 2], shop.weaponRows[i].equipped, "equipped " + i);
            }
            shop.ShowDetail();
            Assert.IsTrue(shop.buyButton.gameObject.active, "available to buy");
            Assert.AreEqual(shop.equipButtonHome, shop.buyButton.transform.position, "alone, in the equip button's place");
            shop.selectedIndex = 2;
            shop.ShowDetail();
            Assert.IsFalse(shop.buyButton.gameObject.active, "locked");
            Assert.AreEqual(ShopTexts.LockedPrefix + ShopTexts.LockedOther, shop.descriptionText.Text);
            parts.Destroy();
        }

        [Test]
        public static void EquippingFollowsCategoryAndSlotAndKeepsItemsOfOtherSlots()
        {
            GameDataHub hub = Install();
            GameSettings settings = hub.Settings.GetSettings();
            settings.soldierName = "Ranger";
            var logic = new GameObject("Logic").AddComponent<ShopLogic>();
            foreach (EquipmentParameter item in hub.Equipment.Items)
                item.owned = 1;

            settings.shopCategory = ShopTexts.Equipment;
            settings.slotIndex = 0;
            logic.Equip("equip0");
            settings.slotIndex = 1;
            logic.Equip("equip0");
            Assert.AreEqual("equip0|", EquipmentParameter.headerA + "|" + EquipmentParameter.headerB, "held by slot 0: nothing");
            logic.Equip("equip1");
            settings.slotIndex = 0;
            logic.Equip("equip2");
            Assert.AreEqual("equip2|equip1|", EquipmentParameter.headerA + "|" + EquipmentParameter.headerB + "|" + EquipmentParameter.headerC);
            Assert.AreEqual(0, hub.Equipment.GetByKey("equip0").equipped, "replaced");
            Assert.AreEqual(1, hub.Equipment.GetByKey("equip2").equipped);

            settings.shopCategory = ShopTexts.Skills;
            settings.slotIndex = 2;
            hub.Skills.GetByKey("skill1").owned = 1;
            logic.Equip("skill1");
            settings.slotIndex = 1;
            logic.Equip("skill1");
            Assert.AreEqual("|skill1", SkillParameters.headerA + "|" + SkillParameters.headerB);

            settings.shopCategory = ShopTexts.Weapons;
            settings.slotIndex = 0;
            logic.Equip("gun25");
            Assert.AreEqual("gun01", hub.PlayerData.GetRecord("Ranger").selectedWeaponKey, "weapons go only into slot 1");
            settings.slotIndex = 1;
            logic.Equip("gun25");
            Assert.AreEqual("gun25", hub.PlayerData.GetRecord("Ranger").selectedWeaponKey);
            Assert.AreEqual(0, hub.GunTable.GetGun("gun01").equipped);
            Assert.AreEqual(1, hub.GunTable.GetGun("gun25").equipped);
            // Each equip saves the loadout at once, with the soldier it is for.
            foreach (string saved in new[] { GameDataNames.EquipmentSavedFile, GameDataNames.PlayerSavedFile, GameDataNames.SettingsFile })
                Assert.IsTrue(File.Exists(Path.Combine(GameDataFixture.Documents, saved)), "equipping saves " + saved);
            EquipmentParameter.headerA = EquipmentParameter.headerB = EquipmentParameter.headerC = "";
            SkillParameters.headerA = SkillParameters.headerB = "";
            Object.DestroyImmediate(logic.gameObject);
        }
    }
}
