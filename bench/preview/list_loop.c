/* The reference for the preview benchmark's tsv output: read a folder (readdir, no statx), order
 * the names by their upper-cased bytes, make the new name "IMG_" + a six-digit number from 0 and write
 * one "NAME<TAB>NEW<TAB>FOLDER" line per entry through one buffer. Nothing else.
 * Usage: list_loop FOLDER */
#define _GNU_SOURCE
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *pool;

static int byUpperName(const void *a, const void *b)
{
    const unsigned char *x = (const unsigned char *)pool + *(const size_t *)a;
    const unsigned char *y = (const unsigned char *)pool + *(const size_t *)b;
    for (;; ++x, ++y) {
        const int cx = *x >= 'a' && *x <= 'z' ? *x - 32 : *x;
        const int cy = *y >= 'a' && *y <= 'z' ? *y - 32 : *y;
        if (cx != cy || !cx)
            return cx - cy;
    }
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: list_loop FOLDER\n");
        return 2;
    }
    DIR *dir = opendir(argv[1]);
    if (!dir) {
        perror(argv[1]);
        return 1;
    }
    size_t used = 0, room = 1 << 16, count = 0, slots = 1024;
    char *names = malloc(room);
    size_t *offsets = malloc(slots * sizeof *offsets);
    struct dirent *d;
    while ((d = readdir(dir))) {
        if (!strcmp(d->d_name, ".") || !strcmp(d->d_name, ".."))
            continue;
        const size_t len = strlen(d->d_name) + 1;
        if (used + len > room)
            names = realloc(names, room *= 2);
        if (count == slots)
            offsets = realloc(offsets, (slots *= 2) * sizeof *offsets);
        memcpy(names + used, d->d_name, len);
        offsets[count++] = used;
        used += len;
    }
    closedir(dir);
    pool = names;
    qsort(offsets, count, sizeof *offsets, byUpperName);
    static char out[1 << 20];
    size_t fill = 0;
    for (size_t i = 0; i < count; ++i) {
        if (fill + 8192 > sizeof out) {
            fwrite(out, 1, fill, stdout);
            fill = 0;
        }
        fill += (size_t)snprintf(out + fill, sizeof out - fill, "%s\tIMG_%06zu\t%s\n",
                                 names + offsets[i], i, argv[1]);
    }
    fwrite(out, 1, fill, stdout);
    free(names);
    free(offsets);
    return 0;
}
