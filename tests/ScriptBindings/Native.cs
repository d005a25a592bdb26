using System;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace ZentroTests
{
    // The test-only internal calls of ManagedTestNatives.cpp.
    public static class Native
    {
        // Records the engine's reports until EndReports; each as "0xMODE|instanceID|message".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginReports();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] EndReports();

        // Captures standard output until EndConsole.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginConsole();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string EndConsole();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ZentroEngine.Object MakeTextAsset(byte[] bytes);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyNative(ZentroEngine.Object target);

        // 1 done, 0 running, -1 no native operation.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int OperationState(ZentroEngine.AsyncOperation operation);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int OperationReferenceCount(ZentroEngine.AsyncOperation operation);

        // The bounds of the downloads started afterwards; false when they are refused. Reset gives
        // back the defaults.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SetDownloadLimits(long maxBodyBytes, double stallTimeoutSeconds);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ResetDownloadLimits();

        // -1 when the handle holds no download.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int DownloadReferenceCount(ZentroEngine.WWW download);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGrantedAuthorizationModes(int modes);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ResetAuthorization();

        // The user-authorization manager's dialog component, null when none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ZentroEngine.Component AuthorizationDialog();

        // -1 for a missing object.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int HideFlags(ZentroEngine.Object target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool QuitRequested();

        // Makes the owner wait for the download as a coroutine would; RunFrame runs one frame's
        // delayed calls; the counters tell how often the wait resumed and released its owner.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WaitForDownload(ZentroEngine.WWW download, ZentroEngine.Object owner);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RunFrame();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int WaitResumes();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int WaitReleases();

        // Reports the message as a log line from a new native thread.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReportFromNativeThread(string message);

        // How the engine reads a processed stack trace's first location: "file:line".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ExceptionLocation(string processedTrace, string dataFolder);

        // The loopback HTTP server (download_test_server.py), started on first use.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ServerUrl();
    }

    // Members of the engine interface that scripts don't see.
    public static class Hidden
    {
        const BindingFlags kAll = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance;

        public static object Call(Type type, object target, string name, params object[] arguments)
        {
            Type[] types = new Type[arguments.Length];
            for (int i = 0; i < arguments.Length; i++)
                types[i] = arguments[i] == null ? typeof(object) : arguments[i].GetType();
            return CallWithTypes(type, target, name, types, arguments);
        }

        public static object CallWithTypes(Type type, object target, string name, Type[] types, params object[] arguments)
        {
            MethodInfo method = type.GetMethod(name, kAll, null, types, null);
            if (method == null)
                throw new MissingMethodException(type.FullName, name);
            try
            {
                return method.Invoke(target, arguments);
            }
            catch (TargetInvocationException invocation)
            {
                throw invocation.InnerException;
            }
        }

        public static Type EngineType(string name)
        {
            return typeof(ZentroEngine.Object).Assembly.GetType("ZentroEngine." + name, true);
        }
    }
}
