// calloc that clears only memory the heap has used before. The module's allocator grows
// its heap by moving the break up and never gives memory back, and memory past the break
// has never been written: the engine hands it out zeroed. So a large block (a relief's
// buffers for 512 x 512 vertices, mostly never drawn) costs neither the time to clear it
// nor, until it is written, the memory, as calloc's fresh pages do natively.
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

void* calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return NULL;
  }
  const size_t n = count * size;
  const uintptr_t untouched = (uintptr_t)sbrk(0);
  char* p = malloc(n);
  if (p && (uintptr_t)p < untouched) {
    const uintptr_t used = untouched - (uintptr_t)p;
    memset(p, 0, n < used ? n : used);
  }
  return p;
}
