using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.Serialization;
using ZentroEngine;
using ZentroTests;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // The test-only internal calls of RenderingBindingsNative.cpp.
    public static class RenderingNative
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginReports();

        // "0xMODE|instanceID|message" each.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] EndReports();

        // A shader with "_Color" and "_MainTex", found by Shader.Find under the name.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Shader MakeShader(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int[] MaterialSlots(Renderer renderer);

        // Whether the material the renderer remembers for slot 0 is what the slot names now.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool RemembersSlotZero(Renderer renderer);

        // Colour format, depth format, sRGB, created from script, width, height.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int[] RenderTextureState(RenderTexture texture);

        // Format, mipmaps, stored colour space, width, height.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int[] TextureState(Texture2D texture);

        // True when "_Color" has another ID after the restart than before.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool RestartShaderLanguage();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int LiveObjectsOfClass(int classID);

        // Viewport x, y, width, height, depth, aspect, then the 32 cull distances.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float[] CameraState(Camera camera);

        // What the last screen-space texture drawing left on the device, as one line, and whether
        // the texture became the material's main texture when both are given.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string LastDraw(Material material, Texture texture);

        // The line renderer's widths, colours, position count and last position, as one line.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string LineState(LineRenderer line);
    }

    public static class Rendering
    {
        public static string Joined(int[] values)
        {
            return string.Join(" ", Array.ConvertAll(values, v => v.ToString()));
        }

        public static string Joined(string[] values)
        {
            return string.Join("\n", values);
        }

        // The reports of the action, joined by new lines.
        public static string Reports(Action action)
        {
            RenderingNative.BeginReports();
            try
            {
                action();
            }
            finally
            {
                reports = Joined(RenderingNative.EndReports());
            }
            return reports;
        }

        static string reports;

        // A managed wrapper that no native object was ever made for.
        public static T Unbound<T>()
        {
            return (T)FormatterServices.GetUninitializedObject(typeof(T));
        }
    }
}

// Renderers, materials, shaders, textures, render textures, texture drawing, lines and the legacy
// particles from C#, in the engine host.
public static class RenderingBindingsTests
{
    static Renderer NewRenderer(string name)
    {
        return (Renderer)new GameObject(name).AddComponent("MeshRenderer");
    }

    static Material NewMaterial(string shaderName)
    {
        return new Material(RenderingNative.MakeShader(shaderName));
    }

    [Test]
    public static void MeshRenderersAnswerAsTheirOwnClass()
    {
        GameObject holder = new GameObject("mesh");
        holder.AddComponent("MeshFilter");
        Component added = holder.AddComponent("MeshRenderer");
        Assert.IsTrue(added is MeshRenderer, "a native mesh renderer wraps as MeshRenderer");
        MeshRenderer found = holder.GetComponent<MeshRenderer>();
        Assert.IsNotNull(found);
        Assert.AreSame(found, holder.GetComponent<Renderer>());
        Assert.AreSame(found, holder.GetComponent(typeof(MeshRenderer)));
        Assert.AreSame(found, holder.GetComponent<MeshFilter>().GetComponent<MeshRenderer>());

        GameObject line = new GameObject("line");
        line.AddComponent("LineRenderer");
        Assert.IsNull(line.GetComponent<MeshRenderer>(), "another renderer is no mesh renderer");
        Assert.IsNotNull(line.GetComponent<Renderer>());
        Assert.IsNull(new GameObject("bare").GetComponent<MeshRenderer>());
        Object.DestroyImmediate(holder);
        Object.DestroyImmediate(line);
        Object.DestroyImmediate(GameObject.Find("bare"));
    }

