// The floor for `vexmoor-cli numbered --amount N` of empty files: open(O_CREAT|O_EXCL) and
// close per file.
// Usage: numbered_loop FOLDER COUNT
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        fputs("usage: numbered_loop FOLDER COUNT\n", stderr);
        return 2;
    }
    const long count = atol(argv[2]);
    char path[4096];
    for (long i = 0; i < count; ++i) {
        snprintf(path, sizeof path, "%s/n%06ld", argv[1], i);
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return 1;
        close(fd);
    }
    return 0;
}
