using System.Collections.Generic;
using System.Runtime.CompilerServices;
using ZentroEngine;

namespace ZentroTests
{
    // Test-only internal calls of the sprite kit's tests (SpriteTestSupport.cpp) and the small
    // fixtures they share.
    public static class SpriteHost
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader MakeSpriteShader(string name);
        // The instance ID in each material slot of the renderer.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int[] MaterialSlots(Renderer renderer);

        // Culling mask, clear flags, orthographic (1 or 0), orthographic size, aspect, depth, near
        // and far planes.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float[] CameraState(Camera camera);

        static Shader shader;
        static readonly List<Object> made = new List<Object>();

        // A material on the sprite shader whose main texture is a new texture of that size.
        public static Material Atlas(int width, int height)
        {
            if (shader == null)
                shader = MakeSpriteShader("Test/Sprite");
            var material = new Material(shader);
            material.mainTexture = new Texture2D(width, height);
            return material;
        }

        public static GameObject Track(GameObject gameObject)
        {
            made.Add(gameObject);
            return gameObject;
        }

        public static void Clear()
        {
            foreach (Object o in made)
                Object.DestroyImmediate(o);
            made.Clear();
        }

        public static UISprite Quad(Material material, int layer, float x = 0.0f, float y = 0.0f)
        {
            return new UISprite { Material = material, Layer = layer, Size = new Vector2(4, 4), Position = new Vector2(x, y),
                                  UVRect = new Rect(0, 0, 4, 4) };
        }

        public static string Text(Vector3 v) { return "(" + v.x + ", " + v.y + ")"; }
    }
}