    [Test]
    public static void MaterialSlotsFollowTheSetters()
    {
        Material a = NewMaterial("Test/A");
        Material b = NewMaterial("Test/B");
        Material c = NewMaterial("Test/C");
        Renderer renderer = NewRenderer("slots");
        renderer.materials = new Material[0];
        Assert.AreEqual("", Rendering.Joined(RenderingNative.MaterialSlots(renderer)));
        // No slots: the getters give null and make none.
        Assert.IsNull(renderer.sharedMaterial);
        Assert.IsNull(renderer.material);
        Assert.AreEqual(0, renderer.materials.Length);
        Assert.AreEqual("", Rendering.Joined(RenderingNative.MaterialSlots(renderer)));

        renderer.sharedMaterial = a;
        Assert.AreEqual(a.GetInstanceID().ToString(), Rendering.Joined(RenderingNative.MaterialSlots(renderer)));
        Assert.AreSame(a, renderer.sharedMaterial);

        // A null element leaves its slot empty; then only slot 0 changes.
        renderer.materials = new Material[] { a, null, c };
        Assert.AreEqual(a.GetInstanceID() + " 0 " + c.GetInstanceID(), Rendering.Joined(RenderingNative.MaterialSlots(renderer)));
        renderer.material = b;
        Assert.AreEqual(b.GetInstanceID() + " 0 " + c.GetInstanceID(), Rendering.Joined(RenderingNative.MaterialSlots(renderer)));
        renderer.sharedMaterial = null;
        Assert.AreEqual("0 0 " + c.GetInstanceID(), Rendering.Joined(RenderingNative.MaterialSlots(renderer)));

        NullReferenceException refused = Assert.Throws<NullReferenceException>(() => renderer.materials = null);
        Assert.AreEqual("material array is null", refused.Message);
        Assert.AreEqual("0 0 " + c.GetInstanceID(), Rendering.Joined(RenderingNative.MaterialSlots(renderer)));
        Object.DestroyImmediate(renderer.gameObject);
    }

    [Test]
    public static void TheRendererGetsItsOwnCopiesOfItsMaterials()
    {
        Material shared = NewMaterial("Test/Shared");
        Renderer renderer = NewRenderer("copies");
        renderer.materials = new Material[] { shared, null };
        Material own = renderer.material;
        Assert.IsNotNull(own);
        Assert.AreNotEqual(shared.GetInstanceID(), own.GetInstanceID());
        Assert.AreEqual("Test/Shared (Instance)", own.name);
        Assert.AreSame(own, renderer.material, "made once");
        Assert.AreSame(own, renderer.sharedMaterial, "and stored in the slot");
        // The empty slot stays empty: no default material is copied into it.
        Material[] all = renderer.materials;
        Assert.AreEqual(2, all.Length);
        Assert.AreSame(own, all[0]);
        Assert.IsNull(all[1]);
        Assert.AreEqual(own.GetInstanceID() + " 0", Rendering.Joined(RenderingNative.MaterialSlots(renderer)));

        // A destroyed material's instance ID stays in the slot.
        Material doomed = NewMaterial("Test/Doomed");
        int doomedID = doomed.GetInstanceID();
        Object.DestroyImmediate(doomed);
        renderer.sharedMaterial = doomed;
        Assert.AreEqual(doomedID + " 0", Rendering.Joined(RenderingNative.MaterialSlots(renderer)));
        Assert.IsNull(renderer.material);
        Object.DestroyImmediate(renderer.gameObject);
    }

