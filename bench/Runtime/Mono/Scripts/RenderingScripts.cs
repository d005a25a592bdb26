using System.Runtime.CompilerServices;
using ZentroEngine;

// The managed side of the rendering-bindings benchmark: each call repeats one script operation a
// number of times, so that the runtime's invoke from the benchmark is spread over many.
namespace Bench
{
    public static class RenderingScripts
    {
        static Vector3[] s_Positions;

        public static void MakePositions(int count)
        {
            s_Positions = new Vector3[count];
            for (int i = 0; i < count; ++i)
                s_Positions[i] = new Vector3(i, 0.5f * i, -i);
        }

        public static void SetVertices(Mesh mesh, int times)
        {
            for (int i = 0; i < times; ++i)
                mesh.vertices = s_Positions;
        }

        // The sum of the lengths read, so that no read can be left out.
        public static int GetVertices(Mesh mesh, int times)
        {
            int total = 0;
            for (int i = 0; i < times; ++i)
                total += mesh.vertices.Length;
            return total;
        }

        public static void SetColors(Renderer[] renderers, float red)
        {
            Color colour = new Color(red, 0.5f, 0.25f, 1f);
            for (int i = 0; i < renderers.Length; ++i)
                renderers[i].material.color = colour;
        }

        // The same loop over the benchmark's two internal calls of the same shapes as
        // renderer.material and Material.INTERNAL_CALL_SetColor, whose bodies do the least: the
        // first hands its renderer back, the second sets the colour on the material's native object
        // by the property's resolved ID. What the runtime alone costs the script path.
        public static void SetColorsThroughBareCalls(Renderer[] renderers, Material[] materials, float red)
        {
            Color colour = new Color(red, 0.5f, 0.25f, 1f);
            for (int i = 0; i < renderers.Length; ++i)
            {
                BareRenderer(renderers[i]);
                BareSetColor(materials[i], "_Color", ref colour);
            }
        }

        // The same loop as GetVertices over the benchmark's internal call of the getter's shape,
        // which makes the managed array and copies the positions into it and does nothing more.
        public static int GetVerticesThroughBareCall(Mesh mesh, int times)
        {
            int total = 0;
            for (int i = 0; i < times; ++i)
                total += BareVertices(mesh).Length;
            return total;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Vector3[] BareVertices(Mesh mesh);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Renderer BareRenderer(Renderer renderer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void BareSetColor(Material self, string propertyName, ref Color color);
    }
}
