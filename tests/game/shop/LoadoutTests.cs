using System.IO;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class LoadoutTests
    {
        [Test]
        public static void TheSoldiersCycleFromAnUnknownNameAtSoldierZero()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            hub.Settings.GetSettings().soldierName = "Nobody";
            var parts = new ScreenParts();
            LoadoutPage page = parts.Loadout(null);
            page.Refresh();
            Assert.AreEqual(0, page.GetCharacterIndex());
            Assert.AreEqual(4, page.soldierCount);
            Assert.AreEqual("Ranger", hub.Settings.GetSettings().soldierName, "the shown soldier becomes the chosen one");
            var stored = new SettingsStore();
            stored.Load();
            Assert.AreEqual("Ranger", stored.GetSettings().soldierName, "and is stored at once");
            Assert.AreEqual("The Ranger", page.nameText.Text);
            Assert.AreEqual(MenuLogicTexts.LevelPrefix + "1", page.levelText.Text);
            Assert.AreEqual("gun01", page.slotView.ids[0]);
            Assert.AreEqual("gun01", page.carousel.weaponName);
            int[] expected = { 3, 0 };
            page.OnPrevious(null, QUIButton.Clicked, 0, 0, null);
            Assert.AreEqual(expected[0], page.GetCharacterIndex(), "previous from 0");
            page.OnNext(null, QUIButton.Pressed, 0, 0, null);
            Assert.AreEqual(expected[0], page.GetCharacterIndex(), "only a click counts");
            page.OnNext(null, QUIButton.Clicked, 0, 0, null);
            Assert.AreEqual(expected[1], page.GetCharacterIndex(), "next from 3");
            Assert.IsNull(page.GetCharacterModel(4));
            Assert.IsNull(page.GetCharacterModel(-1));
            parts.Destroy();
        }

        [Test]
        public static void ASlotOpensTheShopOnItsCategoryOnceUntilReselected()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            EquipmentParameter.headerB = "equip2";
            hub.Equipment.GetByKey("equip2").owned = 1;
            GameSettings settings = hub.Settings.GetSettings();
            settings.soldierName = "Ranger";
            var parts = new ScreenParts();
            ShopPage shop = parts.Shop();
            shop.shopRoot = parts.Make("Shop Root");
            LoadoutPage page = parts.Loadout(shop);
            page.Refresh();
            QUIControl slot4 = page.slotView.slots[4].button;

            ShopPage.IsSliding = true;
            page.OnSlotClick(slot4, QUIButton.Pressed, 0, 0, null);
            Assert.AreEqual(-1, page.GetSelectedSlot(), "ignored while the shop slides");
            ShopPage.IsSliding = false;

            page.OnSlotClick(slot4, QUIButton.Pressed, 0, 0, null);
            Assert.AreEqual(4, page.GetSelectedSlot());
            Assert.AreEqual(ShopTexts.Equipment, settings.shopCategory);
            Assert.AreEqual(1, settings.slotIndex);
            Assert.AreEqual("equip2", settings.selectedEquipment);
            Assert.IsTrue(shop.shopRoot.active, "the shop opened");
            Assert.AreEqual(5, shop.cells.Length);
            Assert.AreEqual(2, shop.GetSelectedIndex(), "on the slot's item");
            Assert.AreSame(shop.cells[2].transform, shop.cells[2].ownedIcon.transform.parent, "the copy's own mark");
            Assert.IsTrue(shop.cells[2].ownedIcon.gameObject.active, "owned");
            Assert.IsFalse(shop.cells[1].ownedIcon.gameObject.active, "not owned");

            settings.shopCategory = -1;
            page.OnSlotClick(slot4, QUIButton.Pressed, 0, 0, null);
            Assert.AreEqual(-1, settings.shopCategory, "the selected slot again: nothing");
            ShopPage.Reselect = true;
            page.OnSlotClick(slot4, QUIButton.Pressed, 0, 0, null);
            Assert.AreEqual(ShopTexts.Equipment, settings.shopCategory, "reselected");
            Assert.IsFalse(ShopPage.Reselect);

            // The gun slot and a skill slot.
            page.OnSlotClick(page.slotView.slots[0].button, QUIButton.Pressed, 0, 0, null);
            Assert.AreEqual(ShopTexts.Weapons + "/1/gun01", settings.shopCategory + "/" + settings.slotIndex + "/" + settings.selectedGun);
            page.OnSlotClick(page.slotView.slots[2].button, QUIButton.Pressed, 0, 0, null);
            Assert.AreEqual(ShopTexts.Skills + "/2", settings.shopCategory + "/" + settings.slotIndex);
            EquipmentParameter.headerB = "";
            parts.Destroy();
        }

        [Test]
        public static void DoneNeedsAGunAndBackLeavesWithoutSaving()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            GameSettings settings = hub.Settings.GetSettings();
            settings.soldierName = "Ranger";
            var parts = new ScreenParts();
            ShopPage shop = parts.Shop();
            LoadoutPage page = parts.Loadout(shop);
            QUIScreenFader fader = page.levelDisplay.topBar.transition;
            string saved = Path.Combine(GameDataFixture.Documents, GameDataNames.PlayerSavedFile);

            hub.PlayerData.GetRecord("Ranger").selectedWeaponKey = "";
            page.Refresh();
            hub.Settings.PushScene("MainMenu");
            page.OnDone(null, QUIButton.Clicked, 0, 0, null);
            Assert.AreEqual(ShopTexts.NoGun, shop.messageDialog.messageText.Text);
            Assert.IsTrue(shop.messageDialog.button3.gameObject.active, "only the third button");
            Assert.IsFalse(shop.messageDialog.button1.gameObject.active);
            Assert.AreEqual(QUIScreenFader.FadeState.Idle, fader.state, "stays on the screen");
            Assert.IsFalse(File.Exists(saved));
            shop.OnDialogButton3(null, QUIButton.Clicked, 0, 0, null);
            Assert.IsFalse(shop.messageDialog.gameObject.active);

            hub.PlayerData.GetRecord("Ranger").selectedWeaponKey = "gun01";
            page.Refresh();
            hub.Settings.PushScene("MainMenu");
            page.OnDone(null, QUIButton.Clicked, 0, 0, null);
            Assert.IsTrue(File.Exists(saved), "done saves");
            Assert.IsTrue(File.Exists(Path.Combine(GameDataFixture.Documents, GameDataNames.SettingsFile)));

            // Back leaves as done does: the soldier shown and his loadout are kept.
            File.Delete(saved);
            hub.Settings.PushScene("MainMenu");
            page.OnBack();
            Assert.AreEqual("MainMenu", fader.levelToLoad);
            Assert.IsTrue(File.Exists(saved), "back saves");
            parts.Destroy();
        }

        [Test]
        public static void TheLevelBarGrowsWithEveryLevelUpToTheTop()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            var parts = new ScreenParts();
            LoadoutPage page = parts.Loadout(null);
            page.Refresh();
            // level, bar
            float[,] cases = { { 1, 0.05f }, { 2, 0.1f }, { 10, 0.5f }, { 19, 0.95f }, { 20, 1.0f } };
            LoadoutLogic logic = page.dataObject.GetComponent<LoadoutLogic>();
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                hub.PlayerData.GetRecord("Ranger").level = (int)cases[i, 0];
                logic.SetLevelBar(0);
                Assert.AreEqual(cases[i, 1], page.barValues[0], "level " + cases[i, 0]);
            }
            // A bar's parts stand a frame width left of their homes when empty; fills outside 0..1
            // leave them.
            page.barParts[0] = parts.Make("Bar Part").transform;
            page.barFrames[0] = parts.Add<QUIRectControl>("Bar Frame");
            page.barFrames[0].size = new Vector2(80, 10);
            page.gameObject.SendMessage("Start");
            page.PlaceBar1(0);
            Assert.AreEqual(new Vector3(-80, 0, 0), page.barParts[0].transform.localPosition);
            page.PlaceBar1(1.5f);
            Assert.AreEqual(new Vector3(-80, 0, 0), page.barParts[0].transform.localPosition);
            page.PlaceBar1(1);
            Assert.AreEqual(Vector3.zero, page.barParts[0].transform.localPosition);
            parts.Destroy();
        }
    }
}
