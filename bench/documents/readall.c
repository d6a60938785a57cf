/* The reference for the document benchmark: read every file named on the command line whole,
 * nothing else. Prints the number of files and bytes read. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    static char buffer[1 << 16];
    unsigned long count = 0, bytes = 0;
    for (int i = 1; i < argc; ++i) {
        const int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            perror(argv[i]);
            continue;
        }
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            bytes += (unsigned long)n;
        close(fd);
        ++count;
    }
    printf("%lu files, %lu bytes\n", count, bytes);
    return 0;
}
