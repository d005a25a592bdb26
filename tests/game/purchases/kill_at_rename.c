/* Loaded into the player (LD_PRELOAD) by the purchase kill test: it counts the process's renames
 * and links (the runtime moves a file to a new name by a link and an unlink), the step that puts
 * every saved file and the store's queue in place, and kills the process with
 * SIGKILL just before the one ZENTRO_KILL_AT_RENAME names (counted from 1), or just after it when
 * ZENTRO_KILL_AFTER is set. ZENTRO_RENAME_LOG names a file that gets one line per rename: its
 * number and the target's path. With ZENTRO_RENAME_ROOT set only renames into that folder count:
 * the GL driver's shader cache and other libraries put files in place too, as many as the
 * machine's caches lack, which no two runs need agree on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long renames;

/* Whether the target lies in ZENTRO_RENAME_ROOT (any target when it is unset). */
static int Counted(const char* to)
{
    const char* root = getenv("ZENTRO_RENAME_ROOT");
    if (root == NULL)
        return 1;
    const size_t length = strlen(root);
    return to != NULL && strncmp(to, root, length) == 0 && to[length] == '/';
}

/* The real function named by name, called on the two paths between the counting and the kills. */
static int Put(const char* name, const char* from, const char* to)
{
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, name);
    if (!Counted(to))
        return real(from, to);
    const long number = ++renames;
    const char* log = getenv("ZENTRO_RENAME_LOG");
    if (log != NULL)
    {
        FILE* out = fopen(log, "a");
        if (out != NULL)
        {
            fprintf(out, "%ld %s\n", number, to);
            fclose(out);
        }
    }
    const char* at = getenv("ZENTRO_KILL_AT_RENAME");
    const int killHere = at != NULL && atol(at) == number;
    if (killHere && getenv("ZENTRO_KILL_AFTER") == NULL)
        kill(getpid(), SIGKILL);
    const int result = real(from, to);
    if (killHere)
        kill(getpid(), SIGKILL);
    return result;
}

int rename(const char* from, const char* to) { return Put("rename", from, to); }
int link(const char* from, const char* to) { return Put("link", from, to); }
