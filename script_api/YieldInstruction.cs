using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // The base of the values a coroutine yields to choose when it goes on.
    [StructLayout(LayoutKind.Sequential)]
    public class YieldInstruction
    {
    }

    // Goes on after the delay in seconds (its first field, read by the engine in place).
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }

    // Goes on after the next physics step.
    public sealed class WaitForFixedUpdate : YieldInstruction
    {
    }

    // Goes on at the end of the frame, after rendering.
    public sealed class WaitForEndOfFrame : YieldInstruction
    {
    }
}
