// The web build's OpenGL context: the page's canvas, through the WebGL2 fixed-function
// layer (web/webgl), registered with the drawing layer as kohost's EGL context is
// natively. Made on first use; under node there is none.
#include "host/render_context.h"
#include "web/webgl/fixed_function.h"

namespace kohost {

namespace {

class WebGlContext final : public RenderContext {
 public:
  bool make_current(std::string* why) override;
  bool exists() const override { return ok_; }
  const kosdk::GlFunctions& gl() const override { return f_; }
  bool bind_target(int w, int h, std::string* why) override {
    return make_current(why) && kowebgl::bind_target(w, h, why);
  }
  int target_width() const override { return kowebgl::target_width(); }
  int target_height() const override { return kowebgl::target_height(); }
  bool read_rgb(int w, int h, std::vector<std::uint8_t>& out) override { return kowebgl::read_rgb(w, h, out); }
  void close() override;

 private:
  bool tried_ = false;
  bool ok_ = false;
  std::string why_;
  kosdk::GlFunctions f_{};
};

bool WebGlContext::make_current(std::string* why) {
  if (!tried_) {
    tried_ = true;
    ok_ = kowebgl::open(&why_);
    if (ok_) {
#define KO_WEB_GL(ret, name, params) f_.name = &kowebgl::name;
      KO_GL_FUNCTIONS(KO_WEB_GL)
#undef KO_WEB_GL
      kodrawing::context_made();
    }
  }
  if (!ok_ && why) *why = why_;
  return ok_;
}

void WebGlContext::close() {
  if (!ok_) return;
  kodrawing::context_closing();
  kowebgl::close();
  ok_ = tried_ = false;
  why_.clear();
}

}  // namespace

RenderContext* new_render_context() { return new WebGlContext; }

}  // namespace kohost
