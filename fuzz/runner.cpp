/*
 * Fuzzes one class at a time through seeded rounds of random operations, each round on a fresh
 * host patch. Every operation is recorded in a Sequence so that a finding can be replayed as a
 * script. run builds the word list and loops rounds until the message count or deadline is
 * reached. start_round creates the patch and some objects, step picks sends, wiring, frees,
 * creations, assist, defer or drawing work, and end_round destroys the patch. Each operation goes
 * through timed, which counts it, measures its thread CPU time against the scaled limit and
 * reports slow steps. on_emit may call inside_message to act from within a message; in_observer_
 * stops that from nesting.
 */
#include "fuzz/runner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kofuzz {

namespace {

// Matrices the drawing rounds make and send by name.
constexpr int kMatrices = 4;
// Gives fz_m0 to fz_m3 for i below kMatrices. The same names go into the word list, so random
// messages can name them too.
std::string matrix_name(std::size_t i) { return "fz_m" + std::to_string(i); }

// Creation keys the objects read, besides "@" and each selector of every class.
constexpr const char* kKeys[] = {"@pos",  "@look", "@up",   "@right", "@min",    "@max",   "@map", "@mode",
                                 "@size", "@center", "@c",  "@move",  "@om",     "@p1",    "@p2",  "@p3",
                                 "@xy",   "@plane", "@dim", "@maxdim", "@zscale", "@shape", "@grid"};

// The first draw of a process (or after the context is closed) makes the OpenGL
// context: the driver's start, not the object's work, so it is not held to the limit.
bool fresh_context = true;

// Draws and renders go to targets of at most this many pixels a side: what a step costs
// is then the objects' and the host's work, not the software renderer filling pixels.
constexpr int kMaxTarget = 16;

// With the OpenGL trace on, every call of a draw becomes a line of text: a draw may then
// take this many times the limit.
constexpr double kTraceScale = 10;

kosdk::Atom sym(kosdk::Symbol* s) { return kosdk::sym_atom(s); }

}  // namespace

// Hashes the class name with 64-bit FNV-1a and XORs in the run seed times an odd constant. Each
// class's random stream therefore depends only on the seed and its own name, not on which other
// classes run.
std::uint64_t class_seed(std::uint64_t seed, const std::string& name) {
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ULL;
  return h ^ (seed * 0x9e3779b97f4a7c15ULL);
}

Runner::Runner(const Settings& s, const std::vector<ClassInfo>& classes, Reporter& reporter)
    : s_(s), classes_(classes), reporter_(reporter), limit_ns_(s.limit_ms * time_scale() * 1e6) {
  // Wall time, which a busy machine stretches: only a step that never ends comes near it.
  reporter_.set_hang_ms(std::max(10000.0, 100 * s.limit_ms * time_scale()));
}

// The patch is freed before any member is destroyed. Objects freed with it can then still call
// on_emit or on_console on an intact Runner.
Runner::~Runner() { patch_.reset(); }

