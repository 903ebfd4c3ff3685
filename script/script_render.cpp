// The drawing commands of the script language: matrix, draw, gltrace, camera, render.
#include <algorithm>
#include <cmath>

#include "host/patch.h"
#include "script/script.h"

namespace koscript {

using kohost::Emission;
using kohost::NumberToken;
using kohost::draw_object;
using kohost::gl_trace;
using kohost::image_size_ok;
using kohost::kDefaultImageHeight;
using kohost::kDefaultImageWidth;
using kohost::read_number;
using kohost::render_image;
using kohost::render_png;

namespace {

// A token that is a number (long or float).
bool number(std::string_view text, double& out) {
  kosdk::Atom a;
  // read_number decides the kind; a Long value is widened to double, a Float copied, and any other
  // token leaves out untouched and returns false.
  const NumberToken k = read_number(text, a);
  if (k == NumberToken::Long) {
    out = a.a_w.w_long;
    return true;
  }
  if (k == NumberToken::Float) {
    out = a.a_w.w_float;
    return true;
  }
  return false;
}

// A token that is a decimal integer, in 64 bits.
bool integer(std::string_view text, std::int64_t& out) {
  kosdk::Atom a;
  // Only a token read as Long is accepted; a Float token fails here.
  if (read_number(text, a) != NumberToken::Long) return false;
  out = a.a_w.w_long;
  return true;
}

}  // namespace

// Returns false only for a command name not handled here; every handled command returns true, even
// when it fails with a usage message.
bool Script::run_render_command(std::string_view cmd, const std::vector<Piece>& t, LineNo line_no) {
  if (cmd == "matrix")
    cmd_matrix(t, line_no);
  else if (cmd == "draw")
    cmd_draw(t, line_no);
  else if (cmd == "gltrace")
    cmd_gltrace(t, line_no);
  else if (cmd == "camera")
    cmd_camera(t, line_no);
  else if (cmd == "render")
    cmd_render(t, line_no);
  else
    return false;
  return true;
}

std::string Script::path_of(std::string_view name) const {
  // A relative name is joined to base_dir_, e.g. base "scripts" and "m.txt" give "scripts/m.txt";
  // an empty base, an empty name or a name starting with '/' comes back as it is.
  if (base_dir_.empty() || name.empty() || name[0] == '/') return std::string(name);
  return base_dir_ + "/" + std::string(name);
}

void Script::on_gl(void* ctx, std::string_view line) {
  // ctx is the Script that set_gltrace registered along with this callback, so each traced line
  // goes to that script's out_ with a "gl: " prefix.
  static_cast<Script*>(ctx)->out_ << "gl: " << line << '\n';
}

void Script::set_gltrace(bool on) {
  if (on)
    gl_trace(true, &Script::on_gl, this);
  else
    gl_trace(false, nullptr, nullptr);
}

void Script::note_view(const Emission& e) {
  // Only outlets 0 to 2 with exactly three atoms are kept, and a single non-number atom drops the
  // whole emission.
  if (e.outlet < 0 || e.outlet > 2 || e.argc != 3) return;
  double v[3];
  for (int i = 0; i < 3; ++i) {
    const kosdk::Atom& a = e.argv[i];
    if (a.a_type == kosdk::A_LONG)
      v[i] = a.a_w.w_long;
    else if (a.a_type == kosdk::A_FLOAT)
      v[i] = a.a_w.w_float;
    else
      return;
  }
  const std::string& id = patch_.id_of(e.from);
  // Emissions from an object with no id are not recorded.
  if (id.empty()) return;
  SentView& view = views_[id];
  // Each outlet is stored on its own; sent marks which of the three have arrived, so follow_view
  // copies only those.
  for (int i = 0; i < 3; ++i) view.v[e.outlet][i] = v[i];
  view.sent[e.outlet] = true;
  // While this object is followed, every new view moves the camera at once.
  if (id == follow_) follow_view(view);
}

// Outlet 0 the point looked at, 1 the eye, 2 the up vector.
void Script::follow_view(const SentView& view) {
  // The order matches the outlet numbering, so dst[o] receives outlet o.
  double* const dst[3] = {camera_.lookat, camera_.eye, camera_.up};
  for (int o = 0; o < 3; ++o)
    if (view.sent[o])
      for (int i = 0; i < 3; ++i) dst[o][i] = view.v[o][i];
}

void Script::forget_views(const std::string& id) {
  // Dropping the stored views means a later follow of the same id starts from nothing.
  views_.erase(id);
  // The camera keeps the last view of an object that goes away, and follows nothing.
  if (id == follow_) follow_.clear();
}

void Script::cmd_matrix(const std::vector<Piece>& t, LineNo line_no) {
  const char* usage =
      "usage: matrix NAME TYPE PLANES DIM0 [DIM1 ...] | matrix NAME fill V ... | matrix NAME set I ... = V ... | "
      "matrix NAME load FILE";
  // Every form needs NAME, a verb or type, and at least one more token.
  if (t.size() < 4) return fail(line_no, usage);
  const std::string name(t[1].text);
  const std::string what(t[2].text);
  std::string why;
  bool ok = true;
  if (what == "load") {
    if (t.size() != 4) return fail(line_no, usage);
    // In a sandbox, a name with a slash, an empty name or a name starting with '.' is refused, so
    // "sub/m" and "../m" both fail.
    if (sandbox_ && (t[3].text.find('/') != std::string_view::npos || t[3].text.empty() || t[3].text[0] == '.'))
      return fail(line_no, "only plain file names are read here");
    ok = kodrawing::matrix_load(name, path_of(t[3].text), &why);
  } else if (what == "fill" || what == "set") {
    std::vector<std::int64_t> index;
    std::size_t i = 3;
    if (what == "set") {
      // Indices run up to the "=" token; a non-integer or a missing "=" fails with the usage text.
      for (; i < t.size() && t[i].text != "="; ++i) {
        std::int64_t v;
        if (!integer(t[i].text, v)) return fail(line_no, usage);
        index.push_back(v);
      }
      if (i == t.size()) return fail(line_no, usage);
      // Steps past "=" so that only the values remain.
      ++i;
    }
    std::vector<double> values;
    for (; i < t.size(); ++i) {
      double v;
      if (!number(t[i].text, v)) return fail(line_no, usage);
      values.push_back(v);
    }
    // Both fill and set need at least one value.
    if (values.empty()) return fail(line_no, usage);
    ok = what == "fill" ? kodrawing::matrix_fill(name, values, &why) : kodrawing::matrix_set(name, index, values, &why);
  } else {
    // The create form is NAME TYPE PLANES DIM0, with any further tokens being more dimensions.
    if (t.size() < 5) return fail(line_no, usage);
    std::int64_t planes;
    std::vector<std::int64_t> dims;
    if (!integer(t[3].text, planes)) return fail(line_no, usage);
    for (std::size_t i = 4; i < t.size(); ++i) {
      std::int64_t v;
      if (!integer(t[i].text, v)) return fail(line_no, usage);
      dims.push_back(v);
    }
    ok = kodrawing::matrix_create(name, what, planes, dims, &why);
  }
  // Failures inside the matrix calls go to the console with their reason instead of through fail.
  if (!ok) on_console(this, true, "matrix " + name + ": " + why);
}

void Script::cmd_draw(const std::vector<Piece>& t, LineNo line_no) {
  if (t.size() != 2) return fail(line_no, "usage: draw ID");
  kosdk::Object* x = object(t[1].text, line_no);
  if (!x) return;
  std::string why;
  // The drawing uses the camera as it stands, including any view copied from a followed navigator.
  if (!draw_object(patch_, x, camera_, &why)) on_console(this, true, "draw: " + why);
}

void Script::cmd_gltrace(const std::vector<Piece>& t, LineNo line_no) {
  if (t.size() != 2 || (t[1].text != "on" && t[1].text != "off")) return fail(line_no, "usage: gltrace on|off");
  set_gltrace(t[1].text == "on");
}

void Script::cmd_camera(const std::vector<Piece>& t, LineNo line_no) {
  const char* usage = "usage: camera eye|lookat|up X Y Z | camera follow ID";
  if (t.size() == 3 && t[1].text == "follow") {
    kosdk::Object* x = object(t[2].text, line_no);
    if (!x) return;
    // Only a navigator sends what the camera reads; anything else would place it at random.
    if (const std::string cls = kohost::class_name(kohost::class_of(x)); cls != "ko-viewnav")
      return fail(line_no, "camera follow: \"" + std::string(t[2].text) + "\" is a " + cls + ", not a ko-viewnav");
    follow_ = t[2].text;
    // What it sent before it was followed counts too.
    if (auto it = views_.find(follow_); it != views_.end()) follow_view(it->second);
    return;
  }
  if (t.size() != 5 || (t[1].text != "eye" && t[1].text != "lookat" && t[1].text != "up")) return fail(line_no, usage);
  double v[3];
  for (int i = 0; i < 3; ++i)
    if (!number(t[2 + i].text, v[i]) || !std::isfinite(v[i])) return fail(line_no, usage);
  double* dst = t[1].text == "eye" ? camera_.eye : t[1].text == "lookat" ? camera_.lookat : camera_.up;
  for (int i = 0; i < 3; ++i) dst[i] = v[i];
  // A camera placed by hand no longer follows an object.
  follow_.clear();
}

void Script::cmd_render(const std::vector<Piece>& t, LineNo line_no) {
  const char* usage = "usage: render FILE.png [W H]";
  if (t.size() != 2 && t.size() != 4) return fail(line_no, usage);
  // The two-token form renders at the default size.
  std::int64_t w = kDefaultImageWidth, h = kDefaultImageHeight;
  if (t.size() == 4 && (!integer(t[2].text, w) || !integer(t[3].text, h))) return fail(line_no, usage);
  std::string why;
  // The size is checked before any rendering, in a sandbox too.
  if (!image_size_ok(w, h, &why)) return on_console(this, true, "render: " + why);
  if (sandbox_) {
    std::vector<std::uint8_t> rgb;
    // In a sandbox the image is rendered into memory at no more than 64 by 64 and written to no
    // file, so a request for 640 by 480 renders 64 by 64.
    if (!render_image(patch_, camera_, static_cast<int>(std::min<std::int64_t>(w, 64)),
                      static_cast<int>(std::min<std::int64_t>(h, 64)), rgb, &why))
      on_console(this, true, "render: " + why);
    return;
  }
  if (!render_png(patch_, camera_, static_cast<int>(w), static_cast<int>(h), path_of(t[1].text), &why))
    on_console(this, true, "render: " + why);
}

}  // namespace koscript
