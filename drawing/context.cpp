// The life of the host's OpenGL context as the layer sees it: registered, made, closing or
// lost, and where the objects' OpenGL calls go meanwhile (kosdk::object_gl): the context's
// functions, a host's filter in front of them, or nowhere.
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "drawing/layer.h"

namespace kodrawing {

namespace {

// A call that does nothing and gives 0 (glGenLists: no list), for every function of the
// table.
template <class F>
struct Nothing;
template <class R, class... A>
struct Nothing<R(KO_GLAPI*)(A...)> {
  static R KO_GLAPI call(A...) { return R(); }
};

constexpr kosdk::GlFunctions no_context() {
  kosdk::GlFunctions f{};
#define KO_GL_NOTHING(ret, name, params) f.name = &Nothing<decltype(f.name)>::call;
  KO_GL_FUNCTIONS(KO_GL_NOTHING)
#undef KO_GL_NOTHING
  return f;
}

constexpr kosdk::GlFunctions kNoContext = no_context();

struct State {
  GlContext* host = nullptr;
  const kosdk::GlFunctions* made = &kNoContext;  // the context's functions while it is made
  const kosdk::GlFunctions* filter = nullptr;
};

State& state() {
  static State s;
  return s;
}

void route_object_calls() { kosdk::object_gl = state().filter ? state().filter : state().made; }

// Every object attached now hears the private method `name`; one that goes away meanwhile
// is passed over.
void tell_attached(kosdk::Symbol* name) {
  const std::vector<DrawingRecord*> order = attached();
  for (DrawingRecord* o : order)
    if (still_attached(o)) call_private(o, name);
}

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

}  // namespace

void set_gl_context(GlContext* c) { state().host = c; }
GlContext* gl_context() { return state().host; }

const kosdk::GlFunctions& context_functions() { return *state().made; }

void set_object_calls_filter(const kosdk::GlFunctions* filter) {
  state().filter = filter;
  route_object_calls();
}

void context_made() {
  GlContext* c = state().host;
  if (!c) return;
  keep_freed_memory();
  state().made = &c->gl();
  route_object_calls();
  // Objects attached before the context existed learn of their new destination.
  tell_attached(private_method_names().dest_changed);
}

void context_closing() {
  tell_attached(private_method_names().dest_closing);
  state().made = &kNoContext;
  route_object_calls();
}

void context_lost() {
  state().made = &kNoContext;
  route_object_calls();
  tell_attached(private_method_names().dest_closing);
}

}  // namespace kodrawing

// Constant: the objects' calls go nowhere before any static of the host has run.
constinit const kosdk::GlFunctions* kosdk::object_gl = &kodrawing::kNoContext;
