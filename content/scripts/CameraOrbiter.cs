using System.Globalization;
using ZentroEngine;

// The sample level's orbiting camera: at its start it builds a tetrahedron at the centre (its mesh
// and material made by the script) and a camera of its own that renders into a script-made render
// texture (below the level's cameras, so the screen shows theirs); each frame it places the camera
// on a circle around the centre at the frame's time, turns it to the centre, sets the target's own
// material colour from the time, and logs the position, where the centre falls in the view and the
// colour the material reads back, so that a run of the player can be checked from its log.
public class CameraOrbiter : MonoBehaviour
{
    public Vector3 centre = new Vector3(0f, 0f, 0f);
    public float radius = 5f;
    public float height = 1f;
    public float degreesPerSecond = 30f;
    public string message = "CameraOrbiter";

    private Camera m_Camera;
    private Renderer m_Target;
    private int m_Frames;

    void Start()
    {
        GameObject target = new GameObject("Orbit Target");
        target.transform.position = centre;
        ((MeshFilter)target.AddComponent("MeshFilter")).sharedMesh = Tetrahedron();
        m_Target = (Renderer)target.AddComponent("MeshRenderer");
        m_Target.sharedMaterial = new Material(Shader.Find("Diffuse"));
        m_Camera = (Camera)gameObject.AddComponent("Camera");
        m_Camera.depth = -10f;
        m_Camera.clearFlags = 2;
        m_Camera.backgroundColor = new Color(0.1f, 0.1f, 0.1f, 1f);
        m_Camera.fieldOfView = 45f;
        m_Camera.targetTexture = new RenderTexture(64, 64, 16, 0);
        Material own = m_Target.material;
        Debug.Log(message + ": target " + m_Camera.targetTexture.width + "x" + m_Camera.targetTexture.height +
                  ", field of view " + Format(m_Camera.fieldOfView) + ", material " + own.name + " of shader " +
                  own.shader.name);
    }

    // Four corners around the origin, the faces wound outwards.
    static Mesh Tetrahedron()
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(0f, 1f, 0f), new Vector3(-1f, -0.5f, -0.6f),
                                        new Vector3(1f, -0.5f, -0.6f), new Vector3(0f, -0.5f, 1f) };
        mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2, 0, 1, 3, 1, 2, 3 };
        mesh.RecalculateNormals();
        return mesh;
    }

    void Update()
    {
        float t = Time.time;
        float angle = degreesPerSecond * t * (float)(System.Math.PI / 180.0);
        transform.position = centre + new Vector3(radius * Mathf.Sin(angle), height, -radius * Mathf.Cos(angle));
        transform.rotation = Quaternion.LookRotation(centre - transform.position);
        m_Target.material.color = new Color(0.5f + 0.5f * Mathf.Sin(t), 0.5f + 0.5f * Mathf.Cos(t), 0.25f, 1f);
        Color read = m_Target.sharedMaterial.color;
        Vector3 ahead = m_Camera.WorldToViewportPoint(centre);
        ++m_Frames;
        Debug.Log(message + ": frame " + m_Frames + " at time " + Format(t) + " position " + Format(transform.position) +
                  " centre in view " + Format(ahead) + " colour " + Format(read.r) + " " + Format(read.g) + " " +
                  Format(read.b));
    }

    static string Format(float v)
    {
        return v.ToString("F4", CultureInfo.InvariantCulture);
    }

    static string Format(Vector3 v)
    {
        return "(" + Format(v.x) + ", " + Format(v.y) + ", " + Format(v.z) + ")";
    }
}
