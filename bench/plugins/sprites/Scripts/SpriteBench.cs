using System.Collections.Generic;
using ZentroEngine;

namespace SpriteBench
{
    // The managed workloads of the sprite kit's benchmark, called from the native benchmark loop: a
    // batch of 500 sprites on 4 materials and 4 layers, rebuilt by the kit, against a plain loop
    // that fills the same mesh arrays from the same corners and gives them to the same mesh.
    public static class Workloads
    {
        const int SpriteCount = 500;
        const int MaterialCount = 4;

        static UISpriteBatch s_Batch;
        static Material[] s_Materials;
        static List<UISprite>[] s_ByMaterial;

        public static int Setup(Shader shader)
        {
            s_Materials = new Material[MaterialCount];
            for (int m = 0; m < MaterialCount; ++m)
            {
                s_Materials[m] = new Material(shader);
                s_Materials[m].mainTexture = new Texture2D(256, 256);
            }
            s_Batch = new GameObject("batch").AddComponent<UISpriteBatch>();
            s_Batch.Setup(8, 16);
            s_ByMaterial = new List<UISprite>[MaterialCount];
            for (int m = 0; m < MaterialCount; ++m)
                s_ByMaterial[m] = new List<UISprite>();
            for (int i = 0; i < SpriteCount; ++i)
            {
                // Material m on layer m: one sub-mesh per material, in material order.
                int m = i % MaterialCount;
                var sprite = new UISprite { Material = s_Materials[m], Layer = m, Size = new Vector2(16, 16),
                                            Position = new Vector2(i % 25 * 20, i / 25 * 20),
                                            UVRect = new Rect(i % 16 * 16, 0, 16, 16) };
                s_Batch.Add(sprite);
                s_ByMaterial[m].Add(sprite);
            }
            s_Batch.Rebuild();
            return s_Batch.Filter.mesh.subMeshCount;
        }

        public static int Rebuild(int times)
        {
            for (int t = 0; t < times; ++t)
                s_Batch.Rebuild();
            return s_Batch.Filter.mesh.vertexCount;
        }

        // The same arrays, filled group by group from the sprites' corners and texture
        // coordinates, with no grouping work.
        public static int PlainFill(int times)
        {
            Mesh mesh = s_Batch.Filter.mesh;
            int[] quad = UISprite.QuadIndices;
            for (int t = 0; t < times; ++t)
            {
                var positions = new Vector3[SpriteCount * 4];
                var uvs = new Vector2[SpriteCount * 4];
                var colours = new Color[SpriteCount * 4];
                var triangles = new int[MaterialCount][];
                int o = 0;
                for (int m = 0; m < MaterialCount; ++m)
                {
                    List<UISprite> group = s_ByMaterial[m];
                    int[] list = new int[group.Count * 6];
                    for (int j = 0; j < group.Count; ++j)
                    {
                        Vector3[] corners = group[j].Vertices;
                        Vector3[] texture = group[j].UVs;
                        for (int k = 0; k < 4; ++k)
                        {
                            positions[o + k] = corners[k];
                            uvs[o + k] = new Vector2(texture[k].x, texture[k].y);
                            colours[o + k] = group[j].Color;
                        }
                        for (int k = 0; k < 6; ++k)
                            list[j * 6 + k] = o + quad[k];
                        o += 4;
                    }
                    triangles[m] = list;
                }
                mesh.Clear();
                mesh.subMeshCount = MaterialCount;
                mesh.vertices = positions;
                mesh.uv = uvs;
                mesh.colors = colours;
                for (int m = 0; m < MaterialCount; ++m)
                    mesh.SetTriangles(triangles[m], m);
                s_Batch.Renderer.materials = s_Materials;
            }
            return mesh.vertexCount;
        }
    }
}
