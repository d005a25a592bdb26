using System.Collections.Generic;
using ZentroEngine;

namespace ZentroTests
{
    // A state that counts its hooks, put in a character's state set in place of the real one.
    class CountingState : CharacterState
    {
        public int entered;
        public int exited;
        public override void Enter(CharacterActor actor) { ++entered; }
        public override void Exit(CharacterActor actor) { ++exited; }
    }

    public static class CombatTests
    {
        static CharacterActor CountingActor(out CountingState[] states)
        {
            GameDataFixture.Fresh();
            var actor = new CharacterActor();
            states = new CountingState[15];
            for (int i = 0; i < states.Length; ++i)
            {
                if (actor.GetStateSet().states[i] == null)
                    continue;
                states[i] = new CountingState();
                actor.GetStateSet().states[i] = states[i];
            }
            return actor;
        }

        [Test]
        public static void ThePrimaryCodesSelectTheirStatesAndTheSameCodeEntersOnce()
        {
            CountingState[] states;
            CharacterActor actor = CountingActor(out states);
            actor.GetStatus().PrimaryStateCode = 1;
            Assert.IsTrue(actor.UpdatePrimaryState());
            actor.GetStatus().PrimaryStateCode = 1;
            Assert.IsFalse(actor.UpdatePrimaryState());
            Assert.AreEqual(1, states[0].entered);
            // Codes 2 to 5 share one move state: switching direction neither exits nor enters it.
            foreach (int code in new[] { 2, 3, 4, 5 })
            {
                actor.GetStatus().PrimaryStateCode = code;
                actor.UpdatePrimaryState();
                Assert.AreSame(states[1], actor.GetCurrentPrimary(), "code " + code);
            }
            Assert.AreEqual(1, states[1].entered);
            Assert.AreEqual(0, states[1].exited);
            var slots = new Dictionary<int, int> { { 0, 2 }, { 6, 4 }, { 7, 5 }, { 8, 6 }, { 9, 7 }, { 10, 9 } };
            foreach (KeyValuePair<int, int> c in slots)
            {
                actor.GetStatus().PrimaryStateCode = c.Key;
                Assert.IsTrue(actor.UpdatePrimaryState(), "code " + c.Key);
                Assert.AreSame(states[c.Value], actor.GetCurrentPrimary(), "code " + c.Key);
            }
            actor.GetStatus().PrimaryStateCode = 11;
            Assert.IsFalse(actor.UpdatePrimaryState());
            Assert.IsNull(actor.GetCurrentPrimary());
            Assert.AreEqual(1, states[9].exited, "the heal state left for none");
        }

        [Test]
        public static void SecondaryCodeThreeLeavesNoState()
        {
            CountingState[] states;
            CharacterActor actor = CountingActor(out states);
            var slots = new Dictionary<int, int> { { 0, 14 }, { 1, 13 }, { 2, 12 }, { 4, 10 } };
            foreach (KeyValuePair<int, int> c in slots)
            {
                actor.GetStatus().SecondaryStateCode = c.Key;
                Assert.IsTrue(actor.UpdateSecondaryState(), "code " + c.Key);
                Assert.AreSame(states[c.Value], actor.GetCurrentSecondary(), "code " + c.Key);
            }
            actor.GetStatus().SecondaryStateCode = 3;
            Assert.IsFalse(actor.UpdateSecondaryState());
            Assert.IsNull(actor.GetCurrentSecondary());
            Assert.AreEqual(1, states[10].exited);
        }

        [Test]
        public static void AKindZeroWeaponHasNoKindClips()
        {
            GameDataFixture.Fresh();
            var actor = new CharacterActor();
            actor.GetProfile().currentWeapon = new GunBehaviour1(false, (Gun_Type)1, "gun01");
            foreach (int code in new[] { 0, 8, 9 })
            {
                actor.GetStatus().PrimaryStateCode = code;
                Assert.IsNull(actor.GetPrimaryClipName(), "code " + code);
            }
            for (int action = 0; action < 4; ++action)
                Assert.IsNull(actor.GetAnimationName(action), "action " + action);
            Assert.AreEqual(CombatNames.ThrowClip, actor.GetAnimationName(4));
            actor.GetProfile().currentWeapon = new GunBehaviour5(false, (Gun_Type)31, "gun31");
            actor.GetStatus().PrimaryStateCode = 3;
            Assert.AreEqual("upper_move_shotgun", actor.GetAnimationName(0));
            actor.GetStatus().PrimaryStateCode = 1;
            Assert.AreEqual("upper_idle_shotgun", actor.GetAnimationName(0));
        }

