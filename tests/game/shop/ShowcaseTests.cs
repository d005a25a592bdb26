using System.Collections;
using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // The showcase's states and slides on fixed frames of the test clock.
    public static class ShowcaseTests
    {
        const double Frame = 1.0 / 60;

        // A model with the five showcase clips (the one-off poses half a second long).
        static GameObject Model(ScreenParts parts, string name)
        {
            GameObject model = parts.Make(name);
            Animation animation = model.AddComponent<Animation>();
            foreach (string clip in new[] { ShowcaseClips.Once, ShowcaseClips.OnceVariant, ShowcaseClips.Loop, ShowcaseClips.LoopVariant, ShowcaseClips.Hold })
                animation.AddClip(GameDataNative.MakeClip(clip, clip == ShowcaseClips.Once || clip == ShowcaseClips.OnceVariant ? 0.5f : 1.0f), clip);
            Transform root = new GameObject("Root").transform;
            root.parent = model.transform;
            Transform spine = new GameObject("Spine").transform;
            spine.parent = root;
            new GameObject("RightHand").transform.parent = spine;
            return model;
        }

        static void Step(AnimatedCharacter character, int frames)
        {
            for (int i = 0; i < frames; ++i)
            {
                GameDataNative.AdvanceFrame(Frame);
                character.UpdateStates((float)Frame);
            }
        }

        [Test]
        public static void TheCharacterAlternatesTheOneOffAndTheLoopingPose()
        {
            var parts = new ScreenParts();
            ScreenParts.Frames(2);
            AnimatedCharacter character = Model(parts, "Soldier").AddComponent<AnimatedCharacter>();
            character.ChangeState(character.stateA);
            Step(character, 1);
            Animation animation = character.GetComponent<Animation>();
            Assert.IsTrue(animation.IsPlaying(ShowcaseClips.Once), "the one-off pose first");
            Assert.AreEqual(0.5f, character.stateA.duration);
            Step(character, 28);
            Assert.AreSame(character.stateA, character.stack[0], "until its length has passed");
            Step(character, 4);
            Assert.AreSame(character.stateB, character.stack[0], "then the loop");
            Step(character, 12);
            Assert.IsTrue(animation.IsPlaying(ShowcaseClips.Loop));

            // Changing to the current state restarts it; pushing a stacked one does nothing.
            float timer = character.stateB.timer;
            Assert.IsTrue(timer > 0);
            character.PushState(character.stateB);
            Assert.AreEqual(1, character.stack.Count);
            Assert.AreEqual(timer, character.stateB.timer, "not entered again");
            character.ChangeState(character.stateB);
            Assert.AreEqual(1, character.stack.Count);
            Assert.AreEqual(0f, character.stateB.timer, "entered again");
            Step(character, 301);
            Assert.AreSame(character.stateA, character.stack[0], "after five seconds the one-off pose again");

            character.variant = true;
            character.ChangeState(character.stateA);
            Step(character, 1);
            Assert.IsTrue(animation.IsPlaying(ShowcaseClips.OnceVariant), "the variant set");

            // Without a model nothing plays and the one-off pose lasts no time.
            character.model = null;
            character.ChangeState(character.stateA);
            Assert.AreEqual(0f, character.stateA.duration);
            character.UpdateStates(0);
            Assert.AreSame(character.stateA, character.stack[0]);
            character.UpdateStates(0.01f);
            Assert.AreSame(character.stateB, character.stack[0], "gives way at the first positive time");
            parts.Destroy();
        }

        // The frames the coroutine takes to its end.
        static int Run(IEnumerator slide, System.Action eachFrame = null)
        {
            for (int frames = 1; frames < 1000; ++frames)
            {
                GameDataNative.AdvanceFrame(Frame);
                if (!slide.MoveNext())
                    return frames;
                if (eachFrame != null)
                    eachFrame();
            }
            return -1;
        }

        [Test]
        public static void TheCarouselSlidesModelsInAndOutAndMountsTheirWeapon()
        {
            var parts = new ScreenParts();
            var fixture = new GameDataFixture();
            GameObject weapon = parts.Make("Pistol Model");
            fixture.Extra[SoldierTexts.WeaponResource("gun01")] = weapon;
            fixture.Install();
            ScreenParts.Frames(2);
            SoldierCarousel carousel = parts.Add<SoldierCarousel>("Carousel");
            carousel.rotator = parts.Add<DragRotator>("Rotator");
            carousel.currentIndex = 2;
            carousel.modelPrefabs = new GameObject[] { Model(parts, "A"), Model(parts, "B") };
            carousel.gameObject.SendMessage("Start");
            Assert.IsNull(carousel.models, "a current index past the prefabs builds nothing");

            carousel.currentIndex = 0;
            carousel.lowered = true;
            carousel.modelPrefabs[1].AddComponent<AnimatedCharacter>();
            carousel.gameObject.SendMessage("Start");
            parts.Made.AddRange(carousel.models);
            Assert.AreEqual(1.875f, carousel.slideSpeed);
            Assert.AreEqual(-0.14f, carousel.models[1].transform.position.y, "lowered");
            Assert.AreEqual(1.5f, carousel.models[1].transform.position.x, "waiting off the screen");

            // The first appearance at 1.75 times the slide speed: about 1.5 / (1.75 * 1.875) s.
            carousel.ParkCurrent();
            ShopPage.IsSliding = true;
            carousel.weaponName = "gun07";
            int frames = Run(carousel.Slide(false));
            Assert.IsTrue(frames >= 27 && frames <= 29, "about 0.46 s: " + frames + " frames");
            Assert.AreEqual(0f, carousel.models[0].transform.position.x);
            Assert.IsFalse(ShopPage.IsSliding, "the slide-in ends the shop's sliding");
            Assert.AreSame(carousel.models[0], carousel.rotator.target);
            Assert.AreEqual(-5f, carousel.rotator.speed);
            Transform mounted = carousel.models[0].transform.Find(SoldierTexts.MountedWeaponPath);
            Assert.IsNotNull(mounted, "gun07 shares gun01's model");
            Assert.AreEqual(new Vector3(0.8f, 0.8f, 0.8f), mounted.localScale);
            carousel.weaponName = "gun99";
            carousel.MountWeapon();
            Assert.AreSame(mounted, carousel.models[0].transform.Find(SoldierTexts.MountedWeaponPath), "a weapon without a model keeps the last");

            // A switch: out at three times the speed, then in as fast, about 0.27 s each.
            carousel.currentIndex = 1;
            carousel.previousIndex = 0;
            bool outDone = false;
            int outFrames = 0;
            frames = Run(carousel.Slide(true), () => {
                if (!outDone && carousel.models[0].transform.position.x == 1.5f)
                    outDone = true;
                if (!outDone)
                    ++outFrames;
            });
            Assert.IsTrue(outFrames >= 15 && outFrames <= 17, "out in about 0.27 s: " + outFrames + " frames");
            Assert.IsTrue(frames - outFrames >= 15 && frames - outFrames <= 19, "in in about 0.27 s: " + (frames - outFrames) + " frames");
            Assert.AreEqual(0f, carousel.models[1].transform.position.x);
            Assert.AreEqual(1.5f, carousel.models[0].transform.position.x);
            AnimatedCharacter character = carousel.models[1].GetComponent<AnimatedCharacter>();
            Assert.AreSame(character.stateA, character.stack[0], "set up on its first arrival");
            Assert.IsTrue(carousel.setUp[1]);
            parts.Destroy();
        }

        [Test]
        public static void TheStatsPageStepsThroughTheSoldiers()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            hub.Settings.GetSettings().soldierName = "Warden";
            hub.PlayerData.GetRecord("Warden").groupInt1 = 7;
            hub.PlayerData.GetRecord("Warden").groupInt2 = 2;
            hub.PlayerData.GetRecord("Ranger").level = 2;
            hub.PlayerData.GetRecord("Ranger").experience = 120;
            var parts = new ScreenParts();
            GameObject logic = parts.Make("Stats Logic");
            logic.AddComponent<StatsLogic>();
            GameObject holder = parts.Make("Stats");
            SoldierStatsPage page = holder.AddComponent<SoldierStatsPage>();
            page.logicObject = logic;
            page.carousel = parts.Add<SoldierCarousel>("Carousel");
            page.carousel.modelPrefabs = new GameObject[4];
            page.titleText = parts.Text("Title");
            page.valueTexts = new QUIBitmapText[8];
            page.labelTexts = new QUIBitmapText[8];
            for (int i = 0; i < 8; ++i)
            {
                page.valueTexts[i] = parts.Text("Value " + i);
                page.labelTexts[i] = parts.Text("Label " + i);
            }
            page.leftArrow = parts.Button<QUIButton>("Left");
            page.rightArrow = parts.Button<QUIButton>("Right");
            holder.SendMessage("Awake");
            holder.SendMessage("Start");
            Assert.AreEqual(3, page.currentIndex);
            Assert.AreEqual(3, page.carousel.currentIndex);
            Assert.IsTrue(page.carousel.lowered);
            Assert.IsFalse(page.leftArrow.gameObject.active, "hidden until the panels are back");
            Assert.AreEqual("The Warden", page.titleText.Text);
            Assert.AreEqual("7|2|3.50", page.valueTexts[0].Text + "|" + page.valueTexts[1].Text + "|" + page.valueTexts[2].Text);
            Assert.AreEqual(SoldierTexts.StatHeaders[2], page.labelTexts[2].Text);

            page.OnNext(null, QUIButton.Clicked, 0, 0, null);
            Assert.AreEqual(0, page.currentIndex, "next from 3");
            page.OnPanelATurn();
            Assert.AreEqual("The Ranger", page.titleText.Text);
            Assert.AreEqual(SoldierTexts.NoRatio, page.valueTexts[2].Text, "no deaths: no ratio");
            Assert.AreEqual("120|630", page.valueTexts[3].Text + "|" + page.valueTexts[4].Text, "experience and what the next level needs");
            page.OnPrevious(null, QUIButton.Clicked, 0, 0, null);
            Assert.AreEqual(3, page.currentIndex, "previous from 0");
            page.OnPanelBDone();
            Assert.IsTrue(page.leftArrow.gameObject.active);

            // At the top level and past the next threshold.
            hub.PlayerData.GetRecord("Ranger").level = 25;
            hub.PlayerData.GetRecord("Ranger").experience = 1e9f;
            StatRow row = logic.GetComponent<StatsLogic>().BuildRows(new List<string> { "Ranger" })[0];
            Assert.AreEqual("0", row.texts[4]);
            parts.Destroy();
        }
    }
}
