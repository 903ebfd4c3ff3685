/*
 * The GPU side of the fixed-function emulation: one WebGL2 context, one shader program and one
 * vertex array with its buffer, all held in the file-wide Gpu record. open finds the context,
 * builds the program, looks up every uniform and binds the four vertex attributes to the Vertex
 * layout; draw, finish and read_rgb do nothing until it has succeeded. Each draw re-applies the
 * whole DrawState and every uniform, streams its vertices into the one buffer and draws them as
 * points, lines or triangles. Lighting is computed per vertex in the vertex shader, and the
 * fragment shader only picks the front or back colour. close frees the objects but keeps the
 * context for the next open.
 */
#include "web/webgl/gpu.h"

#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <cmath>

// web/js/library_ko.js: a WebGL2 context on the page's canvas (Module.canvas), or 0;
// and the canvas's size, false when it cannot be that size.
extern "C" int ko_web_gl_context();
extern "C" int ko_web_canvas_size(int w, int h);

namespace kowebgl::gpu {

namespace {

// Attribute locations 0 to 3 match the pointers set in open. Index 0 of each material array is the
// front face and index 1 the back. The u_tracked bits 1, 2, 4 and 8 make ambient, diffuse,
// specular and emission take the vertex colour instead of the material. Bit i of u_lights enables
// light i. u_spot.y holds the cutoff's cosine, or -2 for no spot, which fails the test against
// -1.5.
const char* const kVertexShader = R"(#version 300 es
precision highp float;
precision highp int;
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_side;
uniform mat4 u_modelview;
uniform mat4 u_projection;
uniform mat3 u_normal_matrix;
uniform bool u_lighting;
uniform bool u_normalize;
uniform bool u_local_viewer;
uniform bool u_two_side;
uniform ivec2 u_tracked;
uniform vec4 u_mat_ambient[2];
uniform vec4 u_mat_diffuse[2];
uniform vec4 u_mat_specular[2];
uniform vec4 u_mat_emission[2];
uniform vec2 u_shininess;
uniform vec4 u_scene_ambient;
uniform int u_lights;
uniform vec4 u_light_position[8];
uniform vec4 u_light_ambient[8];
uniform vec4 u_light_diffuse[8];
uniform vec4 u_light_specular[8];
uniform vec3 u_spot_direction[8];
uniform vec2 u_spot[8];
uniform vec3 u_attenuation[8];
uniform float u_point_size;
out vec4 v_front;
out vec4 v_back;
flat out float v_side;

// The fixed pipeline's lighting of one face: emission, the scene's ambient, and each
// light's ambient, diffuse and specular terms, attenuated and cut by its spot.
vec4 lit(vec3 n, vec3 p, int face) {
  int t = u_tracked[face];
  vec4 amb = (t & 1) != 0 ? a_color : u_mat_ambient[face];
  vec4 dif = (t & 2) != 0 ? a_color : u_mat_diffuse[face];
  vec4 spe = (t & 4) != 0 ? a_color : u_mat_specular[face];
  vec4 emi = (t & 8) != 0 ? a_color : u_mat_emission[face];
  float shin = u_shininess[face];
  vec3 c = emi.rgb + u_scene_ambient.rgb * amb.rgb;
  for (int i = 0; i < 8; ++i) {
    if ((u_lights & (1 << i)) == 0) continue;
    vec4 lp = u_light_position[i];
    vec3 l;
    float att = 1.0;
    if (lp.w != 0.0) {
      vec3 d = lp.xyz / lp.w - p;
      float dist = length(d);
      l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
      vec3 k = u_attenuation[i];
      att = 1.0 / (k.x + k.y * dist + k.z * dist * dist);
      if (u_spot[i].y > -1.5) {
        float sd = dot(-l, normalize(u_spot_direction[i]));
        att *= sd < u_spot[i].y ? 0.0 : u_spot[i].x == 0.0 ? 1.0 : pow(max(sd, 0.0), u_spot[i].x);
      }
    } else {
      l = normalize(lp.xyz);
    }
    float nl = dot(n, l);
    vec3 term = u_light_ambient[i].rgb * amb.rgb;
    if (nl > 0.0) {
      term += nl * u_light_diffuse[i].rgb * dif.rgb;
      vec3 h = normalize(l + (u_local_viewer ? normalize(-p) : vec3(0.0, 0.0, 1.0)));
      float nh = max(dot(n, h), 0.0);
      term += (shin == 0.0 ? 1.0 : pow(nh, shin)) * u_light_specular[i].rgb * spe.rgb;
    }
    c += att * term;
  }
  return vec4(clamp(c, 0.0, 1.0), clamp(dif.a, 0.0, 1.0));
}

void main() {
  vec4 eye = u_modelview * vec4(a_pos, 1.0);
  gl_Position = u_projection * eye;
  gl_PointSize = u_point_size;
  v_side = a_side;
  if (!u_lighting) {
    v_front = clamp(a_color, 0.0, 1.0);
    v_back = v_front;
    return;
  }
  vec3 n = u_normal_matrix * a_normal;
  if (u_normalize && dot(n, n) > 0.0) n = normalize(n);
  vec3 p = eye.xyz / eye.w;
  v_front = lit(n, p, 0);
  v_back = u_two_side ? lit(-n, p, 1) : v_front;
}
)";

// A v_side above 0.5 forces the front colour and one below -0.5 forces the back; in between,
// gl_FrontFacing decides. It is flat, so one value holds for the whole primitive.
const char* const kFragmentShader = R"(#version 300 es
precision highp float;
in vec4 v_front;
in vec4 v_back;
flat in float v_side;
out vec4 o_color;
void main() {
  bool front = v_side > 0.5 || (v_side > -0.5 && gl_FrontFacing);
  o_color = front ? v_front : v_back;
}
)";

