using System.Collections.Generic;
using ZentroEngine;

// The mesh holder through which self-made geometry reaches the screen: its material, a clipping or
// plain shader by clip mode, a tint, cached bounds, and in clip mode the screen rectangle of a quad
// passed to the material every frame.
public class QUIDynamicMesh : MonoBehaviour
{
    public Material material;
    public QUIQuad clipQuad;
    public MeshFilter meshFilter;
    public Renderer meshRenderer;
    public int clipMode;
    // Read through `bounds`, which recomputes them first when the mesh changed.
    public Bounds cachedBounds;
    public bool boundsDirty = true;

    // A copy made by Instantiate arrives with the original's filter, and so its mesh: it makes its
    // own on first use instead of drawing into the original's.
    void Awake()
    {
        meshFilter = null;
        meshRenderer = null;
    }

    public Bounds bounds
    {
        get
        {
            UpdateBounds();
            return cachedBounds;
        }
    }

    public void SetMesh(List<Vector3> vertices, List<int> triangles, List<Vector2> uv)
    {
        SetMesh(vertices, triangles, uv, null);
    }

    // Colours are left out when null.
    public void SetMesh(List<Vector3> vertices, List<int> triangles, List<Vector2> uv, List<Color> colors)
    {
        Mesh mesh = Prepare();
        if (mesh == null)
            return;
        mesh.vertices = vertices.ToArray();
        mesh.triangles = triangles.ToArray();
        mesh.uv = uv.ToArray();
        if (colors != null)
            mesh.colors = colors.ToArray();
        boundsDirty = true;
    }

    Mesh Prepare()
    {
        EnsureComponents();
        if (meshFilter == null || meshFilter.sharedMesh == null)
            return null;
        Mesh mesh = meshFilter.sharedMesh;
        mesh.Clear();
        return mesh;
    }

    public void EnsureComponents()
    {
        if (meshFilter == null)
        {
            meshFilter = GetComponent<MeshFilter>();
            if (meshFilter != null)
            {
                Mesh mesh = new Mesh();
                mesh.hideFlags = QUIConstants.MeshHideFlags;
                meshFilter.sharedMesh = mesh;
            }
        }
        if (meshRenderer == null)
        {
            meshRenderer = GetComponent<Renderer>();
            if (meshRenderer != null && meshRenderer.sharedMaterial != material)
                meshRenderer.sharedMaterial = material;
        }
        UpdateShader();
    }

    public void UpdateShader()
    {
        if (!Application.isPlaying || meshRenderer == null)
            return;
        Material own = meshRenderer.material;
        if (own != null)
            own.shader = GetShader();
    }

    public Shader GetShader()
    {
        return Shader.Find(clipMode == 1 ? QUIConstants.ClipShader : QUIConstants.TintShader);
    }

    public void SetColor(Color tint)
    {
        if (!Application.isPlaying || meshRenderer == null)
            return;
        Material own = meshRenderer.material;
        if (own != null)
            own.SetColor(QUIConstants.TintProperty, tint);
    }

    public void UpdateBounds()
    {
        if (meshFilter == null || meshFilter.sharedMesh == null || !boundsDirty)
            return;
        Mesh mesh = meshFilter.sharedMesh;
        mesh.RecalculateBounds();
        cachedBounds = mesh.bounds;
        boundsDirty = false;
    }

    void LateUpdate()
    {
        UpdateClip();
    }

    public void UpdateClip()
    {
        if (clipMode == 0 || meshRenderer == null || clipQuad == null)
            return;
        Material target = Application.isPlaying ? meshRenderer.material : meshRenderer.sharedMaterial;
        if (target != null)
            target.SetVector(QUIConstants.ClipRectProperty, clipQuad.GetClipRect());
    }

    void OnDestroy()
    {
        DestroyMesh();
    }

    public void DestroyMesh()
    {
        if (meshFilter != null && meshFilter.sharedMesh != null)
            Object.DestroyImmediate(meshFilter.sharedMesh);
    }
}
