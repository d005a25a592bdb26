using System.Collections.Generic;
using System.Runtime.CompilerServices;
using ZentroEngine;

// Engine objects as dictionary keys by identity: two references are one key only when they are the
// same engine object.
sealed class EngineObjectIdentity : IEqualityComparer<Material>
{
    public static readonly EngineObjectIdentity Instance = new EngineObjectIdentity();

    public bool Equals(Material a, Material b) { return ReferenceEquals(a, b); }
    public int GetHashCode(Material m) { return RuntimeHelpers.GetHashCode(m); }
}

// What the sprite batch and the control batch share: their game object set up for drawing, and
// the mesh filled from groups of sprites, one sub-mesh per group.
static class UISpriteMesh
{
    // Own transform at the origin, unturned, unscaled.
    public static void ResetTransform(Transform transform)
    {
        transform.position = Vector3.zero;
        transform.rotation = Quaternion.identity;
        transform.localScale = Vector3.one;
    }

    // The batch object on its engine layer with a mesh filter and a renderer.
    public static void Prepare(MonoBehaviour batch, int layer, out MeshFilter filter, out MeshRenderer renderer)
    {
        ResetTransform(batch.transform);
        batch.gameObject.layer = layer;
        filter = batch.gameObject.AddComponent<MeshFilter>();
        renderer = AddRenderer(batch.gameObject);
    }

    public static MeshRenderer AddRenderer(GameObject owner)
    {
        MeshRenderer renderer = owner.AddComponent<MeshRenderer>();
        renderer.castShadows = false;
        renderer.receiveShadows = false;
        return renderer;
    }

    // The quads of the groups in order (count sprites in all), sub-mesh k for group k, then one
    // material per sub-mesh on the renderer.
    public static void Fill(Mesh mesh, MeshRenderer renderer, List<List<UISprite>> groups, int groupCount, int count,
                            Material[] materials)
    {
        var positions = new Vector3[count * 4];
        var texture = new Vector2[count * 4];
        var colours = new Color[count * 4];
        var triangles = new int[groupCount][];
        int[] quad = UISprite.QuadIndices;
        int o = 0;
        for (int g = 0; g < groupCount; ++g)
        {
            List<UISprite> group = groups[g];
            int[] list = new int[group.Count * 6];
            for (int j = 0; j < group.Count; ++j)
            {
                UISprite sprite = group[j];
                Vector3[] corners = sprite.Vertices;
                Vector3[] uvs = sprite.UVs;
                Color colour = sprite.Color;
                for (int k = 0; k < 4; ++k)
                {
                    positions[o + k] = corners[k];
                    texture[o + k] = new Vector2(uvs[k].x, uvs[k].y);
                    colours[o + k] = colour;
                }
                for (int k = 0; k < 6; ++k)
                    list[j * 6 + k] = o + quad[k];
                o += 4;
            }
            triangles[g] = list;
        }
        mesh.subMeshCount = groupCount;
        mesh.vertices = positions;
        mesh.uv = texture;
        mesh.colors = colours;
        for (int k = 0; k < groupCount; ++k)
            mesh.SetTriangles(triangles[k], k);
        renderer.materials = materials;
    }
}

// Draws loose sprites as one mesh: once per frame it rebuilds the mesh with one sub-mesh for every
// pair of drawing layer and material in use, lower layers first.
public class UISpriteBatch : MonoBehaviour
{
    MeshFilter meshFilter;
    MeshRenderer meshRenderer;
    List<UISprite> sprites = new List<UISprite>();
    Dictionary<Material, List<UISprite>>[] layerTables = new Dictionary<Material, List<UISprite>>[0];
    int engineLayer;
    int layerCount;
    readonly List<List<UISprite>> groups = new List<List<UISprite>>();

    public MeshFilter Filter { get { return meshFilter; } }
    public MeshRenderer Renderer { get { return meshRenderer; } }
    public int Count { get { return sprites.Count; } }
    public int EngineLayer { get { return engineLayer; } }

    public void Setup(int layer, int layers)
    {
        engineLayer = layer;
        UISpriteMesh.Prepare(this, layer, out meshFilter, out meshRenderer);
        sprites = new List<UISprite>();
        layerCount = layers;
        layerTables = new Dictionary<Material, List<UISprite>>[layers];
        for (int i = 0; i < layers; ++i)
            layerTables[i] = new Dictionary<Material, List<UISprite>>(EngineObjectIdentity.Instance);
    }

    public void Add(UISprite sprite) { sprites.Add(sprite); }
    public void Remove(UISprite sprite) { sprites.Remove(sprite); }
    public void Clear() { sprites.Clear(); }

    void LateUpdate()
    {
        if (meshFilter != null)
            Rebuild();
    }

