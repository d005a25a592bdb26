using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class UnitTests
    {
        // A unit object with its parts child (renderer-less, with a collider), one intact part,
        // two regular pickups on layer 20 and a bonus pickup on layer 19.
        static UnitParts MakeUnit(out GameObject unitObject)
        {
            unitObject = new GameObject("Crate");
            var partsChild = new GameObject(UnitStateMachine.PartsChild);
            partsChild.transform.parent = unitObject.transform;
            partsChild.AddComponent<CharacterController>();
            partsChild.layer = 18;
            UnitParts parts = partsChild.AddComponent<UnitParts>();
            var part = new GameObject("Lid");
            part.transform.parent = unitObject.transform;
            parts.parts.Add(part);
            for (int i = 0; i < 3; ++i)
            {
                var pickup = new GameObject("Pickup" + i);
                pickup.layer = i < 2 ? 20 : 19;
                pickup.AddComponent<Pickup>();
                (i < 2 ? parts.regularPickups : parts.bonusPickups).Add(pickup);
            }
            return parts;
        }

        static void Destroy(GameObject unitObject, UnitParts parts)
        {
            foreach (GameObject pickup in parts.regularPickups)
                Object.DestroyImmediate(pickup);
            foreach (GameObject pickup in parts.bonusPickups)
                Object.DestroyImmediate(pickup);
            Object.DestroyImmediate(parts.unit.GetContext().debris);
            Object.DestroyImmediate(unitObject);
        }

        [Test]
        public static void BindingEntersTheStateOfItsCode()
        {
            new SpawnedSoldier();
            foreach (int code in new[] { 2, 1, 7 })
            {
                GameObject unitObject;
                UnitParts parts = MakeUnit(out unitObject);
                var unit = new UnitStateMachine();
                unit.Bind("unit" + code, unitObject, code, 0, 200);
                parts.SendMessage("Start", 0);
                UnitContext c = unit.GetContext();
                Assert.AreEqual("unit" + code, unitObject.name);
                Assert.AreSame(parts, c.parts);
                if (code == 2)
                {
                    Assert.IsTrue(unit.Current is UnitDropState);
                    Assert.AreEqual("unit2_1", parts.regularPickups[1].name);
                    Assert.AreEqual("unit2" + UnitParts.BonusSuffix, parts.bonusPickups[0].name);
                }
                else if (code == 1)
                {
                    Assert.IsTrue(unit.Current is UnitDestroyedState);
                    Assert.IsTrue(c.debris.active);
                    Assert.IsFalse(c.collider.enabled);
                    Assert.IsFalse(parts.parts[0].active);
                }
                else
                {
                    Assert.IsNull(unit.Current, "code 7 enters nothing");
                }
                Destroy(unitObject, parts);
            }
        }

        [Test]
        public static void ADestroyedUnitDropsItsPickupsAndIsIntactAgainLater()
        {
            new SpawnedSoldier();
            GameObject unitObject;
            UnitParts parts = MakeUnit(out unitObject);
            var unit = new UnitStateMachine();
            unit.Bind("crate", unitObject, 0, 0, 200);
            parts.SendMessage("Start", 0);
            Assert.IsTrue(unit.Current is UnitIntactState);
            // Without the authority damage leaves the state code.
            parts.SendMessage("OnHit", (object)250, 0);
            Assert.AreEqual(-50, unit.GetContext().hitPoints);
            Assert.AreEqual(0, unit.GetContext().stateCode);

            unit.GetContext().stateCode = 1;
            for (int frame = 0; frame < 3; ++frame)
            {
                GameDataNative.AdvanceFrame(0.125);
                unit.Tick(Time.deltaTime);
            }
            Assert.IsTrue(unit.Current is UnitDestroyedState, "destroyed from the first tick");
            GameDataNative.AdvanceFrame(0.125);
            unit.Tick(Time.deltaTime);
            int dropped = unit.GetContext().stateCode;
            Assert.IsTrue(dropped == 2 || dropped == 3, "dropping after 0.35 s: " + dropped);
            List<GameObject> shown = dropped == 2 ? parts.regularPickups : parts.bonusPickups;
            Assert.IsTrue(shown[0].active);
            Assert.IsTrue(shown[0].GetComponent<Pickup>().released);
            Assert.IsTrue(unit.GetContext().debris.active);
            GameDataNative.AdvanceFrame(0.125);
            unit.Tick(Time.deltaTime);
            GameDataNative.AdvanceFrame(0.125);
            unit.Tick(Time.deltaTime);
            Assert.IsFalse(unit.GetContext().debris.active, "the debris hides after 0.15 s");
            int frames = 0;
            while (!(unit.Current is UnitIntactState) && frames < 300)
            {
                GameDataNative.AdvanceFrame(0.25);
                unit.Tick(Time.deltaTime);
                ++frames;
            }
            // 25 s of quarter-second frames after the debris hid, the last one decided by the float clock's rounding.
            Assert.IsTrue(frames == 100 || frames == 101, "intact again 25 s after the debris hid, not " + frames);
            Assert.AreEqual(200, unit.GetContext().hitPoints);
            Destroy(unitObject, parts);
        }

        [Test]
        public static void APickupExpiresAfterTwentySecondsAndIsClaimedOnceWithinPointEight()
        {
            var s = new SpawnedSoldier();
            var pickupObject = new GameObject("pickup7");
            Pickup pickup = pickupObject.AddComponent<Pickup>();
            Vector3 player = s.player.GetView().modelTransform.position;
            pickup.Activate(Time.time);
            float activated = Time.time;
            Assert.AreSame(pickupObject, s.controller.Pickups["pickup7"]);
            var distances = new[] { new KeyValuePair<float, bool>(0.81f, false), new KeyValuePair<float, bool>(0.8f, true) };
            foreach (KeyValuePair<float, bool> c in distances)
            {
                pickupObject.transform.position = player + new Vector3(c.Key, 0, 0);
                pickup.SendMessage("Update", 0);
                Assert.AreEqual(c.Value, pickup.claimed, "at " + c.Key);
            }
            pickup.Expire();
            Assert.IsFalse(pickupObject.active);
            pickup.Activate(Time.time);
            activated = Time.time;
            pickupObject.transform.position = player + new Vector3(5, 0, 0);
            int frames = 0;
            while (pickup.released && frames < 200)
            {
                GameDataNative.AdvanceFrame(0.25);
                pickup.SendMessage("Update", 0);
                ++frames;
            }
            // 20 s exactly does not expire; the float clock's rounding decides the frame at the edge.
            Assert.IsTrue(frames == 80 || frames == 81, "expired after 20 s, not after " + frames + " frames");
            Assert.IsTrue(Time.time - activated > 20.0f);
            Object.DestroyImmediate(pickupObject);
        }
    }
}