// Locations are looked up once after linking; a uniform the program lacks gets -1, which glUniform
// calls ignore.
struct Uniforms {
  GLint modelview, projection, normal_matrix, lighting, normalize, local_viewer, two_side, tracked;
  GLint mat_ambient, mat_diffuse, mat_specular, mat_emission, shininess, scene_ambient, lights;
  GLint light_position, light_ambient, light_diffuse, light_specular, spot_direction, spot, attenuation;
  GLint point_size;
};

// ctx outlives close, a non-zero program means open succeeded, and w and h are the canvas size
// last set by resize, 0 until then.
struct Gpu {
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = 0;
  GLuint program = 0, vao = 0, vbo = 0;
  Uniforms u{};
  int w = 0, h = 0;
};

Gpu g;

// Returns 0 on failure, with the info log (at most 1023 characters) in why.
GLuint compile(GLenum type, const char* source, std::string* why) {
  const GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (why) *why = std::string("the shader does not compile: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

bool build_program(std::string* why) {
  const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader, why);
  if (!vs) return false;
  const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader, why);
  if (!fs) {
    glDeleteShader(vs);
    return false;
  }
  g.program = glCreateProgram();
  glAttachShader(g.program, vs);
  glAttachShader(g.program, fs);
  glLinkProgram(g.program);
  // The shaders stay attached after being flagged for deletion and are freed with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(g.program, GL_LINK_STATUS, &ok);
  // g.program is left set here; open then calls close, which deletes it.
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(g.program, sizeof log, nullptr, log);
    if (why) *why = std::string("the shader program does not link: ") + log;
    return false;
  }
  Uniforms& u = g.u;
  auto at = [](const char* name) { return glGetUniformLocation(g.program, name); };
  u.modelview = at("u_modelview");
  u.projection = at("u_projection");
  u.normal_matrix = at("u_normal_matrix");
  u.lighting = at("u_lighting");
  u.normalize = at("u_normalize");
  u.local_viewer = at("u_local_viewer");
  u.two_side = at("u_two_side");
  u.tracked = at("u_tracked");
  u.mat_ambient = at("u_mat_ambient");
  u.mat_diffuse = at("u_mat_diffuse");
  u.mat_specular = at("u_mat_specular");
  u.mat_emission = at("u_mat_emission");
  u.shininess = at("u_shininess");
  u.scene_ambient = at("u_scene_ambient");
  u.lights = at("u_lights");
  u.light_position = at("u_light_position");
  u.light_ambient = at("u_light_ambient");
  u.light_diffuse = at("u_light_diffuse");
  u.light_specular = at("u_light_specular");
  u.spot_direction = at("u_spot_direction");
  u.spot = at("u_spot");
  u.attenuation = at("u_attenuation");
  u.point_size = at("u_point_size");
  return true;
}