Totals Runner::run(const ClassInfo& c) {
  cls_ = &c;
  t_ = Totals{};
  // Values is rebuilt for each class from class_seed, so a class's sequence is the same whether it
  // runs alone under --only or among the others.
  v_ = std::make_unique<Values>(class_seed(s_.seed, c.name));
  // Words: this class's selectors first and most often, then those of every class, the
  // creation keys and the matrix names.
  std::vector<kosdk::Symbol*>& w = v_->words;
  // This class's selectors go in twice, so N own selectors fill 2N entries of the list and are
  // picked most often.
  w = c.selectors;
  w.insert(w.end(), c.selectors.begin(), c.selectors.end());
  for (const ClassInfo& other : classes_)
    for (kosdk::Symbol* sel : other.selectors) {
      w.push_back(sel);
      w.push_back(kosdk::gensym(("@" + std::string(sel->s_name)).c_str()));
    }
  for (const char* k : kKeys) w.push_back(kosdk::gensym(k));
  for (int i = 0; i < kMatrices; ++i) w.push_back(kosdk::gensym(matrix_name(i).c_str()));

  Where& where = reporter_.where();
  where.object = c.name;
  where.seed = s_.seed;
  where.budget = s_.budget;
  where.sequence = &seq_;
  const std::int64_t deadline =
      s_.seconds > 0 ? Reporter::now_ns() + static_cast<std::int64_t>(s_.seconds * 1e9) : INT64_MAX;
  // A negative drawing_messages falls back to messages for drawing classes.
  const std::int64_t messages = c.drawing && s_.drawing_messages >= 0 ? s_.drawing_messages : s_.messages;
  // The deadline is checked only between rounds, so the last round may run past it. The message
  // count is also checked inside the round, so the count stops exactly at the limit.
  while (t_.messages < messages && Reporter::now_ns() < deadline) {
    start_round();
    // Each round has from 64 to 1023 steps.
    const std::size_t len = 64 + v_->pick(960);
    for (std::size_t i = 0; i < len && t_.messages < messages; ++i) step();
    end_round();
  }
  return t_;
}

void Runner::start_round() {
  seq_.clear();
  ++t_.rounds;
  reporter_.where().round = t_.rounds;
  // Each round starts with a new patch using the same plug-in folder and budget. Only state kept
  // outside the patch, such as the OpenGL context, carries over from one round to the next.
  patch_ = std::make_unique<kohost::Patch>(std::vector<std::string>{s_.plugin_dir});
  patch_->set_delivery_budget(s_.budget);
  patch_->on_console(&Runner::on_console, this);
  // Emissions are observed in half of the rounds, because on_emit may act from inside messages.
  observed_ = v_->one_in(2);
  if (observed_) patch_->on_emit(&Runner::on_emit, this);
  instances_.clear();
  cords_.clear();
  hold_ = false;
  camera_ = kohost::Camera{};
  const std::size_t own = 1 + v_->pick(4);
  // Each round makes 1 to 4 objects of the class under test with prefix a. Half of the rounds also
  // add 1 or 2 objects of random classes with prefix b.
  for (std::size_t i = 0; i < own; ++i) make(cls_, 'a');
  if (v_->one_in(2)) {
    const std::size_t others = 1 + v_->pick(2);
    for (std::size_t i = 0; i < others; ++i) make(&classes_[v_->pick(classes_.size())], 'b');
  }
  if (cls_->drawing) {
    // A drawing class first renders at kMaxTarget so that later draws stay small, then makes 1 to
    // 3 matrices.
    small_target();
    for (std::size_t i = 0, n = 1 + v_->pick(3); i < n; ++i) matrix_step();
  }
  // Makes from 0 to 2n random cords for n instances.
  for (std::size_t i = 0, n = v_->pick(2 * instances_.size() + 1); i < n; ++i) connect_random();
}

void Runner::end_round() {
  // The trace is host-wide, so it is switched off before the next round or class begins.
  if (trace_) {
    kohost::gl_trace(false, nullptr, nullptr);
    trace_ = false;
  }
  seq_.add(Op::During).text = "the patch is destroyed, every object freed";
  // Destroying the patch is timed and checked like a step, but it does not count as a message.
  timed(false, [&] { patch_.reset(); });
  instances_.clear();
}

