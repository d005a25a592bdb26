/* Counts a player's OpenGL ES calls, preloaded into it by timed_run.py (x86-64 Linux only).

   The engine takes every GL entry point from eglGetProcAddress; this library's eglGetProcAddress
   hands out, for each "gl..." name, a stub that adds one to the call counter and jumps to the
   library's entry with the caller's registers untouched (it uses only r11, which no call passes a
   value in). glDrawElements and glDrawArrays also count as draws, and draws after a clear of the
   depth buffer alone (the interface camera's, which draws last) as overlay draws until a clear of
   the colour buffer. The counters live in the file named by ZENTRO_GL_COUNTS, mapped shared, so
   that the timing script reads them while the player runs: four 64-bit numbers, calls, draws,
   overlay draws and clears. Without the variable nothing is counted. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#define SLOTS 512
#define STUB_BYTES 32

enum { CALLS, DRAWS, OVERLAY_DRAWS, CLEARS, COUNTERS };

__attribute__((visibility("hidden"))) volatile uint64_t* zgc_counts;
__attribute__((visibility("hidden"))) void* zgc_reals[SLOTS];
extern char zgc_stubs[] __attribute__((visibility("hidden")));
static int used;
static int overlay;

/* Stub i: counts the call, then jumps to zgc_reals[i]. */
__asm__(".text\n"
        ".balign 32\n"
        ".hidden zgc_stubs\n"
        "zgc_stubs:\n"
        ".set zgc_slot, 0\n"
        ".rept 512\n"
        "  movq zgc_counts(%rip), %r11\n"
        "  lock incq (%r11)\n"
        "  jmp *zgc_reals+8*zgc_slot(%rip)\n"
        "  .balign 32\n"
        "  .set zgc_slot, zgc_slot+1\n"
        ".endr\n");

__attribute__((constructor)) static void open_counts(void)
{
    const char* path = getenv("ZENTRO_GL_COUNTS");
    if (path == NULL || *path == 0)
        return;
    int file = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (file < 0)
        return;
    if (ftruncate(file, COUNTERS * sizeof(uint64_t)) == 0)
    {
        void* mapped = mmap(NULL, COUNTERS * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        if (mapped != MAP_FAILED)
            zgc_counts = mapped;
    }
    close(file);
}

static void add(int counter)
{
    __atomic_add_fetch(&zgc_counts[counter], 1, __ATOMIC_RELAXED);
}

typedef void (*DrawElements)(unsigned, int, unsigned, const void*);
typedef void (*DrawArrays)(unsigned, int, int);
typedef void (*Clear)(unsigned);
static DrawElements real_draw_elements;
static DrawArrays real_draw_arrays;
static Clear real_clear;

static void count_draw(void)
{
    add(CALLS);
    add(DRAWS);
    if (overlay)
        add(OVERLAY_DRAWS);
}

static void draw_elements(unsigned mode, int count, unsigned type, const void* indices)
{
    count_draw();
    real_draw_elements(mode, count, type, indices);
}

static void draw_arrays(unsigned mode, int first, int count)
{
    count_draw();
    real_draw_arrays(mode, first, count);
}

static void clear(unsigned mask)
{
    add(CALLS);
    add(CLEARS);
    /* GL_COLOR_BUFFER_BIT 0x4000, GL_DEPTH_BUFFER_BIT 0x100 */
    if (mask & 0x4000)
        overlay = 0;
    else if (mask & 0x100)
        overlay = 1;
    real_clear(mask);
}

void* eglGetProcAddress(const char* name)
{
    static void* (*real)(const char*);
    if (real == NULL)
        real = (void* (*)(const char*))dlsym(RTLD_NEXT, "eglGetProcAddress");
    void* entry = real(name);
    if (entry == NULL || zgc_counts == NULL || strncmp(name, "gl", 2) != 0)
        return entry;
    if (strcmp(name, "glDrawElements") == 0)
    {
        real_draw_elements = (DrawElements)entry;
        return (void*)draw_elements;
    }
    if (strcmp(name, "glDrawArrays") == 0)
    {
        real_draw_arrays = (DrawArrays)entry;
        return (void*)draw_arrays;
    }
    if (strcmp(name, "glClear") == 0)
    {
        real_clear = (Clear)entry;
        return (void*)clear;
    }
    for (int i = 0; i < used; ++i)
        if (zgc_reals[i] == entry)
            return zgc_stubs + i * STUB_BYTES;
    if (used == SLOTS)
        return entry;
    zgc_reals[used] = entry;
    return zgc_stubs + used++ * STUB_BYTES;
}