// The inverse transpose of the model-view's upper 3 x 3, which carries normals into eye
// coordinates. A singular matrix gives zero normals.
void normal_matrix(const float* m, float out[9]) {
  // m is column-major, so a b c, d e f and gg h i are the rows of the upper 3 x 3.
  const double a = m[0], b = m[4], c = m[8];
  const double d = m[1], e = m[5], f = m[9];
  const double gg = m[2], h = m[6], i = m[10];
  const double A = e * i - f * h, B = -(d * i - f * gg), C = d * h - e * gg;
  const double D = -(b * i - c * h), E = a * i - c * gg, F = -(a * h - b * gg);
  const double G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  // The determinant is expanded along the first row with its cofactors A, B, C.
  const double det = a * A + b * B + c * C;
  // A singular or non-finite matrix gives k = 0, so every output is zero.
  const double k = det != 0 && std::isfinite(det) ? 1.0 / det : 0.0;
  // The cofactors by rows; over the determinant they are the inverse's transpose.
  const double cof[9] = {A, B, C, D, E, F, G, H, I};
  // out is column-major, so entry (r, c) of the uploaded matrix is cofactor (r, c) over det. For a
  // uniform scale by 2, A = E = I = 4 and det = 8, giving a diagonal of 0.5.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[c * 3 + r] = static_cast<float>(cof[r * 3 + c] * k);
}

// Every draw sets all of this afresh, so the GL state never depends on the previous draw. The
// depth function and blend factors are set only when their test is on.
void set_state(const DrawState& s) {
  glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  if (s.depth_test) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(s.depth_func);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  if (s.blend) {
    glEnable(GL_BLEND);
    glBlendFunc(s.blend_src, s.blend_dst);
  } else {
    glDisable(GL_BLEND);
  }
  if (s.cull) {
    glEnable(GL_CULL_FACE);
    glCullFace(s.cull_face);
  } else {
    glDisable(GL_CULL_FACE);
  }
  glFrontFace(s.front_face);
  if (s.dither) glEnable(GL_DITHER); else glDisable(GL_DITHER);
  glLineWidth(s.line_width);
  // Depth and colour writes are always fully on and scissoring is off; no draw here masks or
  // clips.
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
}

// With lighting off, only four uniforms are sent; the rest keep older values, but the shader
// returns before reading them.
void set_uniforms(const DrawState& s) {
  const Uniforms& u = g.u;
  glUniformMatrix4fv(u.modelview, 1, GL_FALSE, s.modelview);
  glUniformMatrix4fv(u.projection, 1, GL_FALSE, s.projection);
  glUniform1f(u.point_size, s.point_size);
  glUniform1i(u.lighting, s.lighting);
  if (!s.lighting) return;
  float nm[9];
  normal_matrix(s.modelview, nm);
  glUniformMatrix3fv(u.normal_matrix, 1, GL_FALSE, nm);
  glUniform1i(u.normalize, s.normalize);
  glUniform1i(u.local_viewer, s.local_viewer);
  glUniform1i(u.two_side, s.two_side);
  glUniform2i(u.tracked, static_cast<GLint>(s.tracked[0]), static_cast<GLint>(s.tracked[1]));
  // Two faces are flattened into arrays of two vec4s: front in 0 to 3, back in 4 to 7.
  float amb[8], dif[8], spe[8], emi[8];
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 4; ++k) {
      amb[f * 4 + k] = s.material[f].ambient[k];
      dif[f * 4 + k] = s.material[f].diffuse[k];
      spe[f * 4 + k] = s.material[f].specular[k];
      emi[f * 4 + k] = s.material[f].emission[k];
    }
  glUniform4fv(u.mat_ambient, 2, amb);
  glUniform4fv(u.mat_diffuse, 2, dif);
  glUniform4fv(u.mat_specular, 2, spe);
  glUniform4fv(u.mat_emission, 2, emi);
  glUniform2f(u.shininess, s.material[0].shininess, s.material[1].shininess);
  glUniform4fv(u.scene_ambient, 1, s.scene_ambient);
  // All eight lights' parameters are sent whether enabled or not; only the mask says which the
  // shader uses.
  int mask = 0;
  float pos[32], la[32], ld[32], ls[32], sd[24], sp[16], at[24];
  for (int i = 0; i < 8; ++i) {
    const Light& l = s.lights[i];
    if (l.enabled) mask |= 1 << i;
    for (int k = 0; k < 4; ++k) {
      pos[i * 4 + k] = l.position[k];
      la[i * 4 + k] = l.ambient[k];
      ld[i * 4 + k] = l.diffuse[k];
      ls[i * 4 + k] = l.specular[k];
    }
    for (int k = 0; k < 3; ++k) {
      sd[i * 3 + k] = l.spot_direction[k];
      at[i * 3 + k] = l.attenuation[k];
    }
    sp[i * 2] = l.spot_exponent;
    // A cutoff of 60 gives 0.5, so a point more than 60 degrees off the spot axis gets no light
    // from it; a spot exponent of 0 gives full light inside the cone.
    sp[i * 2 + 1] = l.spot_cutoff == 180.0f ? -2.0f : static_cast<float>(std::cos(l.spot_cutoff * M_PI / 180.0));
  }
  glUniform1i(u.lights, mask);
  glUniform4fv(u.light_position, 8, pos);
  glUniform4fv(u.light_ambient, 8, la);
  glUniform4fv(u.light_diffuse, 8, ld);
  glUniform4fv(u.light_specular, 8, ls);
  glUniform3fv(u.spot_direction, 8, sd);
  glUniform2fv(u.spot, 8, sp);
  glUniform3fv(u.attenuation, 8, at);
}

}  // namespace

