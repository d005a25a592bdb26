using System;
using System.Runtime.CompilerServices;
using ZentroEngine;
using ZentroTests;

namespace ZentroTests
{
    // Test-only internal calls of AssetServicesTestSupport.cpp.
    public static class AssetNative
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetRenderTextureCaps(bool enabled);

        // The resource table: paths[i] names objects[i], in this order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetResources(string[] paths, ZentroEngine.Object[] objects);
    }
}

public static class ResourcesBindingTests
{
    [Test]
    public static void ANullTypeRaisesNullReferenceExceptionWithItsMessage()
    {
        try
        {
            Resources.Load("anything", null);
            Assert.Fail("no exception");
        }
        catch (NullReferenceException e)
        {
            Assert.AreEqual("(null)", e.Message);
        }
    }

    [Test]
    public static void LoadFindsTheFirstEntryOfTheTypeUnderThePath()
    {
        GameObject prefab = new GameObject("Prefab");
        GameObject child = new GameObject("Child");
        child.transform.parent = prefab.transform;
        GameObject other = new GameObject("Other");
        AssetNative.SetResources(new string[] { "levels/prefab", "shared", "shared", "other" },
                                 new ZentroEngine.Object[] { prefab, other.transform, prefab, other });
        object[][] cases = {
            // path, type, expected
            new object[] { "levels/prefab", typeof(GameObject), prefab },
            new object[] { "Levels/PREFAB", typeof(GameObject), prefab },
            new object[] { "levels/prefab", typeof(ZentroEngine.Object), prefab },
            // A game object answers with its component of the type.
            new object[] { "levels/prefab", typeof(Transform), prefab.transform },
            new object[] { "levels/prefab", typeof(MonoBehaviour), null },
            // Two entries under one path: a transform, then a game object. The first answers for its
            // own types; for a game object it is skipped and the second answers.
            new object[] { "shared", typeof(GameObject), prefab },
            new object[] { "shared", typeof(Transform), other.transform },
            new object[] { "shared", typeof(Component), other.transform },
            new object[] { "other", typeof(Transform), other.transform },
            new object[] { "levels", typeof(GameObject), null },
        };
        foreach (object[] c in cases)
        {
            ZentroEngine.Object found = Resources.Load((string)c[0], (Type)c[1]);
            Assert.IsTrue((object)found == c[2] || (c[2] != null && found == (ZentroEngine.Object)c[2]),
                          c[0] + " as " + c[1] + ": " + found);
        }
        Assert.AreSame(prefab, Resources.Load("LEVELS/prefab"));
        AssetNative.SetResources(new string[0], new ZentroEngine.Object[0]);
        ZentroEngine.Object.DestroyImmediate(prefab);
        ZentroEngine.Object.DestroyImmediate(other);
    }

    [Test]
    public static void APathThatNamesNothingGivesNull()
    {
        Assert.IsNull(Resources.Load("no/such/asset"));
        Assert.IsNull(Resources.Load("No/Such/Asset", typeof(Transform)));
    }

    [Test]
    public static void UnloadUnusedAssetsGivesANewOperationEachCall()
    {
        AsyncOperation first = Resources.UnloadUnusedAssets();
        AsyncOperation second = Resources.UnloadUnusedAssets();
        Assert.IsNotNull(first);
        Assert.IsNotNull(second);
        Assert.IsFalse(ReferenceEquals(first, second));
    }

    [Test]
    public static void FindObjectsOfTypeAllSeesHiddenObjects()
    {
        GameObject made = new GameObject("Found");
        made.hideFlags = 13;
        bool found = false;
        foreach (ZentroEngine.Object o in Resources.FindObjectsOfTypeAll(typeof(GameObject)))
            found |= o == made;
        Assert.IsTrue(found);
        ZentroEngine.Object.DestroyImmediate(made);
    }
}

public static class SystemInfoAndPreferencesTests
{
    [Test]
    public static void RenderTextureFormatsFollowTheDeviceCapabilities()
    {
        AssetNative.SetRenderTextureCaps(true);
        Assert.IsTrue(SystemInfo.SupportsRenderTextureFormat(0));
        Assert.IsTrue(SystemInfo.SupportsRenderTextureFormat(4));
        Assert.IsFalse(SystemInfo.SupportsRenderTextureFormat(2));
        Assert.IsFalse(SystemInfo.SupportsRenderTextureFormat(-1));
        Assert.IsFalse(SystemInfo.SupportsRenderTextureFormat(11));
        AssetNative.SetRenderTextureCaps(false);
        Assert.IsFalse(SystemInfo.SupportsRenderTextureFormat(0));
    }

    [Test]
    public static void IntegerPreferencesRoundTrip()
    {
        Assert.AreEqual(0, PlayerPrefs.GetInt("missing"));
        Assert.AreEqual(-7, PlayerPrefs.GetInt("missing", -7));
        PlayerPrefs.SetInt("Level", 12);
        PlayerPrefs.SetInt("Score", -2147483648);
        Assert.AreEqual(12, PlayerPrefs.GetInt("Level"));
        Assert.AreEqual(-2147483648, PlayerPrefs.GetInt("Score", 5));
        PlayerPrefs.SetInt("Level", 13);
        Assert.AreEqual(13, PlayerPrefs.GetInt("Level", 0));
    }
}
