using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // A shader with property values. Properties are named as the shader names them.
    public class Material : Object
    {
        const string kMainColor = "_Color";
        const string kMainTexture = "_MainTex";

        // A new material of the shader, named after it; a null shader raises NullReferenceException.
        public Material(Shader shader)
        {
            Internal_CreateWithShader(this, shader);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CreateWithShader(Material self, Shader shader);

        // The default shader when none is set.
        public extern Shader shader
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // The runtime inlines a method that calls another only when one of the two asks for it: the
        // members that only pass their values on to an internal call ask, so a script's
        // material.color = c costs one call into the engine and no managed frames. The setter names
        // no property: its body sets the main colour by an ID the engine keeps, where a name would
        // be looked up again on every call.
        public Color color
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return GetColor(kMainColor); }
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            set { INTERNAL_CALL_SetMainColor(this, ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetMainColor(Material self, ref Color color);

        public Texture mainTexture
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return GetTexture(kMainTexture); }
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            set { SetTexture(kMainTexture, value); }
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void SetColor(string propertyName, Color color)
        {
            INTERNAL_CALL_SetColor(this, propertyName, ref color);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetColor(Material self, string propertyName, ref Color color);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color GetColor(string propertyName);

        public void SetVector(string propertyName, Vector4 vector)
        {
            SetColor(propertyName, new Color(vector.x, vector.y, vector.z, vector.w));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTexture(string propertyName, Texture texture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Texture GetTexture(string propertyName);
    }
}
