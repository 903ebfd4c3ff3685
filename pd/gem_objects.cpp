// The drawing objects as GEM objects: a gem_state on the left inlet draws the object on
// top of the chain's transforms, with GEM's lights when GEM lights the scene and with
// kohost's viewer light when it does not, and goes on out of the object's own rightmost
// outlet; the layer's matrix and dump outlets keep their places.
#include <GL/gl.h>

#include <unordered_set>

#include "drawing/drawing.h"
#include "pd/gem.h"

namespace kopd::gem {

namespace {

void draw(kodrawing::DrawingRecord* o) {
  const kosdk::GlFunctions* f = context_at_render();
  if (!f) return;
  kodrawing::Mat4 view;
  f->glGetFloatv(GL_MODELVIEW_MATRIX, view.m);
  const bool gem_lights = f->glIsEnabled(GL_LIGHTING);
  f->glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT);
  if (gem_lights) {
    // GEM's lights, on the object's colour.
    f->glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    f->glEnable(GL_COLOR_MATERIAL);
    f->glEnable(GL_NORMALIZE);
  } else {
    kodrawing::light_from_viewer(*f);
  }
  kodrawing::draw_placed(*f, o, view);
  f->glPopAttrib();
}

void on_gem_state(t_object* ob, t_symbol* s, int argc, t_atom* argv) {
  kosdk::Object* x = record_of(ob);
  t_outlet* gemlist = x->o_host ? x->o_host->gemlist : nullptr;
  if (is_render(argc, argv)) {
    kodrawing::DrawingRecord* o = kodrawing::attached_for(x);
    if (o && kodrawing::is_enabled(o)) draw(o);
  }
  if (gemlist) outlet_anything(gemlist, s, argc, argv);
}

std::unordered_set<const kosdk::Class*>& ready() {
  static std::unordered_set<const kosdk::Class*> r;
  return r;
}

}  // namespace

bool may_create(kosdk::Class* c) {
  if (!kodrawing::is_drawing_class(c)) return true;
  if (!loaded()) {
    pd_error(nullptr,
             "%s: drawing objects draw in GEM's chain: load GEM first (pd -lib Gem -lib ko, or "
             "[declare -lib Gem -lib ko])",
             c->name.c_str());
    return false;
  }
  if (ready().insert(c).second)
    class_addmethod(pd_class_of(c), reinterpret_cast<t_method>(on_gem_state), gensym("gem_state"), A_GIMME, 0);
  return true;
}

void add_outlets(kosdk::Object* x) {
  if (kodrawing::is_drawing_class(x->o_class) && x->o_host) x->o_host->gemlist = outlet_new(object_of(x), nullptr);
}

}  // namespace kopd::gem
