using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // Renders its game object's view of the scene into the screen or a render texture. Every
    // projection setter marks the camera's matrices for recomputing.
    public class Camera : Behaviour
    {
        // Degrees, vertical.
        public extern float fieldOfView
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public float fov
        {
            get { return fieldOfView; }
            set { fieldOfView = value; }
        }

        public extern float nearClipPlane
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float farClipPlane
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Half the view's height in world units, while orthographic.
        public extern float orthographicSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool orthographic
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Cameras draw in order of depth, the lowest first.
        public extern float depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Width over height; once set it no longer follows the target's size.
        public extern float aspect
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // One bit per layer.
        public extern int cullingMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public Color backgroundColor
        {
            set { INTERNAL_set_backgroundColor(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_backgroundColor(ref Color value);

        // In pixels of the target; stored as the part of the target the view covers.
        public Rect pixelRect
        {
            set { INTERNAL_set_pixelRect(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_pixelRect(ref Rect value);

        // Null renders to the screen.
        public extern RenderTexture targetTexture
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // 1 skybox, 2 solid colour, 3 depth only, 4 nothing.
        public extern int clearFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // x and y in 0 to 1 of the viewport, z the distance from the camera.
        public Vector3 WorldToViewportPoint(Vector3 position)
        {
            return INTERNAL_CALL_WorldToViewportPoint(this, ref position);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Vector3 INTERNAL_CALL_WorldToViewportPoint(Camera self, ref Vector3 position);

        // x and y in pixels, z the distance from the camera.
        public Vector3 ScreenToWorldPoint(Vector3 position)
        {
            return INTERNAL_CALL_ScreenToWorldPoint(this, ref position);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Vector3 INTERNAL_CALL_ScreenToWorldPoint(Camera self, ref Vector3 position);

        // The first enabled camera on an active game object tagged "MainCamera"; null when none.
        public static extern Camera main
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static Camera mainCamera
        {
            get { return main; }
        }

        // Exactly 32 floats, one per layer; 0 culls the layer at the far plane.
        public extern float[] layerCullDistances
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
