using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // The objects of the loadout and shop level made in the test, destroyed together.
    public class ScreenParts
    {
        public readonly List<Object> Made = new List<Object>();

        public GameObject Make(string name)
        {
            var made = new GameObject(name);
            Made.Add(made);
            return made;
        }

        public T Add<T>(string name) where T : Component { return Make(name).AddComponent<T>(); }

        public QUIBitmapText Text(string name) { return Add<QUIBitmapText>(name); }

        public T Button<T>(string name) where T : QUIButtonBase { return Add<T>(name); }

        public void Destroy()
        {
            foreach (Object o in Made)
                if (o != null)
                    Object.DestroyImmediate(o);
            Made.Clear();
        }

        public static void Frames(int count, double frame = 1.0 / 60)
        {
            for (int i = 0; i < count; ++i)
                GameDataNative.AdvanceFrame(frame);
        }

        public MessageDialog Dialog()
        {
            MessageDialog dialog = Add<MessageDialog>("Dialog");
            dialog.messageText = Text("Dialog Text");
            dialog.button1 = Button<QUIButton>("Dialog Button 1");
            dialog.button2 = Button<QUIButton>("Dialog Button 2");
            dialog.button3 = Button<QUIButton>("Dialog Button 3");
            return dialog;
        }

        // A shop page with its logic, detail texts, buttons and a cell template with its marks.
        public ShopPage Shop(TopBar bar = null)
        {
            ShopPage shop = Add<ShopPage>("Shop");
            shop.topBar = bar;
            shop.logicObject = Make("Shop Logic");
            shop.logicObject.AddComponent<ShopLogic>().page = shop;
            shop.messageDialog = Dialog();
            shop.detailNameText = Text("Detail Name");
            shop.detailSecondText = Text("Detail Second");
            shop.detailPriceAText = Text("Price A");
            shop.detailPriceBText = Text("Price B");
            shop.descriptionText = Text("Description");
            shop.buyButton = Button<QUIButton>("Buy");
            shop.equipButton = Button<QUIButton>("Equip");
            shop.ratingBar1 = new[] { Make("R1a"), Make("R1b"), Make("R1c"), Make("R1d"), Make("R1e"), Make("R1f") };
            GameObject template = Make("Cell");
            ShopItemCell cell = template.AddComponent<ShopItemCell>();
            cell.button = template.AddComponent<QUIToggleButton>();
            cell.ownedIcon = Make("Owned").transform;
            cell.ownedIcon.transform.parent = template.transform;
            cell.equippedIcon = Make("Equipped").transform;
            cell.equippedIcon.transform.parent = template.transform;
            cell.levelText = Text("Level");
            cell.levelText.transform.parent = template.transform;
            shop.cellTemplate = template;
            shop.scrollList = Add<QUIScrollList>("List");
            shop.gameObject.SendMessage("Start");
            return shop;
        }

        // A loadout page over four soldier prefabs named by the soldiers, six slots with buttons,
        // its logic and a level display whose top bar fades out to the level it goes back to.
        public LoadoutPage Loadout(ShopPage shop)
        {
            LoadoutPage page = Add<LoadoutPage>("Loadout");
            page.carousel = Add<SoldierCarousel>("Carousel");
            page.carousel.modelPrefabs = new GameObject[4];
            for (int i = 0; i < 4; ++i)
                page.carousel.modelPrefabs[i] = Make(SoldierTexts.Names[i]);
            page.dataObject = Make("Loadout Logic");
            page.dataObject.AddComponent<LoadoutLogic>().page = page;
            page.slotView = Add<LoadoutSlotView>("Slots");
            page.slotView.slots = new LoadoutSlot[6];
            for (int i = 0; i < 6; ++i)
            {
                page.slotView.slots[i] = Add<LoadoutSlot>("Slot " + i);
                page.slotView.slots[i].button = page.slotView.slots[i].gameObject.AddComponent<QUIButton>();
            }
            page.slotView.gameObject.SendMessage("Start");
            page.nameText = Text("Name");
            page.levelText = Text("Level");
            page.infoText = Text("Info");
            page.doneButton = Button<QUIButton>("Done");
            page.nextButton = Button<QUIButton>("Next");
            page.previousButton = Button<QUIButton>("Previous");
            GameObject display = Make("Level Display");
            TopBar bar = display.AddComponent<TopBar>();
            bar.transition = Add<QUIScreenFader>("Fader");
            page.levelDisplay = display.AddComponent<LevelDisplay>();
            page.levelDisplay.topBar = bar;
            page.switcher = Add<ShopSwitcher>("Switcher");
            page.switcher.loadoutPage = page;
            page.switcher.shopPage = shop;
            if (shop != null)
                shop.switcher = page.switcher;
            page.gameObject.SendMessage("Start");
            return page;
        }
    }
}