    // renderer.material keeps slot 0's material from one call to the next: each change to the slot,
    // the copy's destruction and a clone of the renderer must each give the copy that is right now.
    [Test]
    public static void TheOwnCopyFollowsSlotZeroFromCallToCall()
    {
        Material first = NewMaterial("Test/First");
        Material second = NewMaterial("Test/Second");
        Renderer renderer = NewRenderer("remembered");
        renderer.sharedMaterial = first;
        Material own = renderer.material;
        Assert.AreSame(own, renderer.material);

        // Another object destroyed: the copy is found again, the same one.
        Object.DestroyImmediate(NewMaterial("Test/Unrelated"));
        Assert.AreSame(own, renderer.material);

        renderer.sharedMaterial = second;
        Material ofSecond = renderer.material;
        Assert.AreEqual("Test/Second (Instance)", ofSecond.name, "after the slot was set");
        Assert.AreSame(ofSecond, renderer.material);

        renderer.materials = new Material[] { first, second };
        Material ofFirst = renderer.material;
        Assert.AreEqual("Test/First (Instance)", ofFirst.name, "after the slots were replaced");
        Assert.AreSame(ofFirst, renderer.material);
        renderer.materials = new Material[0];
        Assert.IsNull(renderer.material, "after the slots were removed");

        renderer.sharedMaterial = second;
        Material doomed = renderer.material;
        Assert.AreSame(doomed, renderer.material);
        int doomedID = doomed.GetInstanceID();
        Assert.IsTrue(RenderingNative.RemembersSlotZero(renderer));
        Object.DestroyImmediate(doomed);
        // The slot still names the destroyed copy: no live material, no new copy.
        Assert.IsTrue(RenderingNative.RemembersSlotZero(renderer), "after the copy was destroyed");
        Assert.IsNull(renderer.material, "after the copy was destroyed");
        Assert.AreEqual(doomedID.ToString(), Rendering.Joined(RenderingNative.MaterialSlots(renderer)));

        renderer.sharedMaterial = first;
        own = renderer.material;
        GameObject clone = (GameObject)Object.Instantiate(renderer.gameObject);
        Renderer cloned = clone.GetComponent<Renderer>();
        Material clonedOwn = cloned.material;
        Assert.AreNotEqual(own.GetInstanceID(), clonedOwn.GetInstanceID(), "the clone makes a copy of its own");
        Assert.AreSame(clonedOwn, cloned.material);
        Assert.AreSame(own, renderer.material);
        Object.DestroyImmediate(clone);
        Object.DestroyImmediate(renderer.gameObject);
    }

    [Test]
    public static void RendererFlagsAndMissingReceivers()
    {
        Renderer renderer = NewRenderer("flags");
        Assert.IsTrue(renderer.enabled);
        renderer.enabled = false;
        Assert.IsFalse(renderer.enabled);
        renderer.castShadows = false;
        renderer.receiveShadows = false;
        GameObject owner = renderer.gameObject;
        Object.DestroyImmediate(owner);
        Material destroyed = NewMaterial("Test/DestroyedColour");
        destroyed.color = Color.green;
        Object.DestroyImmediate(destroyed);
        Action[] calls = {
            () => { bool unused = renderer.enabled; },
            () => { Material unused = renderer.material; },
            () => renderer.sharedMaterial = null,
            () => { Material[] unused = renderer.materials; },
            () => Rendering.Unbound<Material>().color = Color.red,
            () => destroyed.color = Color.red,
            () => { Shader unused = Rendering.Unbound<Material>().shader; },
            () => { int unused = Rendering.Unbound<Texture2D>().width; },
            () => { int unused = Rendering.Unbound<RenderTexture>().height; },
            () => Rendering.Unbound<LineRenderer>().SetVertexCount(-1),
            () => Rendering.Unbound<LineRenderer>().SetPosition(0, Vector3.zero),
            () => Rendering.Unbound<LineRenderer>().SetWidth(1f, 0f),
            () => Rendering.Unbound<LineRenderer>().SetColors(Color.red, Color.red),
            () => Rendering.Unbound<ParticleEmitter>().emit = true,
            () => { float unused = Rendering.Unbound<ParticleEmitter>().maxEmission; },
            () => Rendering.Unbound<ParticleAnimator>().autodestruct = true,
        };
        for (int i = 0; i < calls.Length; ++i)
        {
            NullReferenceException raised = Assert.Throws<NullReferenceException>(calls[i], "call " + i);
            Assert.AreEqual("", raised.Message, "call " + i);
        }
    }

