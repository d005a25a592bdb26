using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class EffectTests
    {
        [Test]
        public static void APoolGrowsWhenAllAreOutAndHidesCopiesPastTheirLifetime()
        {
            GameDataNative.AdvanceFrame(0.25);
            GameDataNative.AdvanceFrame(0.25);
            var prefab = new GameObject("Spark");
            var pool = new EffectPool();
            pool.Init("Sparks", prefab, 3, 1.0f);
            Assert.AreEqual(3, pool.Copies.Count);
            Assert.AreSame(pool.Container.transform, pool.Copies[0].transform.parent);
            Assert.IsFalse(pool.Copies[0].active);
            GameObject first = pool.Spawn(new Vector3(1, 2, 3), new Vector3(0, 0, 1));
            Assert.AreSame(pool.Copies[0], first);
            Assert.AreEqual(new Vector3(1, 2, 3), first.transform.position);
            for (int i = 0; i < 3; ++i)
            {
                GameDataNative.AdvanceFrame(0.25);
                pool.Spawn(Vector3.zero, Vector3.zero);
            }
            Assert.AreEqual(4, pool.Copies.Count, "four spawns within a second");
            // The first copy is exactly its lifetime old: still shown this frame, hidden the next.
            GameDataNative.AdvanceFrame(0.25);
            pool.Update();
            Assert.IsTrue(first.active);
            GameDataNative.AdvanceFrame(0.25);
            pool.Update();
            Assert.IsFalse(first.active);
            Assert.IsTrue(pool.Copies[1].active);
            Assert.AreSame(first, pool.Spawn(Vector3.zero, Vector3.zero), "the first inactive copy again");
            pool.Dispose();
            Object.DestroyImmediate(prefab);
        }

        // A shotgun's shot: a spread child with eight pellets. The pellets go with their shot when it
        // is hidden (even when the shot's own timer hid its root first), and a pellet that switched
        // itself off on a hit flies again in the next use of the copy.
        [Test]
        public static void APooledCopyIsShownAndHiddenWithAllItsChildren()
        {
            var prefab = new GameObject("Shot");
            var spread = new GameObject("Spread");
            spread.transform.parent = prefab.transform;
            for (int i = 0; i < 8; ++i)
                new GameObject("Pellet" + i).transform.parent = spread.transform;
            var pool = new EffectPool();
            pool.Init("Shots", prefab, 1, 0.25f);
            GameObject copy = pool.Copies[0];
            Transform[] parts = copy.GetComponentsInChildren<Transform>(true);
            Assert.AreEqual(10, parts.Length);
            foreach (Transform part in parts)
                Assert.IsFalse(part.gameObject.active, part.name + " starts hidden");
            for (int use = 0; use < 2; ++use)
            {
                Assert.AreSame(copy, pool.Spawn(Vector3.zero, new Vector3(0, 0, 1)), "use " + use);
                foreach (Transform part in parts)
                    Assert.IsTrue(part.gameObject.active, part.name + " shown in use " + use);
                parts[3].gameObject.active = false;
                copy.active = false;
                GameDataNative.AdvanceFrame(0.3);
                pool.Update();
                foreach (Transform part in parts)
                    Assert.IsFalse(part.gameObject.active, part.name + " hidden after use " + use);
            }
            pool.Spawn(Vector3.zero, Vector3.zero);
            pool.HideAll();
            foreach (Transform part in parts)
                Assert.IsFalse(part.gameObject.active, part.name + " hidden by HideAll");
            pool.Dispose();
            Object.DestroyImmediate(prefab);
        }

        [Test]
        public static void ATimedEffectShowsForItsDurationAndTheGaugeClamps()
        {
            var effect = new GameObject("Buff").AddComponent<TimedBehaviour>();
            effect.gameObject.active = false;
            effect.Activate(0.5f);
            Assert.IsTrue(effect.gameObject.active);
            GameDataNative.AdvanceFrame(0.25);
            effect.SendMessage("Update", 0);
            Assert.IsTrue(effect.gameObject.active);
            GameDataNative.AdvanceFrame(0.3);
            effect.SendMessage("Update", 0);
            Assert.IsFalse(effect.gameObject.active);
            Object.DestroyImmediate(effect.gameObject);

            GameDataNative.TakeLog();
            var gauge = new GameObject("Gauge").AddComponent<GaugeNeedle>();
            gauge.SetFraction(1.5f);
            Assert.AreEqual(1.0f, gauge.value);
            GameDataFixture.Contains("1.5", GameDataNative.TakeLog());
            gauge.SetFraction(0.25f);
            Assert.AreEqual(0.25f, gauge.value);
            gauge.ResetFull();
            Assert.AreEqual(1.0f, gauge.value);
            Object.DestroyImmediate(gauge.gameObject);
        }
    }
}
