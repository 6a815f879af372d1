// korvo-render: the renderer, which needs no window; its null backend's view reads nothing.
#include <malloc.h>

#include "cli/render.h"

int main(int argc, char** argv) {
    // A plot's workers take and free their working memory (up to a megabyte each) once per
    // plot. The allocator would map and unmap each such block by itself, and every unmap in a
    // process of many threads stops all its processors (about a millisecond of a 20 ms render
    // on 15 threads): keep the blocks in the heap instead.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    return renderMain(argc, argv);
}