template <class F>
void Runner::timed(bool counts, F&& f, double scale, bool repeatable) {
  // A step run from the observer is already inside the timing of the message that emitted, so it
  // is only run.
  if (in_observer_) {
    f();
    return;
  }
  if (counts) ++t_.messages;
  reporter_.where().message = t_.messages;
  reporter_.where().at_message = counts;
  ++t_.steps;
  // Resetting this per step allows each step up to 4 actions from inside messages.
  observer_actions_ = 0;
  // Only a draw or render makes the context.
  const bool unlimited = repeatable && fresh_context;
  // The caller's op is last in the sequence. Its index is kept because the observer may append
  // more ops while f runs.
  const std::size_t at = seq_.size() - 1;  // the step's own op; the observer may add more
  reporter_.op_begins();
  const std::int64_t c0 = cpu_ns();
  f();
  // Deferred work runs inside the timing, so its cost counts toward this step. While defer hold is
  // on, that work waits until a later step after the hold is released.
  if (!hold_ && patch_) patch_->run_deferred();
  const std::int64_t ns = cpu_ns() - c0;
  reporter_.op_ends();
  const double ms = static_cast<double>(ns) / 1e6;
  const bool over = static_cast<double>(ns) > limit_ns_ * scale && !unlimited;
  // A repeatable step that goes over the limit is run once more with repeatable false, so it
  // cannot repeat again. Only the second run can become a finding.
  if (over && repeatable) {
    // The first draw in a new drawing state may include the OpenGL driver compiling code
    // for it: the same draw again shows what the draw itself costs.
    ++t_.repeats;
    const Op again = seq_.at(at);
    // The repeat is also appended to the sequence, so the replay script runs the op twice as well.
    seq_.add(again.kind) = again;
    timed(false, f, scale, false);
    return;
  }
  if (ms > t_.max_step_ms && !unlimited) {
    t_.max_step_ms = ms;
    t_.slowest = Sequence::line(seq_.at(at));
    // Longer lines are cut to 157 characters plus "...", 160 in all.
    if (t_.slowest.size() > 160) t_.slowest = t_.slowest.substr(0, 157) + "...";
  }
  if (s_.show_ms > 0 && ms > s_.show_ms)
    std::printf("ko_fuzz: %s: %.2f ms: %s\n", cls_->name.c_str(), ms, Sequence::line(seq_.at(at)).substr(0, 200).c_str());
  // A finding is reported, but the run goes on with the next step.
  if (over) {
    ++t_.findings;
    char what[160];
    std::snprintf(what, sizeof what, "the step took %.3g ms of CPU time (limit %.3g ms)", ms, limit_ns_ * scale / 1e6);
    reporter_.report(what);
  }
}

// A render sets the size a draw draws at: from the start, draws go to a small target.
void Runner::small_target() {
  Op& op = seq_.add(Op::Render);
  op.n = op.m = kMaxTarget;
  timed(
      false,
      [&] {
        std::string why;
        kohost::render_image(*patch_, camera_, kMaxTarget, kMaxTarget, rgb_, &why);
      },
      1, true);
  // This is cleared only after the call, so this render is the exempt one, not a later draw.
  fresh_context = false;
}

double Runner::trace_scale() const { return trace_ ? kTraceScale : 1.0; }

void Runner::step() {
  if (instances_.empty()) {
    make(cls_, 'a');
    return;
  }
  // k runs from 0 to 999. For a drawing class, 0 to 149 is a drawing step, so connect takes 150 to
  // 179; for other classes, connect takes 0 to 179. Then 180 to 194 disconnects, 195 to 201 frees,
  // 202 to 209 creates, 210 to 215 toggles defer, 216 to 225 asks for assist, and 226 to 999 sends
  // a message.
  const std::size_t k = v_->pick(1000);
  if (cls_->drawing && k < 150) {
    drawing_step();
  } else if (k < 180) {
    connect_random();
  } else if (k < 195) {
    disconnect_random();
  } else if (k < 202) {
    free_random();
  } else if (k < 210) {
    make(v_->one_in(4) ? &classes_[v_->pick(classes_.size())] : cls_, 'a');
  } else if (k < 216) {
    toggle_defer();
  } else if (k < 226) {
    assist_random();
  } else if (Instance* in = random_instance(!v_->one_in(10))) {
    send_message(*in);
  }
}

