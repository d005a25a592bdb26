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

        // Frames of a quarter second (the clock takes no longer ones) for the seconds given.
        static void Frame(GameObject holder, double seconds)
        {
            for (double left = seconds; left > 0; left -= 0.25)
            {
                GameDataNative.AdvanceFrame(0.25);
                holder.SendMessage("Update");
            }
        }

        // Each timed behaviour shows its object (with its children) for its time and hides it on
        // the first frame after: a time exactly up is not yet past.
        [Test]
        public static void TheTimedBehavioursHideTheirObjectOnceTheirTimeIsPast()
        {
            var holder = new GameObject("Effect");
            var child = new GameObject("Part");
            child.transform.parent = holder.transform;
            holder.SetActiveRecursively(false);
            var particles = holder.AddComponent<TimedParticleEffect>();
            particles.Play(1.0f);
            Assert.IsTrue(holder.active && child.active, "shown with its children");
            Frame(holder, 0.5);
            Frame(holder, 0.5);
            Assert.IsTrue(holder.active, "one second: not yet past");
            Frame(holder, 0.25);
            Assert.IsFalse(holder.active || child.active);
            Assert.AreEqual(10000.0f, particles.startTime, "stopped");
            Object.DestroyImmediate(particles);

            var shown = holder.AddComponent<TimedShow>();
            shown.Show(0.5f);
            Assert.IsTrue(holder.active && child.active);
            Frame(holder, 0.5);
            Assert.IsTrue(holder.active);
            Frame(holder, 0.25);
            Assert.IsFalse(holder.active);
            Assert.AreEqual(float.MaxValue, shown.startTime);
            shown.Show(5.0f);
            shown.HideNow();
            Assert.IsFalse(holder.active, "hidden at once");
            Object.DestroyImmediate(shown);

            var legacy = holder.AddComponent<LegacyParticleEffect>();
            legacy.duration = 0.5f;
            Assert.IsTrue(legacy.keepParticles);
            holder.SetActiveRecursively(true);
            legacy.SetStartTime(Time.time);
            Frame(holder, 0.5);
            Assert.IsTrue(holder.active);
            Frame(holder, 0.25);
            Assert.IsFalse(holder.active || child.active);
            holder.SetActiveRecursively(true);
            legacy.Stop();
            Assert.IsFalse(holder.active, "stopped at once");
            Assert.AreEqual(0.0f, legacy.startTime);
            legacy.ReleaseParticles();
            Assert.IsFalse(legacy.keepParticles);
            Object.DestroyImmediate(legacy);

            var hide = holder.AddComponent<AutoHide>();
            holder.SetActiveRecursively(true);
            Frame(holder, 5.0);
            Assert.IsTrue(holder.active, "not marked: stays");
            hide.Mark();
            Frame(holder, 2.0);
            Assert.IsTrue(holder.active, "two seconds: not yet past");
            Frame(holder, 0.25);
            Assert.IsFalse(holder.active || child.active);
            Assert.IsFalse(hide.armed);
            Assert.AreEqual(float.MaxValue, hide.startTime);
            Object.DestroyImmediate(holder);
        }

        // The two overhead effects sit on one object and each removes its own copy, made two units
        // above the object, once 0.4 s are past.
        [Test]
        public static void EachOverheadEffectRemovesItsCopyAfterFourTenthsOfASecond()
        {
            var holder = new GameObject("Soldier");
            holder.transform.position = new Vector3(1, 0.5f, 3);
            var prefab = new GameObject("Points");
            var a = holder.AddComponent<OverheadEffectA>();
            var b = holder.AddComponent<OverheadEffectB>();
            a.Spawn(prefab);
            Assert.AreEqual(new Vector3(1, 2.5f, 3), a.spawned.transform.position);
            Frame(holder, 0.25);
            b.Spawn(prefab);
            Frame(holder, 0.25);
            Assert.IsNull(a.spawned, "past 0.4 s");
            Assert.AreEqual(1000.0f, a.spawnTime);
            Assert.IsNotNull(b.spawned, "its own time");
            Frame(holder, 0.25);
            Assert.IsNull(b.spawned);
            Object.DestroyImmediate(holder);
            Object.DestroyImmediate(prefab);
        }

        // The attacher hangs a looping effect on its target and one-shot effects that go once their
        // clip has played; missing effect prefabs give none.
        [Test]
        public static void TheAttacherKeepsItsLoopAndEndsItsOneShotAfterItsClip()
        {
            var loop = new GameObject("Loop");
            var once = new GameObject("Once");
            Animation clips = once.AddComponent<Animation>();
            clips.AddClip(GameDataNative.MakeClip(EffectAttacher.OneShotClip, 0.5f), EffectAttacher.OneShotClip);
            var fixture = new GameDataFixture();
            fixture.Extra[EffectAttacher.LoopPath] = loop;
            fixture.Extra[EffectAttacher.OneShotPath] = once;
            fixture.Install();
            var target = new GameObject("Carrier");
            target.transform.position = new Vector3(2, 0, 1);
            var owner = new object();
            var attacher = new EffectAttacher(owner);
            EffectAttachment state = attacher.GetState();
            Assert.AreSame(owner, state.owner);
            Assert.AreEqual(1000.0f, state.oneShotStart);
            attacher.Update();
            attacher.Attach(target);
            Assert.AreSame(target.transform, state.loopingEffect.transform.parent);
            Assert.AreEqual(target.transform.position, state.loopingEffect.transform.position);
            attacher.PlayOneShot();
            GameObject shot = state.oneShotEffect;
            Assert.AreSame(target.transform, shot.transform.parent);
            Assert.AreEqual(0.5f, state.oneShotLength);
            Assert.AreEqual(Time.time, state.oneShotStart);
            GameDataNative.AdvanceFrame(0.25);
            GameDataNative.AdvanceFrame(0.25);
            attacher.Update();
            Assert.AreSame(shot, state.oneShotEffect, "the clip's length: not yet past");
            GameDataNative.AdvanceFrame(0.25);
            attacher.Update();
            Assert.IsNull(state.oneShotEffect);
            Assert.IsNotNull(state.loopingEffect, "the loop stays");

            GameDataFixture.Fresh();
            var bare = new EffectAttacher(owner);
            bare.Attach(target);
            bare.PlayOneShot();
            Assert.IsNull(bare.GetState().loopingEffect);
            Assert.IsNull(bare.GetState().oneShotEffect);
            GameDataFixture.Contains(EffectAttacher.OneShotPath, GameDataNative.TakeLog());
            Object.DestroyImmediate(target);
            Object.DestroyImmediate(loop);
            Object.DestroyImmediate(once);
        }
    }
}
