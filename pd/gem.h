// The drawing layer inside GEM's chain (pd/gem_*.cpp, pd/ko_matrix.cpp). Nothing here
// links GEM or OpenGL: GEM is found by its classes and GL by glXGetProcAddressARB while
// GEM's context is current, so the library loads without GEM and with GEM loaded after it.
#pragma once

#include "drawing/drawing.h"
#include "pd/gem_image.h"
#include "pd/pd_host.h"

namespace kopd::gem {

// From ko_setup: the drawing layer draws with GEM's context; the library hears GEM's
// contexts end, and [ko.matrix] exists.
void setup() KOPD_HIDDEN;
// The class [ko.matrix] (pd/ko_matrix.cpp).
void setup_matrix_class() KOPD_HIDDEN;

// GEM's classes are there (loaded before or after this library).
bool loaded() KOPD_HIDDEN;

// At a gem_state that draws: the functions of GEM's context, current now; a context the
// layer did not know yet is made known first (every attached object hears "dest_changed").
// Null, with one error line, when no context is current or GL cannot be had.
const kosdk::GlFunctions* context_at_render() KOPD_HIDDEN;

// A gem_state message carries two pointers: GEM's cache and its state.
inline bool is_render(int argc, const t_atom* argv) {
  return argc == 2 && argv[0].a_type == A_POINTER && argv[1].a_type == A_POINTER;
}
inline void* state_of(const t_atom* argv) { return argv[1].a_w.w_gpointer; }

// The hooks of the library's classes for the classes of drawing objects (pd/classes.cpp).
// Creating one: without GEM, the one error line and false. Its outlets made: one more,
// rightmost, for the gemlist.
bool may_create(kosdk::Class* c) KOPD_HIDDEN;
void add_outlets(kosdk::Object* x) KOPD_HIDDEN;

}  // namespace kopd::gem
