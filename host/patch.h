// The host as a C++ library, its one public header: create objects by class name, send
// them messages, wire them together and watch every outlet and console line; ask what a
// class offers; draw and render the drawing objects; atoms as text. kohost, the script
// language, the tools and the tests all drive objects through this.
//
// Threads: one patch per thread works. Each thread keeps its own message under way (its
// budget, stack limit, freed records and deferred calls), and the symbol table and class
// loading are safe under concurrent use. What is not safe: one patch, or one object, used
// by two threads at once; the objects that share a store between all their instances
// (ko-viewnav's sine table, ko-heightfield's grid, ko-springmesh's lattices) used on two
// threads at once; and the drawing layer (drawing objects, matrices, the OpenGL context,
// render and the GL trace), which one thread at a time may use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/host_api.h"

namespace kohost {

// One message leaving an outlet.
struct Emission {
  kosdk::Object* from;
  int outlet;
  kosdk::Symbol* selector;
  int argc;
  const kosdk::Atom* argv;
};

// A class linked into the program rather than loaded from a plug-in: its main is called
// as a plug-in's would be, with the given class name. Nothing happens when the name
// creates a class already.
void register_class(const std::string& name, int (*main_fn)());

// Every name a class answers to so far (the plug-ins loaded, their aliases and the
// linked-in classes), sorted.
std::vector<std::string> class_names();

// Runs the low-priority calls waiting on this thread, whatever patch their objects are in
// (or none); returns how many ran. Each runs as a message from outside of its object's
// patch. A patch's own calls alone: Patch::run_deferred.
int run_deferred_on_thread();
// The calls waiting on this thread, of every patch.
std::size_t deferred_count_on_thread();

// Makes the nth memory block that plug-ins ask of the host on this thread from now on
// (sysmem_newptr, sysmem_newptrclear) come back null, 1 being the next one, so that a test
// can see an object live through a failed allocation; 0 turns it off.
void fail_allocation(std::int64_t nth);

// What a class offers, read from its setup and its bindings.
struct MethodInfo {
  std::string selector;
  std::vector<short> codes;  // the argument codes it was bound with
};
struct ClassInfo {
  std::string name;                 // the name its plug-in set it up under
  std::vector<short> new_codes;     // the creation routine's argument codes
  std::vector<MethodInfo> methods;  // in the order bound; hidden ones (code 9) left out
  std::vector<int> int_inlets;      // inlets from 1 on with a handler of their own (addinx)
  bool draws = false;               // a drawing object: the layer draws it (draw_object, render)
};
// Empty for null.
ClassInfo class_info(const kosdk::Class* cls);
// The class an object was made from; null for none.
const kosdk::Class* class_of(const kosdk::Object* x);
// The name a class was set up under; "" for null.
std::string class_name(const kosdk::Class* cls);

class PatchInternals;

class Patch {
 public:
  using EmitFn = void (*)(void* ctx, const Emission& e);
  using ConsoleFn = void (*)(void* ctx, bool is_error, std::string_view text);

  // Each message that enters the patch from outside (a send, a deferred call, a creation,
  // a draw) may cause this many deliveries to inlets, itself included. Past it the rest
  // of that message's work is dropped with one error line naming the object and the
  // selector where it stopped. No honest patch comes near the default; a cord loop
  // that fans out reaches it in well under a second.
  static constexpr std::int64_t kDefaultDeliveryBudget = 1000000;

  // Plug-ins are looked for in the given folders, then in KOHOST_PATH.
  explicit Patch(std::vector<std::string> plugin_dirs = {});
  // Frees every object the patch holds.
  ~Patch();
  Patch(const Patch&) = delete;
  Patch& operator=(const Patch&) = delete;

  // Adds a folder to look in after those already known.
  void add_plugin_dir(std::string dir) { dirs_.push_back(std::move(dir)); }

  void on_emit(EmitFn fn, void* ctx);
  void on_console(ConsoleFn fn, void* ctx) { console_fn_ = fn, console_ctx_ = ctx; }

  // A budget below 1 is taken as 1.
  void set_delivery_budget(std::int64_t deliveries) { budget_ = deliveries < 1 ? 1 : deliveries; }
  std::int64_t delivery_budget() const { return budget_; }

  // Every class name with a plug-in file (NAME.so) in the patch's folders, sorted; none is
  // loaded by this.
  std::vector<std::string> plugin_names() const;

  // Finds a class, loading NAME.so on first use. Null, with a reason, when there is none.
  kosdk::Class* find_class(const std::string& name, std::string* why = nullptr);

  // Creates an object named id. Null, with a reason, when the id is empty or taken, the
  // class is unknown or the creation routine fails.
  kosdk::Object* create(const std::string& id, const std::string& cls, const std::vector<kosdk::Atom>& args,
                      std::string* why = nullptr);
  kosdk::Object* find(std::string_view id) const;
  // The id an object was created under ("" for one the patch did not name).
  const std::string& id_of(const kosdk::Object* x) const;
  // Safe during a message, from a handler or an observer: the object receives nothing
  // more and its record is released when the message ends.
  void free(kosdk::Object* x);

  // Sends selector and atoms to an inlet.
  void send(kosdk::Object* x, int inlet, kosdk::Symbol* sel, const std::vector<kosdk::Atom>& args);
  // Sends atoms the way a message box does: one number alone is an int or float, a list
  // that starts with a number is a list, a leading symbol is the selector.
  void send_box(kosdk::Object* x, int inlet, const std::vector<kosdk::Atom>& atoms);

  // Both are safe during a message: a cord made then receives what its outlet sends from
  // then on, a cord cut then receives nothing more.
  bool connect(kosdk::Object* from, int outlet, kosdk::Object* to, int inlet);
  bool disconnect(kosdk::Object* from, int outlet, kosdk::Object* to, int inlet);
  int outlets(const kosdk::Object* x) const;
  int inlets(const kosdk::Object* x) const;

