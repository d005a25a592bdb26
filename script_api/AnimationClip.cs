using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // A piece of keyframed animation stored as an asset.
    public class AnimationClip : Object
    {
        // The end of the clip's time range in seconds.
        public extern float length
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Adds a copy of the event; it fires from the next update of the states that play the clip.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddEvent(AnimationEvent evt);
    }
}
