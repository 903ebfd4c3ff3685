// The drawing layer as its hosts see it (kohost's library, the Pd library, the web build,
// a test's bare host): the host's OpenGL context, the objects attached to drawing and how
// they are drawn in a scene, and the matrices a host makes by name. The drawing objects see
// the layer through sdk/jitlib.h and sdk/gl.h; the rest of drawing/ is its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/gl_functions.h"
#include "sdk/host_api.h"

namespace kodrawing {

// ---------------------------------------------------------------------------
// The host's OpenGL context

class GlContext {
 public:
  // Makes the context current, creating it where the host makes one on demand. False,
  // with the reason, when there is none to be had.
  virtual bool make_current(std::string* why) = 0;
  // True while a context exists; never creates one.
  virtual bool exists() const = 0;
  // Its functions; valid while it exists.
  virtual const kosdk::GlFunctions& gl() const = 0;

 protected:
  ~GlContext() = default;
};

// The host's context, or null for none: the layer draws with it.
void set_gl_context(GlContext* c);
GlContext* gl_context();

// The host tells the layer that its context has just been made (the objects' OpenGL calls
// go to its functions from now on, and every attached object hears "dest_changed") or is
// about to end (every attached object hears "dest_closing" with it current, then the
// objects' calls go nowhere).
void context_made();
void context_closing();
// The context has already ended without warning (a host that learns of it late): every
// attached object hears "dest_closing" with its calls going nowhere, since what they would
// release went with the context.
void context_lost();

// What the objects' calls reach without a filter: the context's functions while it is
// made, else a table whose every call does nothing (glGenLists gives 0).
const kosdk::GlFunctions& context_functions();
// A table whose object calls (those of sdk/gl.h; its other entries are never called) the
// objects make instead, each passing its call on to context_functions(): kohost's GL
// trace. Null: the objects call context_functions() directly.
void set_object_calls_filter(const kosdk::GlFunctions* filter);

// ---------------------------------------------------------------------------
// Objects attached to drawing

// An object attached to drawing (its drawing record); the layer's own.
struct DrawingRecord;

// The drawing record attached for a wrapper object (the patch object holding a drawing
// object), or null when that object does not draw.
DrawingRecord* attached_for(const kosdk::Object* wrapper);
// Its "enable" attribute is on.
bool is_enabled(const DrawingRecord* o);
// A host class whose main set it up as a drawing object's (wrapper_drawing_setup): its
// objects draw in the scene once attached.
bool is_drawing_class(const kosdk::Class* c);

// ---------------------------------------------------------------------------
// Drawing in a scene

// Column-major 4 x 4, as OpenGL loads it.
struct Mat4 {
  float m[16];
};
Mat4 identity();

// Light 0 as the viewer's light, whatever the modelview, with colour material and smooth
// shading: surfaces turned towards it are bright and those turned away dark, so an object's
// normals show in its shading. For a host whose scene has no lights of its own.
void light_from_viewer(const kosdk::GlFunctions& f);

// Draws object o, placed by its position, rotatexyz and scale on top of `view`, in its
// colour, line and point size, lighting, depth, blending and polygon modes, with the
// context current. Its current normal faces the viewer's light, so geometry without
// normals of its own (lines, points) shows its full colour. GL state is restored after.
void draw_placed(const kosdk::GlFunctions& f, DrawingRecord* o, const Mat4& view);
// Draws every attached object that is enabled and whose wrapper `in_scene` accepts (null:
// every one), in the order attached, each as draw_placed does. One that goes away while
// another draws is passed over.
void draw_all(const kosdk::GlFunctions& f, const Mat4& view, bool (*in_scene)(const kosdk::Object* wrapper, void* ctx),
              void* ctx);
// Only o's own geometry, unplaced, to wherever the objects' calls go now: the context, the
// host's filter (the GL trace) or, with no context, nowhere.
void draw_unplaced(DrawingRecord* o);

// ---------------------------------------------------------------------------
// Matrices a host makes by name (kohost's `matrix` commands, the Pd library's
// [ko.matrix]), and the grey images they load

// A name that already holds a host-made matrix is replaced; a name that holds anything
// else is refused.
bool matrix_create(const std::string& name, const std::string& type, std::int64_t planes,
                   const std::vector<std::int64_t>& dims, std::string* why);
// Every cell (fill) or one cell (set, one index per dimension) takes the values, one per
// plane; a single value goes to every plane. Values are clamped to the cell type.
bool matrix_fill(const std::string& name, const std::vector<double>& values, std::string* why);
bool matrix_set(const std::string& name, const std::vector<std::int64_t>& index, const std::vector<double>& values,
                std::string* why);
// A PNG or PGM image as a 1-plane char matrix of grey values, width x height, row 0 the top.
bool matrix_load(const std::string& name, const std::string& path, std::string* why);
// The cells of a host-made 1-plane char matrix of width x height under the name, packed
// rows from the top, for a host to write a grey image into; a matrix of another shape under
// the name is replaced, one of this shape kept (a picture a frame costs no allocation).
// Null, with the reason, when the name belongs to something else or memory runs out.
std::uint8_t* grey_matrix(const std::string& name, int width, int height, std::string* why);
// Frees the host-made matrix under the name; false when there is none.
bool matrix_release(const std::string& name);

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows from the top
};
bool read_grey_image(const std::string& path, GreyImage& out, std::string* why);

}  // namespace kodrawing
