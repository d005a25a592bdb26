using System;
using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // Raised when the platform's preference store refuses a value.
    public sealed class PreferencesException : Exception
    {
        public PreferencesException(string message) : base(message)
        {
        }
    }

    // Small integer preferences kept between runs.
    public sealed class PlayerPrefs
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool TrySetInt(string key, int value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetInt(string key, int defaultValue);

        public static void SetInt(string key, int value)
        {
            if (!TrySetInt(key, value))
                throw new PreferencesException("Could not store preference value");
        }

        public static int GetInt(string key)
        {
            return GetInt(key, 0);
        }
    }
}
