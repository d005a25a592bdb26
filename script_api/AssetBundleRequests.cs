using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // The handle of a background creation of an asset bundle.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AssetBundleCreateRequest : AsyncOperation
    {
        // The bundle the request made (an engine object; no managed asset-bundle class yet).
        public extern Object assetBundle
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }

    // The handle of a background load from an asset bundle; the engine finds the class by name.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AssetBundleRequest : AsyncOperation
    {
        internal IntPtr m_Request;
        internal IntPtr m_Bundle;
        internal IntPtr m_Path;
    }
}