// When the program already exists, opening only makes the context current again.
bool open(std::string* why) {
  if (g.program) return emscripten_webgl_make_context_current(g.ctx) == EMSCRIPTEN_RESULT_SUCCESS;
  // A context found on an earlier, failed open is reused.
  if (!g.ctx) g.ctx = ko_web_gl_context();
  if (!g.ctx) {
    if (why) *why = "WebGL2 is not available here";
    return false;
  }
  if (emscripten_webgl_make_context_current(g.ctx) != EMSCRIPTEN_RESULT_SUCCESS) {
    if (why) *why = "the WebGL2 context cannot be made current";
    return false;
  }
  // close deletes the partly built program, so the next open builds it again.
  if (!build_program(why)) {
    close();
    return false;
  }
  // The vertex array records the attribute pointers, so draw need only bind it; the array-buffer
  // binding is not part of that record and draw binds it as well.
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, side)));
  // Rows from glReadPixels are packed without padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  return true;
}

bool is_open() { return g.program != 0; }

// w and h go back to 0, so the next resize always sets the canvas size again.
void close() {
  if (!g.ctx) return;
  emscripten_webgl_make_context_current(g.ctx);
  if (g.vbo) glDeleteBuffers(1, &g.vbo);
  if (g.vao) glDeleteVertexArrays(1, &g.vao);
  if (g.program) glDeleteProgram(g.program);
  g.vbo = g.vao = g.program = 0;
  g.w = g.h = 0;
}

bool resize(int w, int h, std::string* why) {
  // The same size returns at once without touching the canvas; g.w and g.h change only when the
  // canvas accepts the size.
  if (w == g.w && h == g.h) return true;
  if (!ko_web_canvas_size(w, h)) {
    if (why) *why = "the canvas cannot be " + std::to_string(w) + " x " + std::to_string(h);
    return false;
  }
  g.w = w;
  g.h = h;
  return true;
}

// The result is the smallest of the renderbuffer limit and both viewport limits: 8192, 16384 and
// 16384 give 8192.
int max_size() {
  GLint rb = 0, vp[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, vp);
  int m = rb;
  if (vp[0] < m) m = vp[0];
  if (vp[1] < m) m = vp[1];
  return m;
}

void clear(bool color, bool depth, const float rgba[4], float depth_value, bool dither) {
  // Scissor off and all masks on make the clear cover the whole target; with both flags false the
  // mask is 0 and nothing is cleared.
  glDisable(GL_SCISSOR_TEST);
  if (dither) glEnable(GL_DITHER); else glDisable(GL_DITHER);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  glClearDepthf(depth_value);
  glClear((color ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0));
}

void draw(const DrawState& s, Prim prim, const std::vector<Vertex>& v) {
  // An empty vertex list, or no program, draws nothing and changes no state.
  if (v.empty() || !g.program) return;
  glUseProgram(g.program);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  set_state(s);
  set_uniforms(s);
  // The buffer is replaced whole on every draw.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(Vertex)), v.data(), GL_STREAM_DRAW);
  // Any other Prim is drawn as triangles.
  const GLenum mode = prim == Prim::Points ? GL_POINTS : prim == Prim::Lines ? GL_LINES : GL_TRIANGLES;
  glDrawArrays(mode, 0, static_cast<GLsizei>(v.size()));
}

void finish() {
  if (g.program) glFinish();
}

bool read_rgb(int w, int h, std::vector<std::uint8_t>& out) {
  // Only the current canvas size can be read; any other w or h returns false and leaves out
  // untouched.
  if (!g.program || w != g.w || h != g.h) return false;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  // The pixels are read as RGBA bytes, bottom row first, and the alpha is dropped below: 2 x 1
  // pixels give 8 bytes read and 6 bytes out.
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  for (std::size_t i = 0, n = out.size() / 3; i < n; ++i) {
    out[i * 3] = rgba[i * 4];
    out[i * 3 + 1] = rgba[i * 4 + 1];
    out[i * 3 + 2] = rgba[i * 4 + 2];
  }
  return true;
}

}  // namespace kowebgl::gpu
