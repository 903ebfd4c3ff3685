#include "drawing/object_gl.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdlib>
#include <cstring>

#include "drawing/gl_context.h"
#include "drawing/layer.h"

namespace jit {
GlCalls gl_calls;
}

namespace kodrawing {

namespace {

void none_begin(unsigned int) {}
void none_void() {}
void none_3f(float, float, float) {}
void none_2f(float, float) {}
unsigned int none_genlists(int) { return 0; }
void none_newlist(unsigned int, unsigned int) {}
void none_calllist(unsigned int) {}
void none_deletelists(unsigned int, int) {}

const jit::GlCalls kNone{none_begin,    none_void,    none_3f,   none_3f,       none_2f,
                         none_genlists, none_newlist, none_void, none_calllist, none_deletelists};

struct Tables {
  jit::GlCalls context = kNone;
  const jit::GlCalls* filter = nullptr;
  GlContext* host = nullptr;
};

Tables& tables() {
  static Tables t;
  return t;
}

void install() { jit::gl_calls = tables().filter ? *tables().filter : tables().context; }

// A software renderer (Mesa's llvmpipe) bins every frame's triangles into memory it
// allocates for the frame and frees after it. glibc hands large blocks out by mmap, and
// freed memory at the top of its heap back to the kernel, below thresholds that grow only
// once large blocks have come and gone; until then every frame faults its memory in
// afresh, several times the cost of drawing it (a 256 x 256 relief: 140 ms a frame in a
// fresh Pd against 20 ms). The thresholds start where glibc's own would end: blocks up to
// 32 MiB from the heap, freed memory up to 64 MiB kept; unless the user chose their own.
void keep_freed_memory() {
#ifdef __GLIBC__
  static bool done = false;
  if (done) return;
  done = true;
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if ((tunables && std::strstr(tunables, "malloc")) || std::getenv("MALLOC_TRIM_THRESHOLD_") ||
      std::getenv("MALLOC_MMAP_THRESHOLD_"))
    return;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

// The table is filled before any object can call through it.
struct Init {
  Init() { install(); }
} init;

}  // namespace

const jit::GlCalls& context_calls() { return tables().context; }

void set_calls_filter(const jit::GlCalls* filter) {
  tables().filter = filter;
  install();
}

void set_gl_context(GlContext* c) { tables().host = c; }
GlContext* gl_context() { return tables().host; }

void context_made(const GlFunctions& f) {
  keep_freed_memory();
  tables().context = {f.glBegin,     f.glEnd,     f.glVertex3f,  f.glNormal3f, f.glTexCoord2f,
                      f.glGenLists,  f.glNewList, f.glEndList,   f.glCallList, f.glDeleteLists};
  install();
  // Objects attached before the context existed learn of their new destination.
  for (jit::DrawingRecord* o : std::vector<jit::DrawingRecord*>(jit::attached()))
    if (jit::still_attached(o)) jit::call_simple(o->owner, jit::drawing_methods().dest_changed);
}

void context_closing() {
  for (jit::DrawingRecord* o : std::vector<jit::DrawingRecord*>(jit::attached()))
    if (jit::still_attached(o)) jit::call_simple(o->owner, jit::drawing_methods().dest_closing);
  tables().context = kNone;
  install();
}

void context_lost() {
  tables().context = kNone;
  install();
  for (jit::DrawingRecord* o : std::vector<jit::DrawingRecord*>(jit::attached()))
    if (jit::still_attached(o)) jit::call_simple(o->owner, jit::drawing_methods().dest_closing);
}

}  // namespace kodrawing
