// kohost's OpenGL context: the drawing layer's context (drawing/drawing.h) that can also
// draw into an image of a given size and read it back. Natively it is an offscreen EGL
// context (egl_context.cpp), on the web the page's WebGL2 (web/webgl_context.cpp); made on
// first use and registered with the drawing layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/drawing.h"

namespace kohost {

class RenderContext : public kodrawing::GlContext {
 public:
  // A target of w x h (colour and depth) bound for drawing, the context made current first.
  virtual bool bind_target(int w, int h, std::string* why) = 0;
  // The size of the target last bound; 0 before any.
  virtual int target_width() const = 0;
  virtual int target_height() const = 0;
  // The bound target's pixels, RGB, rows from the bottom up.
  virtual bool read_rgb(int w, int h, std::vector<std::uint8_t>& out) = 0;
  // Every attached drawing object hears "dest_closing" and the context ends; the next use
  // makes a new one, and they hear "dest_changed".
  virtual void close() = 0;

 protected:
  ~RenderContext() = default;
};

// The build's context, registered with the drawing layer.
RenderContext& render_context();
// A new context of the build's kind, not yet made (egl_context.cpp, web/webgl_context.cpp).
RenderContext* new_render_context();

}  // namespace kohost