bool Runner::make(const ClassInfo* c, char prefix) {
  Op& op = seq_.add(Op::New);
  // start_round does not reset next_id_, so ids such as a0, b1, a2 stay unique within a class's
  // run.
  op.text = prefix + std::to_string(next_id_++);
  op.word = c->name;
  if (v_->one_in(2)) {
    // Keys with numbers after them, as creation arguments are typed.
    for (std::size_t i = 0, n = v_->pick(6); i < n; ++i) {
      // The 4 values of k past the key list give a random atom in place of a key.
      const std::size_t k = v_->pick(std::size(kKeys) + 4);
      op.atoms.push_back(k < std::size(kKeys) ? sym(kosdk::gensym(kKeys[k])) : v_->atom());
      for (std::size_t j = 0, m = v_->pick(5); j < m; ++j) op.atoms.push_back(v_->number());
    }
  } else {
    v_->atoms(op.atoms);
  }
  kosdk::Object* x = nullptr;
  const std::string id = op.text;
  // The id and args are copied because the op may move when the observer appends to seq_ during
  // create.
  const std::vector<kosdk::Atom> args = op.atoms;
  timed(false, [&] { x = patch_->create(id, c->name, args); });
  // A failed create leaves its New op in the sequence but adds no instance.
  if (!x) return false;
  instances_.push_back({id, c, x});
  return true;
}

Runner::Instance* Runner::random_instance(bool of_class) {
  if (instances_.empty()) return nullptr;
  if (of_class) {
    std::size_t n = 0;
    // Counts the instances of the class under test. When there are none, it falls back to any
    // instance.
    for (const Instance& in : instances_) n += in.cls == cls_;
    if (n > 0) {
      std::size_t k = v_->pick(n);
      // k counts down to the chosen instance among those of the class.
      for (Instance& in : instances_)
        if (in.cls == cls_ && k-- == 0) return &in;
    }
  }
  return &instances_[v_->pick(instances_.size())];
}

void Runner::send_message(const Instance& in) {
  kosdk::Object* x = in.x;
  const int inlets = patch_->inlets(x);
  // Now and then an inlet past the last: the host must refuse it.
  const int inlet = v_->one_in(6) ? static_cast<int>(v_->pick(static_cast<std::size_t>(inlets) + 1)) : 0;
  const std::size_t r = v_->pick(100);
  Op& op = seq_.add(Op::Send);
  op.text = in.id;
  op.n = inlet;
  const std::vector<kosdk::Symbol*>& own = in.cls->selectors;
  // r below 55 sends one of the class's own selectors. With no own selectors, that band falls into
  // the box band, 55 to 69. 70 to 87 sends bang, int, float or list, and the rest sends any word.
  if (r < 55 && !own.empty()) {
    op.sel = own[v_->pick(own.size())];
    // Three times in four, a drawing class's jit_matrix names one of the fuzzer's matrices,
    // sometimes with one extra atom.
    if (in.cls->drawing && std::string_view(op.sel->s_name) == "jit_matrix" && !v_->one_in(4)) {
      op.atoms.push_back(sym(kosdk::gensym(matrix_name(v_->pick(kMatrices)).c_str())));
      if (v_->one_in(8)) op.atoms.push_back(v_->atom());
    } else if (v_->one_in(2)) {
      v_->numbers(op.atoms);
    } else {
      v_->atoms(op.atoms);
    }
  } else if (r < 70) {
    op.kind = Op::Box;
    v_->atoms(op.atoms);
    if (op.atoms.empty() || v_->one_in(2)) op.atoms.insert(op.atoms.begin(), v_->number());
  } else if (r < 88) {
    switch (v_->pick(4)) {
      case 0:
        op.sel = kosdk::gensym("bang");
        break;
      case 1:
        op.sel = kosdk::gensym("int");
        op.atoms.push_back(kosdk::long_atom(v_->long_value()));
        break;
      case 2:
        op.sel = kosdk::gensym("float");
        op.atoms.push_back(kosdk::float_atom(v_->float_value()));
        break;
      default:
        op.sel = kosdk::gensym("list");
        if (v_->one_in(2))
          v_->numbers(op.atoms);
        else
          v_->atoms(op.atoms);
    }
  } else {
    // Any word: another class's selector, a key, a matrix name, an odd symbol.
    op.sel = v_->one_in(4) ? odd_symbol(v_->pick(odd_symbol_count())) : v_->words[v_->pick(v_->words.size())];
    v_->atoms(op.atoms);
  }
  const Op copy = op;  // the sequence may grow while the message runs
  // Counts as a message only for an instance of the class under test, so sends to other classes do
  // not use up the count.
  timed(in.cls == cls_, [&] {
    if (copy.kind == Op::Box)
      patch_->send_box(x, copy.n, copy.atoms);
    else
      patch_->send(x, copy.n, copy.sel, copy.atoms);
  });
}

