// Linked into every program that hosts the managed runtime, and into the programs that decode
// damaged audio. Under AddressSanitizer: the runtime keeps its allocations until the process ends,
// which the leak checker would count against the program. libvorbis (under libsndfile) keeps the
// stream information it set up for an Ogg header that turns out truncated: the failed open returns
// no handle, so nothing the engine holds could free it (5.8 KB per such clip). The system's D-Bus
// library, which SDL loads when the window starts, keeps a block of about 1 KB it allocated for
// itself for the life of the process. Leaks in the engine's own code are still reported.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\n"
           "leak:libvorbis.so\n"
           "leak:libdbus-1.so\n";
}

// These programs load the graphics driver and the runtime's libraries, which keep thread-local
// blocks of dynamically loaded modules. The sanitizer runtime of the toolchain here (clang 14)
// misreads such blocks' bounds in this C library's thread vectors, and its leak check at exit then
// scans a bogus range and dies ("Tracer caught signal 11", exit code 1), depending on nothing but
// the heap's layout (a longer path can bring it on). Those blocks are not followed, then: no block
// of ours is reachable only from them (the programs' own thread-locals are in the static block,
// which is still scanned).
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

// Under ThreadSanitizer: the runtime and the graphics driver are not instrumented, and their own
// threads (the runtime's finalizer and collector, the software rasteriser's workers) share memory
// through means the checker does not see, so it reports races inside them. Races in the engine's
// code, and every lock-order inversion, are still reported.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libmonosgen-2.0.so\n"
           "race:swrast_dri.so\n";
}
#endif
