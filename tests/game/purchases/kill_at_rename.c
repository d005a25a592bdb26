/* Loaded into the player (LD_PRELOAD) by the purchase kill test: it counts the process's renames
 * and links (the runtime moves a file to a new name by a link and an unlink), the step that puts
 * every saved file and the store's queue in place, and kills the process with
 * SIGKILL just before the one ZENTRO_KILL_AT_RENAME names (counted from 1), or just after it when
 * ZENTRO_KILL_AFTER is set. ZENTRO_RENAME_LOG names a file that gets one line per rename: its
 * number and the target's path. With ZENTRO_RENAME_ROOT set only renames into that folder count:
 * the GL driver's shader cache and other libraries put files in place too, as many as the
 * machine's caches lack, which no two runs need agree on.
 *
 * ZENTRO_FILL_FILE and ZENTRO_FILL_AT_RENAME fill the disk instead: just after the rename that
 * ZENTRO_FILL_AT_RENAME names, the library writes ZENTRO_FILL_FILE (on a small file system of its
 * own) until the file system is full, so that the saves after it fail as on a full disk; the space
 * comes back (the file is removed) when the first failed save removes its temporary file
 * ("<name>.saving" in ZENTRO_RENAME_ROOT; not the one the filling link put in place), so the saves
 * after that one land. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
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

static int filled;
/* The file the filling rename or link put in place: a link's unlink of it follows, and is no failed save. */
static char fillingFrom[4096];

/* Writes the fill file until the file system has no byte left. */
static void Fill(void)
{
    const char* path = getenv("ZENTRO_FILL_FILE");
    if (path == NULL)
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static char zeros[65536];
    for (size_t size = sizeof zeros; size > 0; size /= 2)
        while (write(fd, zeros, size) == (ssize_t)size)
            continue;
    close(fd);
    filled = 1;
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
    const char* fill = getenv("ZENTRO_FILL_AT_RENAME");
    if (fill != NULL && atol(fill) == number)
    {
        snprintf(fillingFrom, sizeof fillingFrom, "%s", from);
        Fill();
    }
    return result;
}

int unlink(const char* path)
{
    int (*real)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    const size_t length = strlen(path);
    if (filled && Counted(path) && length > 7 && strcmp(path + length - 7, ".saving") == 0 && strcmp(path, fillingFrom) != 0)
    {
        filled = 0;
        real(getenv("ZENTRO_FILL_FILE"));
    }
    return real(path);
}

int rename(const char* from, const char* to) { return Put("rename", from, to); }
int link(const char* from, const char* to) { return Put("link", from, to); }
