// Drawing one attached object in a scene: placed by its own attributes on top of the view
// it is drawn under, in its colour and drawing state, and the viewer's light that a host
// without lights of its own gives the scene.
#pragma once

#include "drawing/gl_context.h"
#include "drawing/layer.h"

namespace kodrawing {

// Column-major 4 x 4, as OpenGL loads it.
struct Mat4 {
  float m[16];
};
Mat4 identity();
Mat4 mul(const Mat4& a, const Mat4& b);

// Towards the viewer's light, in eye coordinates (unit length): from the left, above and
// behind the viewer, low enough that small turns of a surface change its shading.
inline constexpr float kViewerLight[3] = {-0.7990019f, 0.4494386f, 0.3995009f};

// Light 0 as the viewer's light, whatever the modelview, with colour material and smooth
// shading: surfaces turned towards it are bright and those turned away dark, so an object's
// normals show in its shading. Ambient and diffuse add up to 1: a surface facing it shows
// its full colour.
void light_from_viewer(const GlFunctions& f);

// Draws object o, placed by its position, rotatexyz and scale on top of `view`, in its
// colour, line and point size, lighting, depth, blending and polygon modes, with its
// context current. Its current normal faces the viewer's light, so geometry without
// normals of its own (lines, points) shows its full colour. GL state is restored after.
void draw_placed(const GlFunctions& f, jit::DrawingRecord* o, const Mat4& view);

}  // namespace kodrawing
