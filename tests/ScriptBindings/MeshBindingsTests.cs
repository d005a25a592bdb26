using System;
using System.Reflection;
using ZentroEngine;
using ZentroTests;
using Object = ZentroEngine.Object;

// Meshes built and read from C# channel by channel, index lists, combining and the mesh filter, in
// the engine host.
public static class MeshBindingsTests
{
    static Vector3[] Positions(int count)
    {
        Vector3[] positions = new Vector3[count];
        for (int i = 0; i < count; ++i)
            positions[i] = new Vector3(i, 2f * i, -i);
        return positions;
    }

    static Mesh Triangle()
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(0f, 0f, 0f), new Vector3(1f, 0f, 0f), new Vector3(0f, 1f, 0f) };
        mesh.triangles = new int[] { 0, 1, 2 };
        return mesh;
    }

    static string Joined<T>(T[] values)
    {
        return string.Join(" ", Array.ConvertAll(values, v => v.ToString()));
    }

    [Test]
    public static void VertexLimitIsCheckedBeforeTheMesh()
    {
        Mesh mesh = new Mesh();
        string reports = Rendering.Reports(() => mesh.vertices = Positions(65535));
        Assert.AreEqual("", reports);
        Assert.AreEqual(65535, mesh.vertexCount);

        reports = Rendering.Reports(() => mesh.vertices = Positions(65536));
        Assert.IsTrue(reports.EndsWith("|Mesh.vertices is too large. A mesh may not have more than 65000 vertices."), reports);
        Assert.AreEqual(65535, mesh.vertexCount, "unchanged");
        // Refused before the receiver is looked at: no exception even without a mesh.
        Rendering.Reports(() => Rendering.Unbound<Mesh>().vertices = Positions(65536));
        Assert.Throws<NullReferenceException>(() => Rendering.Unbound<Mesh>().vertices = Positions(3));
    }

    [Test]
    public static void ChannelsRoundTripAndMissingOnesReadEmpty()
    {
        Mesh mesh = Triangle();
        // Channels the mesh lacks are empty arrays, never null.
        Array[] missing = { mesh.normals, mesh.tangents, mesh.uv, mesh.uv2, mesh.colors, mesh.colors32, mesh.boneWeights,
                            mesh.bindposes };
        for (int i = 0; i < missing.Length; ++i)
        {
            Assert.IsNotNull(missing[i], "channel " + i);
            Assert.AreEqual(0, missing[i].Length, "channel " + i);
        }

        Vector3[] normals = { new Vector3(0f, 0f, 1f), new Vector3(0f, 1f, 0f), new Vector3(1f, 0f, 0f) };
        Vector4[] tangents = { new Vector4(1f, 0f, 0f, -1f), new Vector4(0f, 1f, 0f, 1f), new Vector4(0f, 0f, 1f, 1f) };
        Vector2[] uv = { new Vector2(0f, 0f), new Vector2(1f, 0f), new Vector2(0f, 1f) };
        Vector2[] uv2 = { new Vector2(0.5f, 0.25f), new Vector2(0.75f, 1f), new Vector2(0f, 0.125f) };
        Color32[] bytes = { new Color32(1, 2, 3, 4), new Color32(255, 0, 128, 7), new Color32(9, 9, 9, 9) };
        mesh.normals = normals;
        mesh.tangents = tangents;
        mesh.uv = uv;
        mesh.uv1 = uv2;
        mesh.colors32 = bytes;
        Assert.AreEqual(Joined(normals), Joined(mesh.normals));
        Assert.AreEqual(Joined(tangents), Joined(mesh.tangents));
        Assert.AreEqual(Joined(uv), Joined(mesh.uv));
        Assert.AreEqual(Joined(uv2), Joined(mesh.uv2));
        Assert.AreEqual(Joined(bytes), Joined(mesh.colors32));
        Assert.AreEqual(new Color(1f, 0f, 128f / 255f, 7f / 255f), mesh.colors[1]);
        mesh.colors = new Color[] { new Color(1f, 0.5f, 0f, 1f), Color.red, Color.red };
        Assert.AreEqual(new Color32(255, 128, 0, 255), mesh.colors32[0]);
        // A null array passes as an empty one, which the mesh takes without a report.
        Assert.AreEqual("", Rendering.Reports(() => mesh.normals = null));
        Assert.AreEqual(Joined(uv), Joined(mesh.uv));
    }

    [Test]
    public static void ClearKeepsTheLayoutUnlessAskedNotTo()
    {
        bool[] keeps = { true, false };
        foreach (bool keep in keeps)
        {
            Mesh mesh = Triangle();
            mesh.normals = new Vector3[] { Vector3.up, Vector3.up, Vector3.up };
            if (keep)
                mesh.Clear();
            else
                mesh.Clear(false);
            Assert.AreEqual(0, mesh.vertexCount);
            Assert.AreEqual(0, mesh.triangles.Length);
            mesh.vertices = Positions(4);
            Assert.AreEqual(keep ? 4 : 0, mesh.normals.Length, "keep " + keep);
        }
    }

    [Test]
    public static void IndexListsPerSubmesh()
    {
        Mesh mesh = new Mesh();
        mesh.vertices = Positions(6);
        mesh.subMeshCount = 3;
        mesh.SetTriangles(new int[] { 0, 1, 2 }, 0);
        mesh.SetTriangleStrip(new int[] { 2, 3, 4, 5 }, 1);
        mesh.SetTrianglesDontRebuildCollisionTriangles(new int[] { 5, 4, 3 }, false, 2);
        Assert.AreEqual("0 1 2", Joined(mesh.GetTriangles(0)));
        Assert.AreEqual("2 3 4 5", Joined(mesh.GetTriangleStrip(1)));
        Assert.AreEqual("5 4 3", Joined(mesh.GetTriangles(2)));
        // All submeshes as one list, the strip as triangles.
        Assert.AreEqual(12, mesh.triangles.Length);

        // Refused with a report, nothing changed.
        string[] refusals = {
            Rendering.Reports(() => mesh.SetTriangles(new int[] { 0, 1, 2 }, -1)),
            Rendering.Reports(() => mesh.SetTriangles(new int[] { 0, 1, 9 }, 0)),
            Rendering.Reports(() => mesh.subMeshCount = -1),
            Rendering.Reports(() => Assert.AreEqual(0, mesh.GetTriangles(-1).Length)),
            Rendering.Reports(() => Assert.AreEqual(0, mesh.GetTriangleStrip(3).Length)),
        };
        for (int i = 0; i < refusals.Length; ++i)
            Assert.IsTrue(refusals[i].Length > 0, "refusal " + i + " is reported");
        Assert.AreEqual(3, mesh.subMeshCount);
        // A count no mesh can draw is refused before a record is made.
        int[] tooLarge = { 100000000, int.MaxValue, 65536 };
        foreach (int count in tooLarge)
        {
            string reports = Rendering.Reports(() => mesh.subMeshCount = count);
            Assert.IsTrue(reports.EndsWith("|Mesh.subMeshCount is too large. A mesh may not have more than 65535 submeshes (" +
                                           count + " asked for)."),
                          reports);
            Assert.AreEqual(3, mesh.subMeshCount);
        }
        Assert.AreEqual("0 1 2", Joined(mesh.GetTriangles(0)));

        // Setting all triangles leaves one submesh.
        mesh.triangles = new int[] { 3, 4, 5 };
        Assert.AreEqual(1, mesh.subMeshCount);
        Assert.AreEqual("3 4 5", Joined(mesh.triangles));
    }

    [Test]
    public static void BoundsSkinAndBindPoses()
    {
        Mesh mesh = Triangle();
        Assert.AreEqual(new Vector3(0.5f, 0.5f, 0f), mesh.bounds.center);
        mesh.bounds = new Bounds(new Vector3(1f, 2f, 3f), new Vector3(4f, 6f, 8f));
        Assert.AreEqual(new Vector3(1f, 2f, 3f), mesh.bounds.center);
        Assert.AreEqual(new Vector3(2f, 3f, 4f), mesh.bounds.extents);
        mesh.RecalculateBounds();
        Assert.AreEqual(new Vector3(0.5f, 0.5f, 0f), mesh.bounds.extents);
        mesh.RecalculateNormals();
        Assert.AreEqual(new Vector3(0f, 0f, 1f), mesh.normals[0]);

        string reports = Rendering.Reports(() => mesh.boneWeights = new BoneWeight[2]);
        Assert.IsTrue(reports.EndsWith("|Mesh.boneWeights is out of bounds. The supplied array needs to be the same size " +
                                       "as the Mesh.vertices array."), reports);
        Assert.AreEqual(0, mesh.boneWeights.Length);
        mesh.boneWeights = new BoneWeight[3];
        Assert.AreEqual(3, mesh.boneWeights.Length);
        // A negative bone index would make the blend read before the bone matrices: refused, the
        // weights stay as they were. The managed record has no setters; the array holds it as is.
        BoneWeight[] negative = new BoneWeight[3];
        object record = negative[2];
        typeof(BoneWeight).GetField("m_BoneIndex1", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(record, -1);
        negative[2] = (BoneWeight)record;
        reports = Rendering.Reports(() => mesh.boneWeights = negative);
        Assert.IsTrue(reports.EndsWith("|Mesh.boneWeights has a negative bone index. The bone indices of vertex 2 are 0, " +
                                       "-1, 0 and 0; every bone index must be 0 or more."), reports);
        Assert.AreEqual(3, mesh.boneWeights.Length);
        Assert.AreEqual(0, mesh.boneWeights[2].boneIndex1);
        Matrix4x4 pose = Matrix4x4.identity;
        pose.m03 = 5f;
        mesh.bindposes = new Matrix4x4[] { pose, Matrix4x4.identity };
        Assert.AreEqual(2, mesh.bindposes.Length);
        Assert.AreEqual(5f, mesh.bindposes[0].m03);
    }

    [Test]
    public static void CombineMeshesReadsEveryFieldOfEachEntry()
    {
        // Two submeshes: the entry names the second, so only its triangle comes across.
        Mesh source = new Mesh();
        source.vertices = Positions(6);
        source.subMeshCount = 2;
        source.SetTriangles(new int[] { 0, 1, 2 }, 0);
        source.SetTriangles(new int[] { 3, 4, 5 }, 1);
        Matrix4x4 shift = Matrix4x4.identity;
        shift.m03 = 10f;
        shift.m13 = 20f;
        MeshCombineEntry[] entries = {
            new MeshCombineEntry { mesh = source, subMeshIndex = 1, transform = shift },
            new MeshCombineEntry { mesh = null, subMeshIndex = 0, transform = Matrix4x4.identity },
        };
        Mesh combined = new Mesh();
        combined.CombineMeshes(entries);
        Assert.AreEqual(6, combined.vertexCount);
        Assert.AreEqual(1, combined.subMeshCount);
        Assert.AreEqual(new Vector3(13f, 26f, -3f), combined.vertices[3]);
        Assert.AreEqual("3 4 5", Joined(combined.triangles));

        // Without matrices the positions stay; with separate submeshes there is one per entry used.
        Mesh plain = new Mesh();
        plain.CombineMeshes(new MeshCombineEntry[] { entries[0] }, false, false);
        Assert.AreEqual(new Vector3(3f, 6f, -3f), plain.vertices[3]);
        Assert.Throws<NullReferenceException>(() => Rendering.Unbound<Mesh>().CombineMeshes(entries));
    }

    [Test]
    public static void TheFilterMakesItsOwnMeshOnce()
    {
        GameObject holder = new GameObject("holder");
        MeshFilter filter = (MeshFilter)holder.AddComponent("MeshFilter");
        Assert.IsNull(filter.sharedMesh);
        // Without a mesh: an empty one named after the filter.
        Mesh fresh = filter.mesh;
        Assert.AreEqual("holder", fresh.name);
        Assert.AreSame(fresh, filter.sharedMesh);

        Mesh shared = Triangle();
        shared.name = "Tri";
        filter.sharedMesh = shared;
        Assert.AreSame(shared, filter.sharedMesh);
        Mesh own = filter.mesh;
        Assert.AreNotEqual(shared.GetInstanceID(), own.GetInstanceID());
        Assert.AreEqual("Tri Instance", own.name);
        Assert.AreEqual(3, own.vertexCount);
        Assert.AreSame(own, filter.mesh, "made once");
        Assert.AreSame(own, filter.sharedMesh);
        own.vertices = Positions(3);
        Assert.AreEqual(new Vector3(1f, 0f, 0f), shared.vertices[1], "the shared mesh is untouched");

        filter.sharedMesh = null;
        Assert.IsNull(filter.sharedMesh);
        Object.DestroyImmediate(holder);
    }
}
