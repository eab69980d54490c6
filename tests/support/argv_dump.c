/* Prints each of its arguments followed by a NUL byte, so that a test sees them exactly. */
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        fwrite(argv[i], 1, strlen(argv[i]) + 1, stdout);
    return argc > 1 && strcmp(argv[1], "--exit-3") == 0 ? 3 : 0;
}
