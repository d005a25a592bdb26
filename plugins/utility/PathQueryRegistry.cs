using ZentroEngine;

// Something that answers path queries: waypoints (x, y, z, radius w) from start to end, or null.
public interface IPathProvider
{
    Vector4[] FindPath(Vector3 start, Vector3 end);
}

// The one place scripts ask for a path without knowing who computes it; one provider slot, the
// last writer wins.
public class PathQueryRegistry
{
    static PathQueryRegistry s_Instance;

    public IPathProvider provider;

    public static PathQueryRegistry Instance
    {
        get
        {
            if (s_Instance == null)
                s_Instance = new PathQueryRegistry();
            return s_Instance;
        }
    }

    public void SetProvider(IPathProvider newProvider)
    {
        provider = newProvider;
    }

    public Vector4[] FindPath(Vector3 start, Vector3 end)
    {
        return provider != null ? provider.FindPath(start, end) : null;
    }
}