  // The object's assist text for an inlet (kind 1) or outlet (kind 2); "" when none.
  std::string assist(kosdk::Object* x, int kind, int index);

  // Runs the low-priority calls that this patch's objects queued and that wait now, each as
  // a message from outside; returns how many ran. Calls of other patches stay queued.
  int run_deferred();
  // This patch's calls waiting.
  std::size_t deferred_count() const;

  // Runs fn() as a message from outside to this patch: the console lines it causes and the
  // objects it makes are this patch's, within its delivery budget. For a program that
  // calls object code directly.
  template <class F>
  void within(F&& fn) {
    within_call([](void* f) { (*static_cast<F*>(f))(); }, &fn);
  }

 private:
  friend class PatchInternals;
  void forget(kosdk::Object* x);
  // The first object made while create runs takes the id being created, so that what it
  // emits during creation already carries its name.
  void adopt(kosdk::Object* x);
  void within_call(void (*call)(void*), void* fn);

  std::vector<std::string> dirs_;
  std::map<std::string, kosdk::Object*, std::less<>> by_id_;
  EmitFn emit_fn_ = nullptr;
  void* emit_ctx_ = nullptr;
  ConsoleFn console_fn_ = nullptr;
  void* console_ctx_ = nullptr;
  std::string pending_id_;
  std::int64_t budget_ = kDefaultDeliveryBudget;
};

// ---------------------------------------------------------------------------
// Drawing: the camera, drawing one object or rendering every drawing object of a patch
// into an image, and the GL trace.

struct Camera {
  double eye[3] = {0.0, 0.0, 2.0};
  double lookat[3] = {0.0, 0.0, 0.0};
  double up[3] = {0.0, 1.0, 0.0};
  double lens_angle = 45.0;  // vertical field of view, degrees
  double near_clip = 0.1;
  double far_clip = 1000.0;
};

inline constexpr int kDefaultImageWidth = 640;
inline constexpr int kDefaultImageHeight = 480;
inline constexpr int kMaxImageSide = 8192;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 24;
// The one rule for an image's size: each side 1 to kMaxImageSide and at most
// kMaxImagePixels in all. False, with the rule as the reason, for any other size.
bool image_size_ok(std::int64_t w, std::int64_t h, std::string* why);

// Lets the layer draw one object of the patch once, with the camera, in the offscreen
// context. False, with the reason, when the object does not draw or there is no context
// (its OpenGL calls are then still traced).
bool draw_object(Patch& patch, kosdk::Object* x, const Camera& cam, std::string* why);

// Draws every enabled drawing object of the patch, in the order they were attached, into
// a w x h image: perspective projection, depth test, a light over the viewer's left
// shoulder (geometry without normals shows its full colour), a black background. rgb
// gets w * h * 3 bytes, rows from the bottom up.
bool render_image(Patch& patch, const Camera& cam, int w, int h, std::vector<std::uint8_t>& rgb, std::string* why);
// The same, written as a PNG file.
bool render_png(Patch& patch, const Camera& cam, int w, int h, const std::string& path, std::string* why);

// The GL trace: with it on, every OpenGL call of a drawing object is also given to the
// sink as "glNAME ARG ..." (without the "gl: " of kohost's output).
using GlTraceSink = void (*)(void* ctx, std::string_view line);
void gl_trace(bool on, GlTraceSink sink, void* ctx);
// Ends the trace when its sink is ctx's (a sink going away).
void gl_trace_off_for(void* ctx);

// Sends "dest_closing" to every attached drawing object, with the context current, and
// ends the context; the next draw makes a new one and sends "dest_changed".
void close_gl_context();

// An RGB image, rows from the bottom up, as a PNG file.
bool write_png_rgb(const std::string& path, int w, int h, const std::uint8_t* rgb_bottom_up, std::string* why);

// ---------------------------------------------------------------------------
// Atoms as text, both ways: the printed form of atoms, emissions and console lines, and
// the reading of a number token.

// A float as the shortest decimal that reads back to the same 32-bit float, with ".0"
// where it would otherwise read as an integer; "nan", "inf", "-inf".
std::string format_float(float f);
// A symbol is quoted when it would otherwise read as a number, is empty or holds blanks,
// quotes, backslashes or a leading '#'.
std::string format_atom(const kosdk::Atom& a);
// Bytes below 0x20, 0x7F and above as \t, \a, \n or \xHH; '\' as "\\".
std::string escape_text(std::string_view text);

// Output lines built in place, one buffer reused from line to line: it allocates only
// when a line is longer than every one before it. Each view stays valid until the next
// line is built.
class LineBuffer {
 public:
  // "ID.N: SELECTOR ATOM ...\n"
  std::string_view emission(std::string_view id, const Emission& e);
  // "console: TEXT\n" or "error: TEXT\n", the text escaped.
  std::string_view console(bool is_error, std::string_view text);
  // One atom as printed; a text escaped (no newline).
  std::string_view atom(const kosdk::Atom& a);
  std::string_view escaped(std::string_view text);

 private:
  void clear() { size_ = 0; }
  // Room for n more bytes at the end.
  char* room(std::size_t n);
  void append(std::string_view s);
  void append_atom(const kosdk::Atom& a);
  void append_escaped(std::string_view text);
  std::string_view view() const { return {data_.get(), size_}; }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

enum class NumberToken { NotNumber, Long, Float, OutOfRange };
// A decimal integer is a long (it must fit 32 bits); a decimal number with a point or an
// exponent, nan, inf or -inf is a float (it must fit a 32-bit float).
NumberToken read_number(std::string_view token, kosdk::Atom& out);

}  // namespace kohost