void Runner::connect_random() {
  Instance* from = random_instance(false);
  Instance* to = random_instance(false);
  if (!from || !to) return;
  const int outlets = patch_->outlets(from->x);
  if (outlets == 0) return;
  const int outlet = static_cast<int>(v_->pick(static_cast<std::size_t>(outlets)));
  const int inlet = static_cast<int>(v_->pick(static_cast<std::size_t>(patch_->inlets(to->x))));
  Op& op = seq_.add(Op::Connect);
  op.text = from->id;
  op.n = outlet;
  op.text2 = to->id;
  op.m = inlet;
  // Only cords the host accepted are kept for disconnect_random.
  if (patch_->connect(from->x, outlet, to->x, inlet)) cords_.push_back({from->id, outlet, to->id, inlet});
}

void Runner::disconnect_random() {
  if (cords_.empty()) return;
  const std::size_t i = v_->pick(cords_.size());
  const CordRec c = cords_[i];
  // The cord is dropped from the list even when one end has since been freed; in that case no op
  // is recorded.
  cords_.erase(cords_.begin() + static_cast<std::ptrdiff_t>(i));
  kosdk::Object* from = patch_->find(c.from);
  kosdk::Object* to = patch_->find(c.to);
  if (!from || !to) return;
  Op& op = seq_.add(Op::Disconnect);
  op.text = c.from;
  op.n = c.outlet;
  op.text2 = c.to;
  op.m = c.inlet;
  patch_->disconnect(from, c.outlet, to, c.inlet);
}

void Runner::free_random() {
  if (instances_.empty()) return;
  const std::size_t i = v_->pick(instances_.size());
  const Instance in = instances_[i];
  // The instance is removed before it is freed, so an observer acting during the free cannot pick
  // it.
  instances_.erase(instances_.begin() + static_cast<std::ptrdiff_t>(i));
  seq_.add(Op::Free).text = in.id;
  timed(false, [&] { patch_->free(in.x); });
}

void Runner::toggle_defer() {
  hold_ = !hold_;
  seq_.add(Op::Defer).n = hold_;
  // Timed with an empty body, so releasing the hold runs the deferred queue within a timed step.
  timed(false, [] {});
}

void Runner::assist_random() {
  Instance* in = random_instance(false);
  if (!in) return;
  Op& op = seq_.add(Op::Assist);
  op.text = in->id;
  op.n = v_->one_in(2) ? kosdk::ASSIST_INLET : kosdk::ASSIST_OUTLET;
  // The index runs from -1 to 6, so -1 and indexes past the last inlet or outlet are tried as
  // well.
  op.m = static_cast<int>(v_->pick(8)) - 1;
  kosdk::Object* x = in->x;
  const int kind = op.n, index = op.m;
  timed(false, [&] { patch_->assist(x, kind, index); });
}

