// Linked into every program that hosts the managed runtime. Under AddressSanitizer: the runtime
// keeps its allocations until the process ends, which the leak checker would count against the
// program; leaks in the engine's own code are still reported.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\n";
}
#endif