    [Test]
    public static void MaterialPropertiesByName()
    {
        Shader shader = RenderingNative.MakeShader("Test/Properties");
        Assert.AreSame(shader, Shader.Find("Test/Properties"));
        Assert.IsNull(Shader.Find("Test/Nowhere"));
        Material material = new Material(shader);
        Assert.AreEqual("Test/Properties", material.name);
        Assert.AreSame(shader, material.shader);
        Assert.AreEqual(new Color(1f, 0.5f, 0.25f, 1f), material.color);

        material.color = new Color(0.1f, 0.2f, 0.3f, 0.4f);
        Assert.AreEqual(new Color(0.1f, 0.2f, 0.3f, 0.4f), material.GetColor("_Color"));
        material.SetVector("_Color", new Vector4(0.5f, 0.6f, 0.7f, 0.8f));
        Assert.AreEqual(new Color(0.5f, 0.6f, 0.7f, 0.8f), material.color);
        // A null name is no property: nothing to read, nothing changed.
        Assert.AreEqual(new Color(0f, 0f, 0f, 0f), material.GetColor(null));
        material.SetColor(null, Color.red);
        Assert.AreEqual(new Color(0.5f, 0.6f, 0.7f, 0.8f), material.color);
        // Names beyond the stack buffer or outside ASCII reach the same properties.
        string longName = "_" + new string('x', 300);
        Assert.AreEqual(new Color(0f, 0f, 0f, 0f), material.GetColor(longName));
        Assert.AreEqual(new Color(0f, 0f, 0f, 0f), material.GetColor("_Colör"));

        Texture2D texture = new Texture2D(4, 4);
        Assert.IsNull(material.GetTexture("_Undeclared"));
        material.mainTexture = texture;
        Assert.AreSame(texture, material.mainTexture);
        material.SetTexture("_MainTex", null);
        Assert.IsNull(material.mainTexture);

        Shader other = RenderingNative.MakeShader("Test/Other");
        material.shader = other;
        Assert.AreSame(other, material.shader);
        Assert.Throws<NullReferenceException>(() => new Material(null));
    }

    // The colour setter and a named read after the shader language restarted, which gives "_Color"
    // another ID: neither may use the ID it remembered from before.
    [Test]
    public static void MainColourAfterTheShaderLanguageRestarts()
    {
        Material before = new Material(RenderingNative.MakeShader("Test/BeforeRestart"));
        before.color = Color.red;
        Assert.AreEqual(Color.red, before.GetColor("_Color"));
        Assert.IsTrue(RenderingNative.RestartShaderLanguage(), "the restart numbered the names anew");
        Material after = new Material(RenderingNative.MakeShader("Test/AfterRestart"));
        after.color = new Color(0.1f, 0.2f, 0.3f, 0.4f);
        Assert.AreEqual(new Color(0.1f, 0.2f, 0.3f, 0.4f), after.GetColor("_Color"));
        Assert.AreEqual(new Color(0.1f, 0.2f, 0.3f, 0.4f), after.color);
    }

    // Names of every length the remembered names compare in their own way (under four characters,
    // four to eight, longer, longer than an entry keeps), each with twins that differ from it in
    // the last or the middle character only. Each round reads them through new strings in another
    // order after a collection, so that a string may lie where one with another text lay before.
    [Test]
    public static void PropertyNamesOfEveryLengthReachTheirOwnValues()
    {
        Material material = new Material(RenderingNative.MakeShader("Test/Properties"));
        const int longest = 24;
        for (int length = 1; length <= longest; ++length)
            for (int variant = 0; variant < 3; ++variant)
                material.SetColor(PropertyName(length, variant), PropertyValue(length, variant));
        for (int round = 0; round < 3; ++round)
        {
            GC.Collect();
            for (int length = 1; length <= longest; ++length)
                for (int i = 0; i < 3; ++i)
                {
                    int variant = (i + round) % 3;
                    Assert.AreEqual(PropertyValue(length, variant), material.GetColor(PropertyName(length, variant)),
                                    "length " + length + ", variant " + variant + ", round " + round);
                }
        }
    }