void Runner::drawing_step() {
  Instance* in = random_instance(true);
  // k out of 150 selects the drawing action. It draws for 0 to 59, renders for 60 to 69, changes a
  // matrix for 70 to 119, moves the camera for 120 to 131, toggles the trace for 132 to 139,
  // closes the context for 140 and 141, and otherwise sends jit_matrix.
  const std::size_t k = v_->pick(150);
  if (k < 60 && in) {
    seq_.add(Op::Draw).text = in->id;
    kosdk::Object* x = in->x;
    const bool counts = in->cls == cls_;
    timed(
        counts,
        [&] {
          std::string why;
          kohost::draw_object(*patch_, x, camera_, &why);
        },
        trace_scale(), true);
    fresh_context = false;
  } else if (k < 70) {
    Op& op = seq_.add(Op::Render);
    op.n = 1 + static_cast<int>(v_->pick(kMaxTarget));
    op.m = 1 + static_cast<int>(v_->pick(kMaxTarget));
    const int w = op.n, h = op.m;
    // A render draws every drawing object: each is held to the limit.
    double drawers = 0;
    for (const Instance& i : instances_) drawers += i.cls->drawing;
    timed(
        false,
        [&] {
          std::string why;
          kohost::render_image(*patch_, camera_, w, h, rgb_, &why);
        },
        std::max(1.0, drawers) * trace_scale(), true);
    fresh_context = false;
  } else if (k < 120) {
    matrix_step();
  } else if (k < 132) {
    static const char* const which[] = {"eye", "lookat", "up"};
    Op& op = seq_.add(Op::Camera);
    const std::size_t wi = v_->pick(3);
    op.word = which[wi];
    double* dst = wi == 0 ? camera_.eye : wi == 1 ? camera_.lookat : camera_.up;
    for (int i = 0; i < 3; ++i) {
      // Each value is either a random float or an integer from -10 to 10. Non-finite values become
      // 0.
      float f = v_->one_in(3) ? v_->float_value() : static_cast<float>(static_cast<int>(v_->pick(21)) - 10);
      if (!std::isfinite(f)) f = 0.0f;
      dst[i] = f;
      op.atoms.push_back(kosdk::float_atom(f));
    }
  } else if (k < 140) {
    trace_ = !trace_;
    seq_.add(Op::GlTrace).n = trace_;
    // The trace callback discards the text, so the trace only adds the cost of producing it.
    kohost::gl_trace(trace_, [](void*, std::string_view) {}, nullptr);
  } else if (k < 142) {
    seq_.add(Op::CloseGl);
    timed(false, [] { kohost::close_gl_context(); });
    // Set after closing, so that small_target's render may make the new context without a finding.
    fresh_context = true;
    small_target();
  } else if (in) {
    Op& op = seq_.add(Op::Send);
    op.text = in->id;
    op.sel = kosdk::gensym("jit_matrix");
    op.atoms.push_back(sym(kosdk::gensym(matrix_name(v_->pick(kMatrices)).c_str())));
    kosdk::Object* x = in->x;
    const Op copy = op;
    timed(in->cls == cls_, [&] { patch_->send(x, 0, copy.sel, copy.atoms); });
  }
}