        [Test]
        public static void TheRatingTiersAndHalf()
        {
            var status = new CharacterStatus();
            var tiers = new Dictionary<float, int> { { -5.0f, 1 }, { 300.0f, 1 }, { 300.5f, 2 }, { 2000.0f, 2 }, { 2000.5f, 3 } };
            foreach (KeyValuePair<float, int> c in tiers)
            {
                status.rating = c.Key;
                Assert.AreEqual(c.Value, status.Tier(), "rating " + c.Key);
            }
            status.rating = 7.0f;
            Assert.AreEqual(4.0f, status.HalfRoundedUp());
            status.rating = 8.0f;
            Assert.AreEqual(4.0f, status.HalfRoundedUp());
        }

        [Test]
        public static void TheMoveVectorGivesItsCodeAndZeroWritesNothing()
        {
            GameDataFixture.Fresh();
            var actor = new CharacterActor();
            Vector3 forward = new Vector3(0, 0, 1);
            Vector3 up = new Vector3(0, 1, 0);
            float r = Mathf.Sqrt(0.5f);
            var cases = new[]
            {
                new KeyValuePair<Vector3, int>(Quaternion.Euler(0, 45, 0) * forward, 4),
                new KeyValuePair<Vector3, int>(new Vector3(r, 0, r), 4),
                new KeyValuePair<Vector3, int>(Quaternion.Euler(0, 135, 0) * forward, 5),
                new KeyValuePair<Vector3, int>(new Vector3(0, 0, -1), 5),
                new KeyValuePair<Vector3, int>(new Vector3(1, 0, 0), 3),
                new KeyValuePair<Vector3, int>(new Vector3(-1, 0, 0), 2),
            };
            foreach (KeyValuePair<Vector3, int> c in cases)
            {
                actor.GetStatus().PrimaryStateCode = 1;
                PlayerMoveDriver.Steer(actor, forward, c.Key, up);
                Assert.AreEqual(c.Value, actor.GetStatus().PrimaryStateCode, "move " + c.Key + " at " + Vector3.Angle(forward, c.Key));
                Assert.AreEqual(c.Key, actor.GetStatus().moveDirection);
            }
            actor.GetStatus().PrimaryStateCode = 1;
            PlayerMoveDriver.Steer(actor, forward, Vector3.zero, up);
            Assert.AreEqual(1, actor.GetStatus().PrimaryStateCode);
            Assert.AreEqual(new Vector3(-1, 0, 0), actor.GetStatus().moveDirection);
        }

        [Test]
        public static void TheSticksAreLaidOutFromTheScreenBottom()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            var sticks = new KeyboardTouchSticks();
            sticks.ResetLayout();
            Assert.AreEqual(new Vector2(120, 530), sticks.GetLeftCentre());
            Assert.AreEqual(new Vector2(800, 530), sticks.GetRightCentre());
            Assert.AreEqual(85.0f, sticks.GetRadius());
            Assert.AreEqual(new Vector2(120, Screen.height - 530), sticks.GetLeftKnob());
            Assert.AreEqual(new Vector2(800, Screen.height - 530), sticks.GetRightKnob());
            Assert.IsTrue(sticks.KeyboardEnabled && sticks.FlagB && sticks.FlagC);
            Assert.IsNull(sticks.Actor);
            MatchStateBase state = hub.CreateNetState();
            var player = new CharacterActor();
            ((MatchContext)state.GetContext()).character = player;
            sticks.ResetLayout();
            Assert.AreSame(player, sticks.Actor);
            hub.ReleaseNetState();
        }

        [Test]
        public static void TheControllerWithoutAClientHasNoAuthorityAndKeepsTheFirstPickup()
        {
            var holder = new GameObject("Controller");
            NetGameController controller = holder.AddComponent<NetGameController>();
            Assert.AreSame(controller, NetGameController.instance);
            Assert.IsFalse(controller.IsCurrentSame());
            Assert.AreEqual(0, controller.onlinePlayer.networkId);
            var first = new GameObject("PickupA");
            var second = new GameObject("PickupB");
            controller.RegisterPickup("p1", first);
            controller.RegisterPickup("p1", second);
            Assert.AreSame(first, controller.Pickups["p1"]);
            Object.DestroyImmediate(first);
            Object.DestroyImmediate(second);
            Object.DestroyImmediate(holder);
            Assert.IsNull(NetGameController.instance);
        }
    }
}
