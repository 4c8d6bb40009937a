/* Implodes a file with libstorm's PKWARE DCL compressor, for the fixture scripts (built by
 * them by hand, never by the build):
 *   libstorm_implode <binary|ascii> <1024|2048|4096> <input> <output> */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* libstorm exports the DCL compressor under its original name. */
unsigned int implode(unsigned int (*read_buf)(char*, unsigned int*, void*),
                     void (*write_buf)(char*, unsigned int*, void*), char* work_buf, void* param,
                     unsigned int* type, unsigned int* dsize);

struct io
{
    FILE* in;
    FILE* out;
};

static unsigned int rd(char* buf, unsigned int* size, void* p)
{
    return (unsigned int)fread(buf, 1, *size, ((struct io*)p)->in);
}

static void wr(char* buf, unsigned int* size, void* p)
{
    fwrite(buf, 1, *size, ((struct io*)p)->out);
}

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    unsigned int type = strcmp(argv[1], "ascii") == 0 ? 1 : 0, dsize = (unsigned)atoi(argv[2]);
    struct io io = {fopen(argv[3], "rb"), fopen(argv[4], "wb")};
    if (!io.in || !io.out)
        return 1;
    char* work = calloc(1, 1 << 16);
    unsigned int rc = implode(rd, wr, work, &io, &type, &dsize);
    fclose(io.in);
    fclose(io.out);
    free(work);
    return (int)rc;
}