void Runner::matrix_step() {
  const std::string name = matrix_name(v_->pick(kMatrices));
  const std::size_t r = v_->pick(10);
  if (r < 4) {
    // Repeated and empty entries weight the choice: char is picked three times in eight, and the
    // empty type once in eight.
    static const char* const types[] = {"char", "char", "char", "long", "float32", "float64", "int", ""};
    static const std::int32_t planes_of[] = {1, 1, 1, 1, 2, 3, 4, 12, 13, 32, 0, -1};
    static const std::int32_t sizes[] = {0, 1, 2, 3, 4, 7, 16, 31, 64, 100, 255, 256, 257, 300, 1000, -1};
    Op& op = seq_.add(Op::MatrixNew);
    op.text = name;
    op.word = types[v_->pick(std::size(types))];
    const std::int32_t planes = planes_of[v_->pick(std::size(planes_of))];
    // One time in twenty, from 0 to 5 dimensions; otherwise 1 to 3.
    std::vector<std::int64_t> dims(v_->one_in(20) ? v_->pick(6) : 1 + v_->pick(3));
    double cells = 1;
    for (std::int64_t& d : dims) {
      d = sizes[v_->pick(std::size(sizes))];
      // Sizes below 1 count as 1 in the estimate.
      cells *= static_cast<double>(std::max<std::int64_t>(d, 1));
    }
    // Kept small, so that a fill stays cheap; now and then one far too big to make.
    if (cells * std::max(planes, 1) * 8 > 8e6) dims = {7, 5};
    // One time in 200, the size is set to 100000 by 100000 whatever was picked above.
    if (v_->one_in(200)) dims = {100000, 100000};
    op.atoms.push_back(kosdk::long_atom(planes));
    for (std::int64_t d : dims) op.atoms.push_back(kosdk::long_atom(static_cast<std::int32_t>(d)));
    const std::string type = op.word;
    timed(false, [&] {
      std::string why;
      kodrawing::matrix_create(name, type, planes, dims, &why);
    });
    return;
  }
  std::vector<double> values(1 + v_->pick(4));
  for (double& d : values) d = v_->one_in(2) ? static_cast<double>(v_->pick(300)) : v_->float_value();
  // r from 4 to 6 fills the matrix, and r from 7 to 9 sets one cell.
  if (r < 7) {
    Op& op = seq_.add(Op::MatrixFill);
    op.text = name;
    for (double d : values) op.atoms.push_back(kosdk::float_atom(static_cast<float>(d)));
    timed(false, [&] {
      std::string why;
      kodrawing::matrix_fill(name, values, &why);
    });
    return;
  }
  static const std::int32_t places[] = {0, 1, 2, 3, -1, 255, 256, 1000};
  std::vector<std::int64_t> index(1 + v_->pick(3));
  Op& op = seq_.add(Op::MatrixSet);
  op.text = name;
  for (std::int64_t& i : index) {
    i = places[v_->pick(std::size(places))];
    op.atoms.push_back(kosdk::long_atom(static_cast<std::int32_t>(i)));
  }
  // n records how many of the atoms are the index, so the script can separate the index from the
  // values.
  op.n = static_cast<int>(index.size());
  for (double d : values) op.atoms.push_back(kosdk::float_atom(static_cast<float>(d)));
  timed(false, [&] {
    std::string why;
    kodrawing::matrix_set(name, index, values, &why);
  });
}

void Runner::on_emit(void* ctx, const kohost::Emission& e) {
  auto* r = static_cast<Runner*>(ctx);
  ++r->t_.emissions;
  // Acts only outside the observer, for at most 4 actions per step, and on one emission in 1000.
  if (!r->in_observer_ && r->observer_actions_ < 4 && r->v_->one_in(1000)) r->inside_message(e);
}

void Runner::on_console(void* ctx, bool, std::string_view) { ++static_cast<Runner*>(ctx)->t_.console_lines; }

// From inside a message: free (the sender too), rewire, send or create, as an embedding
// program may.
void Runner::inside_message(const kohost::Emission& e) {
  in_observer_ = true;
  ++observer_actions_;
  // Ops added from this index on are marked as happening during the message.
  const std::size_t before = seq_.size();
  switch (v_->pick(6)) {
    case 0: {
      // The sender itself.
      auto it = std::find_if(instances_.begin(), instances_.end(), [&](const Instance& in) { return in.x == e.from; });
      if (it != instances_.end()) {
        const Instance in = *it;
        instances_.erase(it);
        seq_.add(Op::Free).text = in.id;
        patch_->free(in.x);
      }
      break;
    }
    case 1:
      free_random();
      break;
    case 2:
      disconnect_random();
      break;
    case 3:
      connect_random();
      break;
    case 4:
      if (Instance* in = random_instance(false)) send_message(*in);
      break;
    default:
      make(&classes_[v_->pick(classes_.size())], 'c');
      break;
  }
  seq_.mark_during(before);
  in_observer_ = false;
}

}  // namespace kofuzz
