namespace ZentroEngine
{
    // Draws the mesh of the object's MeshFilter with the renderer's materials.
    public sealed class MeshRenderer : Renderer
    {
    }
}