    // Sprites on a layer outside 0 to the layer count - 1, and sprites without a material, are
    // left out.
    public void Rebuild()
    {
        Mesh mesh = meshFilter.mesh;
        mesh.Clear();
        if (sprites.Count == 0)
            return;
        foreach (Dictionary<Material, List<UISprite>> table in layerTables)
            table.Clear();
        int count = 0;
        foreach (UISprite sprite in sprites)
        {
            int layer = sprite.Layer;
            Material material = sprite.Material;
            if (layer < 0 || layer >= layerCount || material == null)
                continue;
            ++count;
            List<UISprite> list;
            if (!layerTables[layer].TryGetValue(material, out list))
            {
                list = new List<UISprite>();
                layerTables[layer].Add(material, list);
            }
            list.Add(sprite);
        }
        int groupCount = 0;
        foreach (Dictionary<Material, List<UISprite>> table in layerTables)
            groupCount += table.Count;
        var materials = new Material[groupCount];
        groups.Clear();
        foreach (Dictionary<Material, List<UISprite>> table in layerTables)
            foreach (KeyValuePair<Material, List<UISprite>> entry in table)
            {
                materials[groups.Count] = entry.Key;
                groups.Add(entry.Value);
            }
        UISpriteMesh.Fill(mesh, meshRenderer, groups, groupCount, count, materials);
    }
}

// An orthographic camera that sees only the batch's engine layer and shows a rectangle of the
// kit's space (the viewport) on the whole screen.
public class UISpriteCamera : MonoBehaviour
{
    Transform cameraTransform;
    Camera spriteCamera;
    int engineLayer;
    Rect viewport = new Rect(-1.0f, -1.0f, 1.0f, 1.0f);

    public Camera Camera { get { return spriteCamera; } }
    public Rect Viewport { get { return viewport; } }

    public void Setup(int layer)
    {
        UISpriteMesh.ResetTransform(transform);
        engineLayer = layer;
        cameraTransform = transform;
        spriteCamera = gameObject.AddComponent<Camera>();
        // The target is the camera's own position, so it keeps looking along +z.
        cameraTransform.position = Vector3.zero;
        cameraTransform.LookAt(Vector3.zero, Vector3.up);
        spriteCamera.clearFlags = 4;
        spriteCamera.backgroundColor = new Color(0.5f, 0.5f, 0.5f, 1.0f);
        // The kit's geometry lies at z 0, between the planes around the camera.
        spriteCamera.nearClipPlane = -1.0f;
        spriteCamera.farClipPlane = 1.0f;
        spriteCamera.orthographic = true;
        spriteCamera.aspect = 1.0f;
        spriteCamera.orthographicSize = 1.0f;
        spriteCamera.depth = 0.0f;
        spriteCamera.cullingMask = 1 << (engineLayer & 31);
    }

    // 2: clear to the background colour; 4: clear nothing.
    public void SetClear(bool clear) { spriteCamera.clearFlags = clear ? 2 : 4; }

    public void SetDepth(float depth) { spriteCamera.depth = depth; }

    public void SetViewport(float x, float y, float width, float height)
    {
        cameraTransform.position = new Vector3((x + (x + width)) / 2.0f, (y + (y + height)) / 2.0f, 0.0f);
        spriteCamera.aspect = width / height;
        spriteCamera.orthographicSize = height / 2.0f;
        viewport = new Rect(x, y, width, height);
    }

    // Screen pixels from the bottom-left corner to the point of the kit's space under them.
    public Vector2 ScreenToUI(float sx, float sy)
    {
        return new Vector2(viewport.x + sx / Screen.width * viewport.width,
                           viewport.y + sy / Screen.height * viewport.height);
    }
}

// The kit's front for loose sprites: on start it makes a batch child and a camera child that
// clears the screen to grey and draws only the kit's engine layer.
public class UISpriteRoot : MonoBehaviour
{
    public const string BatchObjectName = "UISpriteBatch";
    public const string CameraObjectName = "UISpriteCamera";

    UISpriteBatch batch;
    UISpriteCamera spriteCamera;
    // Settings stored with the component.
    public int engineLayer = 0;
    public int layerCount = 16;

    public UISpriteBatch Batch { get { return batch; } }
    public UISpriteCamera SpriteCamera { get { return spriteCamera; } }

    void Start()
    {
        UISpriteMesh.ResetTransform(transform);
        var batchObject = new GameObject(BatchObjectName);
        batchObject.transform.parent = transform;
        batch = batchObject.AddComponent<UISpriteBatch>();
        batch.Setup(engineLayer, layerCount);
        var cameraObject = new GameObject(CameraObjectName);
        cameraObject.transform.parent = transform;
        spriteCamera = cameraObject.AddComponent<UISpriteCamera>();
        spriteCamera.Setup(engineLayer);
        spriteCamera.SetClear(true);
        spriteCamera.SetDepth(0.0f);
    }

    public void AddSprite(UISprite sprite) { batch.Add(sprite); }
    public void RemoveSprite(UISprite sprite) { batch.Remove(sprite); }
    public void ClearSprites() { batch.Clear(); }

    public void SetViewport(float x, float y, float width, float height)
    {
        spriteCamera.SetViewport(x, y, width, height);
    }

    public void SetViewportCentered(float cx, float cy, float width, float height)
    {
        spriteCamera.SetViewport(cx - width / 2.0f, cy - height / 2.0f, width, height);
    }

    public Vector2 ScreenToUI(float sx, float sy) { return spriteCamera.ScreenToUI(sx, sy); }
}