    // "pppp", "pppq" and "prpp" for four; a name of one character has the first two only.
    static string PropertyName(int length, int variant)
    {
        char[] chars = new string('p', length).ToCharArray();
        if (variant == 1)
            chars[length - 1] = 'q';
        else if (variant == 2 && length > 1)
            chars[length / 2 - 1] = 'r';
        return new string(chars);
    }

    static Color PropertyValue(int length, int variant)
    {
        return length == 1 && variant == 2 ? PropertyValue(1, 0) : new Color(length / 32f, variant / 4f, 0.5f, 1f);
    }

    [Test]
    public static void ScriptTexturesAndTheirSizes()
    {
        Texture2D texture = new Texture2D(16, 8);
        // Format 5 with mipmaps, sRGB data.
        Assert.AreEqual("5 1 1 16 8", Rendering.Joined(RenderingNative.TextureState(texture)));
        Assert.AreEqual(16, texture.width);
        Assert.AreEqual(8, texture.height);
        Exception refused = Assert.Throws<Exception>(() => texture.width = 32);
        Assert.AreEqual(refused.Message, Assert.Throws<Exception>(() => texture.height = 32).Message);
        Assert.AreEqual(16, texture.width);

        // Linear data clears the colour-space flag; the mipmap flag passes as given.
        Texture2D linear = Rendering.Unbound<Texture2D>();
        typeof(Texture2D).GetMethod("Internal_Create", BindingFlags.NonPublic | BindingFlags.Static)
            .Invoke(null, new object[] { linear, 4, 2, 3, false, true });
        Assert.AreEqual("3 0 0 4 2", Rendering.Joined(RenderingNative.TextureState(linear)));

        RenderTexture target = new RenderTexture(64, 32, 16, 0);
        target.width = 128;
        Assert.AreEqual(128, target.width);
        Assert.AreEqual(32, target.height);
        Texture asTexture = target;
        asTexture.height = 48;
        Assert.AreEqual(48, asTexture.height);
    }

    [Test]
    public static void InvalidTextureParametersRaiseAndLeaveNoTexture()
    {
        int before = RenderingNative.LiveObjectsOfClass(28);
        int[][] sizes = { new int[] { -1, 4 }, new int[] { 4, 20000 } };
        foreach (int[] size in sizes)
        {
            string reports = Rendering.Reports(() => {
                ZentroException raised = Assert.Throws<ZentroException>(() => new Texture2D(size[0], size[1]));
                Assert.AreEqual("Failed to create texture because of invalid parameters.", raised.Message);
            });
            Assert.IsTrue(reports.Length > 0, "the texture names what it refused");
            Assert.AreEqual(before, RenderingNative.LiveObjectsOfClass(28), size[0] + "x" + size[1]);
        }
    }

    [Test]
    public static void RenderTextureDepthBitsAndCreation()
    {
        int[][] rows = {
            // depth bits, depth format
            new int[] { 24, 2 }, new int[] { 17, 2 }, new int[] { 16, 1 }, new int[] { 1, 1 },
            new int[] { 0, 0 }, new int[] { -8, 0 },
        };
        foreach (int[] row in rows)
        {
            RenderTexture texture = new RenderTexture(256, 128, row[0], 0);
            Assert.AreEqual(row[1], RenderingNative.RenderTextureState(texture)[1], "depth " + row[0]);
        }
        // Made from a script, colour format as given, no sRGB in gamma space.
        RenderTexture made = new RenderTexture(256, 100, 24, 2);
        Assert.AreEqual("2 2 0 1 256 100", Rendering.Joined(RenderingNative.RenderTextureState(made)));
        Assert.AreEqual(0, QualitySettings.activeColorSpace);
    }

