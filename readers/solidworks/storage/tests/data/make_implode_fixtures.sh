#!/usr/bin/env bash
# Makes the implode fixtures with libstorm's PKWARE DCL compressor, in both literal modes
# (binary and ASCII) and with the three dictionary sizes. Needs libstorm-dev and a C
# compiler, installed by hand; the build never runs this.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The source: text with repeats near and far, every byte value, noise, long runs.
/usr/bin/python3 - "$here/implode_source.bin" <<'PY'
import sys
words = b"display list body face edge loop tessellation material texture light view layer".split()
text = bytearray()
i = 0
while len(text) < 9000:
    text += words[(i * 7 + i // 5) % len(words)] + (b"\r\n" if i % 9 == 8 else b" ")
    i += 1
state = 12345
noise = bytearray()
for k in range(1500):
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF
    noise.append(state >> 16 & 0xFF)
text += bytes(range(256)) * 4 + noise + bytes((k * 37) & 0xFF for k in range(2000)) + b"A" * 600
open(sys.argv[1], "wb").write(bytes(text))
PY

cat > "$work/implode.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
/* libstorm exports the DCL compressor under its original name. */
unsigned int implode(unsigned int (*read_buf)(char*, unsigned int*, void*),
                     void (*write_buf)(char*, unsigned int*, void*),
                     char* work_buf, void* param, unsigned int* type, unsigned int* dsize);
struct io { FILE* in; FILE* out; };
static unsigned int rd(char* buf, unsigned int* size, void* p) { return (unsigned int)fread(buf, 1, *size, ((struct io*)p)->in); }
static void wr(char* buf, unsigned int* size, void* p) { fwrite(buf, 1, *size, ((struct io*)p)->out); }
int main(int argc, char** argv) {
    /* implode <binary|ascii> <1024|2048|4096> in out */
    unsigned int type = strcmp(argv[1], "ascii") == 0 ? 1 : 0, dsize = (unsigned)atoi(argv[2]);
    struct io io = { fopen(argv[3], "rb"), fopen(argv[4], "wb") };
    char* work = calloc(1, 1 << 16);
    unsigned int rc = implode(rd, wr, work, &io, &type, &dsize);
    fclose(io.in); fclose(io.out); free(work);
    return (int)rc;
}
C
cc -O2 -o "$work/implode" "$work/implode.c" -lstorm
for mode in binary ascii; do
  for dict in 1024 2048 4096; do
    "$work/implode" "$mode" "$dict" "$here/implode_source.bin" "$here/implode_${mode}_${dict}.bin"
  done
done
