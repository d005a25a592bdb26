using System;
using System.Runtime.CompilerServices;
using System.Runtime.Serialization;
using ZentroEngine;
using ZentroTests;

namespace ZentroTests
{
    public static class ParticleNative
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetEmission(ParticleEmitter emitter, float min, float max);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int LegacyCount(ParticleEmitter emitter);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Fill(ParticleSystem system, int count);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int SystemCount(ParticleSystem system);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetRate(ParticleSystem system, float rate);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool EmissionEnabled(ParticleSystem system);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SimulateSystems(int frames);
    }
}

// The legacy emitter's and the particle system's script members, in the engine host.
public static class ParticleBindingsTests
{
    static ParticleSystem System(string name, Transform parent)
    {
        GameObject gameObject = new GameObject(name);
        if (parent != null)
            gameObject.transform.parent = parent;
        return gameObject.AddComponent<ParticleSystem>();
    }

    [Test]
    public static void EmitTakesATruncatedCountBetweenTheMinimumAndMaximumEmission()
    {
        GameObject gameObject = new GameObject("legacy");
        gameObject.AddComponent("EllipsoidParticleEmitter");
        ParticleEmitter emitter = gameObject.particleEmitter;
        Assert.IsNotNull(emitter);
        ParticleNative.SetEmission(emitter, 2f, 5f);
        Assert.AreEqual(2f, emitter.minEmission);
        Assert.AreEqual(5f, emitter.maxEmission);
        bool[] seen = new bool[6];
        for (int i = 0; i < 300; ++i)
        {
            emitter.ClearParticles();
            Assert.AreEqual(0, ParticleNative.LegacyCount(emitter));
            emitter.Emit();
            int count = ParticleNative.LegacyCount(emitter);
            Assert.IsTrue(count >= 2 && count <= 4, "emitted " + count);
            seen[count] = true;
        }
        Assert.IsTrue(seen[2] && seen[3] && seen[4], "every count of 2, 3 and 4 comes up");
        // Emits add to what is there.
        emitter.Emit();
        Assert.IsTrue(ParticleNative.LegacyCount(emitter) >= 4);
        ZentroEngine.Object.DestroyImmediate(gameObject);
    }

    [Test]
    public static void ClearWithChildrenReachesOnlyThroughChildrenWithASystem()
    {
        // root -> child (system) -> grandchild (system); root -> plain (none) -> below (system).
        ParticleSystem root = System("root", null);
        ParticleSystem child = System("child", root.transform);
        ParticleSystem grandchild = System("grandchild", child.transform);
        GameObject plain = new GameObject("plain");
        plain.transform.parent = root.transform;
        ParticleSystem below = System("below", plain.transform);
        ParticleSystem[] all = { root, child, grandchild, below };
        foreach (ParticleSystem system in all)
            ParticleNative.Fill(system, 5);

        child.Clear(false);
        Assert.AreEqual(0, ParticleNative.SystemCount(child));
        Assert.AreEqual(5, ParticleNative.SystemCount(grandchild), "without children only the system itself");

        ParticleNative.Fill(child, 5);
        root.Clear(true);
        Assert.AreEqual(0, ParticleNative.SystemCount(root));
        Assert.AreEqual(0, ParticleNative.SystemCount(child));
        Assert.AreEqual(0, ParticleNative.SystemCount(grandchild));
        Assert.AreEqual(5, ParticleNative.SystemCount(below), "below a child without a system");
        ZentroEngine.Object.DestroyImmediate(root.gameObject);
    }

    [Test]
    public static void DisabledEmissionStopsTheSystemEmitting()
    {
        ParticleSystem system = System("emitting", null);
        ParticleNative.SetRate(system, 100f);
        ParticleNative.SimulateSystems(4);
        Assert.IsTrue(ParticleNative.SystemCount(system) > 0);
        system.enableEmission = false;
        Assert.IsFalse(ParticleNative.EmissionEnabled(system));
        system.Clear(true);
        Assert.AreEqual(0, ParticleNative.SystemCount(system));
        ParticleNative.SetRate(system, 100f);
        ParticleNative.SimulateSystems(4);
        Assert.AreEqual(0, ParticleNative.SystemCount(system));
        system.enableEmission = true;
        ParticleNative.SimulateSystems(4);
        Assert.IsTrue(ParticleNative.SystemCount(system) > 0);
        ZentroEngine.Object.DestroyImmediate(system.gameObject);
    }

    [Test]
    public static void MissingReceiversRaiseAndADestroyedRootClearsNothing()
    {
        Action[] calls =
        {
            () => ((ParticleSystem)FormatterServices.GetUninitializedObject(typeof(ParticleSystem))).Clear(false),
            () => ((ParticleSystem)FormatterServices.GetUninitializedObject(typeof(ParticleSystem))).enableEmission = true,
            () => ((ParticleEmitter)FormatterServices.GetUninitializedObject(typeof(ParticleEmitter))).ClearParticles(),
            () => ((ParticleEmitter)FormatterServices.GetUninitializedObject(typeof(ParticleEmitter))).Emit(),
        };
        for (int i = 0; i < calls.Length; ++i)
            Assert.Throws<NullReferenceException>(calls[i], "call " + i);
        ParticleSystem gone = System("gone", null);
        ZentroEngine.Object.DestroyImmediate(gone.gameObject);
        gone.Clear(true);
    }
}