    [Test]
    public static void DrawTextureReadsEveryFieldOfTheRecord()
    {
        Texture2D texture = new Texture2D(32, 32);
        Material material = NewMaterial("Test/Draw");
        Type recordType = typeof(Graphics).Assembly.GetType("ZentroEngine.DrawTextureArgs");
        object record = Activator.CreateInstance(recordType);
        object[] fields = {
            "screenRect", new Rect(1f, 2f, 30f, 40f), "texture", texture, "sourceRect", new Rect(0.25f, 0.5f, 0.5f, 0.25f),
            "leftBorder", 5, "rightBorder", 6, "topBorder", 7, "bottomBorder", 8,
            "color", new Color32(11, 22, 33, 44), "mat", material,
        };
        for (int i = 0; i < fields.Length; i += 2)
            recordType.GetField((string)fields[i]).SetValue(record, fields[i + 1]);
        MethodInfo draw = typeof(Graphics).GetMethod("DrawTexture", BindingFlags.NonPublic | BindingFlags.Static);
        draw.Invoke(null, new object[] { record });
        Assert.AreEqual("screen 1 2 30 40 source 0.25 0.5 0.5 0.25 borders 5 6 7 8 colour 11 22 33 44 main texture bound",
                        RenderingNative.LastDraw(material, texture));

        // Without a material the drawing takes its own.
        recordType.GetField("screenRect").SetValue(record, new Rect(3f, 4f, 20f, 30f));
        recordType.GetField("mat").SetValue(record, null);
        draw.Invoke(null, new object[] { record });
        Assert.IsTrue(RenderingNative.LastDraw(null, null).StartsWith("screen 3 4 20 30 "), RenderingNative.LastDraw(null, null));

        // Without a texture nothing is drawn, and the drawing says so.
        string before = RenderingNative.LastDraw(null, null);
        recordType.GetField("texture").SetValue(record, null);
        recordType.GetField("screenRect").SetValue(record, new Rect(5f, 6f, 20f, 30f));
        string reports = Rendering.Reports(() => draw.Invoke(null, new object[] { record }));
        Assert.IsTrue(reports.EndsWith("|DrawGUITexture: texture is null"), reports);
        Assert.AreEqual(before, RenderingNative.LastDraw(null, null));
    }

    [Test]
    public static void LineCallsReachTheLineRendererAndRefuseACountNoLineCanDraw()
    {
        GameObject holder = new GameObject("line");
        LineRenderer line = (LineRenderer)holder.AddComponent("LineRenderer");
        line.SetWidth(1f, 0f);
        // Colours become bytes: clamped to 0..1, times 255, plus 0.5, truncated.
        line.SetColors(new Color(0.5f, 2f, -1f, 0.1f), new Color(1f, 0f, 0.002f, 0.998f));
        line.SetVertexCount(3);
        line.SetPosition(2, new Vector3(1f, -2f, 3.5f));
        const string drawn = "width 1 0 colours 128 255 0 26 / 255 0 1 254 count 3 last 1 -2 3.5";
        Assert.AreEqual(drawn, RenderingNative.LineState(line));
        string reports = Rendering.Reports(() => line.SetVertexCount(-1));
        Assert.IsTrue(reports.EndsWith("|LineRenderer.SetVertexCount: the count -1 is negative; the positions are unchanged"),
                      reports);
        Assert.AreEqual(drawn, RenderingNative.LineState(line), "the line renderer is unchanged");
        // Counts above what one strip of the device can draw are refused before anything is allocated.
        int[] tooLarge = { int.MaxValue, 100000000, 32761 };
        foreach (int count in tooLarge)
        {
            reports = Rendering.Reports(() => line.SetVertexCount(count));
            Assert.IsTrue(reports.EndsWith("|LineRenderer.SetVertexCount: the count " + count + " is too large. A line may " +
                                           "not have more than 32760 vertices; the positions are unchanged"),
                          reports);
            Assert.AreEqual(drawn, RenderingNative.LineState(line), "the line renderer is unchanged: " + count);
        }
        line.SetVertexCount(32760);
        Assert.IsTrue(RenderingNative.LineState(line).EndsWith(" count 32760 last 0 0 0"), RenderingNative.LineState(line));
        Object.DestroyImmediate(holder);
    }
}
