/* The reference for the rename benchmark: lists a folder, renames every entry whose name starts
 * with FROM to TO + the rest of the name with RENAME_NOREPLACE, and appends one line per rename
 * to LOG with one write(2) each (what a crash-safe log needs at least).
 * Usage: rename_loop DIR FROM TO LOG */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s DIR FROM TO LOG\n", argv[0]);
        return 2;
    }
    const char *from = argv[2], *to = argv[3];
    const size_t fromLen = strlen(from);
    DIR *dir = opendir(argv[1]);
    int log = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (!dir || log < 0) {
        perror(argv[1]);
        return 1;
    }
    const int dfd = dirfd(dir);
    /* List first, then rename, so the loop never meets its own new names. */
    size_t count = 0, capacity = 1024;
    char **names = malloc(capacity * sizeof *names);
    struct dirent *e;
    while ((e = readdir(dir))) {
        if (strncmp(e->d_name, from, fromLen) != 0)
            continue;
        if (count == capacity)
            names = realloc(names, (capacity *= 2) * sizeof *names);
        names[count++] = strdup(e->d_name);
    }
    int failed = 0;
    char target[4096], line[8192];
    for (size_t i = 0; i < count; ++i) {
        snprintf(target, sizeof target, "%s%s", to, names[i] + fromLen);
        if (renameat2(dfd, names[i], dfd, target, RENAME_NOREPLACE) != 0) {
            ++failed;
            continue;
        }
        const int n =
            snprintf(line, sizeof line, "%s/%s,%s/%s\r\n", argv[1], names[i], argv[1], target);
        if (write(log, line, (size_t)n) != n)
            ++failed;
        free(names[i]);
    }
    fdatasync(log);
    close(log);
    closedir(dir);
    free(names);
    return failed ? 1 : 0;
}
