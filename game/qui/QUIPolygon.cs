using System.Collections.Generic;
using ZentroEngine;

// A filled polygon around a centre whose corners lie on spokes at given angles, each at its value
// (0 to 1) of its full length: a radar chart with a colour per corner, drawn as a triangle fan in
// angle order through the dynamic mesh on its object.
public class QUIPolygon : QUIRectControl
{
    [System.Serializable]
    public class VertexData
    {
        public float angle;
        public float length;
        public Color color;
    }

    public Shader shader;
    public VertexData[] corners;
    public List<float> values = new List<float>();
    public QUIDynamicMesh meshHolder;
    Material madeMaterial;
    QUIMeshBuffers meshData = new QUIMeshBuffers();
    public bool closed;
    public Vector3 center = new Vector3(0, 0, 0);
    public Color centerColor = Color.white;
    public Vector3 up = new Vector3(0, 1, 0);
    public Vector3 axis = new Vector3(0, 0, 1);

    static System.Comparison<VertexData> byAngle;

    public QUIMeshBuffers MeshData { get { return meshData; } }

    void Awake()
    {
        Wake();
    }

    // Values of 1 for the corners, the mesh holder and its material.
    public void Wake()
    {
        if (corners != null)
            for (int i = 0; i < corners.Length; ++i)
                values.Add(1f);
        meshHolder = GetComponent<QUIDynamicMesh>();
        if (meshHolder != null && shader != null)
        {
            if (madeMaterial != null)
                Object.DestroyImmediate(madeMaterial);
            meshHolder.material = madeMaterial = new Material(shader);
        }
    }

    // The material Wake made goes with the polygon.
    void OnDestroy()
    {
        if (madeMaterial != null)
            Object.DestroyImmediate(madeMaterial);
    }

    void Start()
    {
        RebuildMesh();
    }

    public bool SetValue(int index, float value)
    {
        if (index < 0 || index >= values.Count)
            return false;
        value = Mathf.Clamp01(value);
        if (values[index] != value)
        {
            values[index] = value;
            UpdateCorner(index);
        }
        return true;
    }

    public bool TryGetValue(int index, out float value)
    {
        if (index < 0 || index >= values.Count)
        {
            value = 0;
            return false;
        }
        value = values[index];
        return true;
    }

    public static Vector3 CornerDirection(VertexData corner, Vector3 up, Vector3 axis)
    {
        return Quaternion.AngleAxis(corner.angle, axis) * up;
    }

    static float ReducedAngle(float angle)
    {
        float x = angle % 360f;
        return x < 0 ? x + 360f : x;
    }

    public static int CompareByAngle(VertexData a, VertexData b)
    {
        float ra = ReducedAngle(a.angle), rb = ReducedAngle(b.angle);
        if (rb < ra)
            return 1;
        if (ra < rb)
            return -1;
        return 0;
    }

    public Vector3 AxisUpWorld()
    {
        return transform.rotation * up;
    }

    public Vector3 AxisNormalWorld()
    {
        return transform.rotation * axis;
    }

    Vector3 CornerPosition(int k)
    {
        VertexData corner = corners[k];
        return CornerDirection(corner, up, axis).normalized * corner.length * values[k];
    }

    void Submit()
    {
        if (meshHolder != null)
            meshHolder.SetMesh(meshData.vertices, meshData.indices, meshData.uvs, meshData.colors);
    }

    public void RebuildMesh()
    {
        meshData.Clear();
        meshData.vertices.Add(center);
        meshData.colors.Add(centerColor);
        if (corners != null)
        {
            for (int k = 0; k < corners.Length; ++k)
            {
                meshData.vertices.Add(CornerPosition(k));
                meshData.colors.Add(corners[k].color);
            }
            List<VertexData> sorted = new List<VertexData>(corners);
            if (byAngle == null)
                byAngle = CompareByAngle;
            sorted.Sort(byAngle);
            if (closed && sorted.Count > 0)
                sorted.Add(sorted[0]);
            List<int> order = new List<int>(sorted.Count);
            foreach (VertexData corner in sorted)
                order.Add(System.Array.IndexOf(corners, corner));
            for (int i = 0; i + 1 < order.Count; ++i)
            {
                meshData.indices.Add(0);
                meshData.indices.Add(order[i] + 1);
                meshData.indices.Add(order[i + 1] + 1);
            }
        }
        Submit();
    }

    public void UpdateCorner(int index)
    {
        meshData.vertices[index + 1] = CornerPosition(index);
        Submit();
    }

    void OnDrawGizmos()
    {
        if (corners == null)
            return;
        Vector3 origin = transform.position + center;
        Vector3 worldUp = AxisUpWorld(), worldAxis = AxisNormalWorld();
        foreach (VertexData corner in corners)
        {
            Gizmos.color = corner.color;
            Gizmos.DrawLine(origin, origin + CornerDirection(corner, worldUp, worldAxis).normalized * corner.length);
        }
        Gizmos.color = Color.red;
        Gizmos.DrawLine(origin, origin + worldUp);
        Gizmos.color = Color.blue;
        Gizmos.DrawLine(origin, origin + worldAxis);
    }
}
