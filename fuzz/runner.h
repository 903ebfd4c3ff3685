// Fuzzes one class at a time. A run is a series of small patches ("rounds"): a few
// instances of the class, sometimes with instances of other classes, wired by random
// cords (loops and fan-out included), then hundreds of random steps: messages to every
// selector the class binds and to its inlets, cords made and cut, instances freed and
// made anew, deferred calls held and run, assist texts, and for the drawing objects
// matrices of odd types and sizes, "jit_matrix", draws and renders in the offscreen
// context. An observer of emissions sometimes frees, rewires or sends from inside a
// message. Every step is timed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/host_api.h"
#include "fuzz/report.h"
#include "fuzz/sequence.h"
#include "fuzz/values.h"
#include "drawing/drawing.h"
#include "host/patch.h"

namespace kofuzz {

struct ClassInfo {
  std::string name;  // as the patch names it (a plug-in's file name)
  std::vector<kosdk::Symbol*> selectors;  // in the order the class bound them
  bool drawing = false;
};

struct Settings {
  std::string plugin_dir;
  std::uint64_t seed = 1;
  std::int64_t messages = 3000;  // per class
  std::int64_t drawing_messages = -1;  // per drawing class; -1: as many as messages
  double seconds = 0;            // per class; 0: no limit
  // Deliveries per message from outside. A delivery may cost an object's whole store (a
  // spring mesh step, some 25 us), and a cord loop makes a message spend the whole budget:
  // this keeps such a message well inside the limit while loops still reach the budget.
  std::int64_t budget = 1024;
  double limit_ms = 100;         // per step, before scaling
  double show_ms = 0;            // steps slower than this are listed; 0: none
};

struct Totals {
  std::int64_t messages = 0;
  std::int64_t steps = 0;
  std::int64_t rounds = 0;
  std::int64_t emissions = 0;
  std::int64_t console_lines = 0;
  std::int64_t findings = 0;
  std::int64_t repeats = 0;  // draws over the limit the first time only
  double max_step_ms = 0;
  std::string slowest;  // the step that took max_step_ms, as a script line
};

class Runner {
 public:
  Runner(const Settings& s, const std::vector<ClassInfo>& classes, Reporter& reporter);
  ~Runner();

  // Runs the class until its messages or its time are used up.
  Totals run(const ClassInfo& c);

 private:
  struct Instance {
    std::string id;
    const ClassInfo* cls;
    kosdk::Object* x;
  };
  struct CordRec {
    std::string from;
    int outlet;
    std::string to;
    int inlet;
  };

  void start_round();
  void end_round();
  void step();
  bool make(const ClassInfo* c, char prefix);
  void send_message(const Instance& in);
  void connect_random();
  void disconnect_random();
  void free_random();
  void drawing_step();
  void small_target();
  void matrix_step();
  void assist_random();
  void toggle_defer();
  Instance* random_instance(bool of_class);
  void forget_freed();
  // Runs f as one timed step; op is its record (already in the sequence).
  // scale: how many limits the step may take (a render draws several objects);
  // repeatable: a draw or render over the limit is done once more, and only a repeat over
  // the limit too is a finding.
  template <class F>
  void timed(bool counts, F&& f, double scale = 1, bool repeatable = false);
  double trace_scale() const;
  static void on_emit(void* ctx, const kohost::Emission& e);
  static void on_console(void* ctx, bool is_error, std::string_view text);
  void inside_message(const kohost::Emission& e);

  const Settings& s_;
  const std::vector<ClassInfo>& classes_;
  Reporter& reporter_;
  double limit_ns_;
  const ClassInfo* cls_ = nullptr;
  std::unique_ptr<Values> v_;
  std::unique_ptr<kohost::Patch> patch_;
  Sequence seq_;
  std::vector<Instance> instances_;
  std::vector<CordRec> cords_;
  std::vector<kosdk::Atom> scratch_;
  std::vector<std::uint8_t> rgb_;
  kohost::Camera camera_;
  Totals t_;
  int next_id_ = 0;
  bool hold_ = false;
  bool observed_ = false;
  bool in_observer_ = false;
  int observer_actions_ = 0;  // in the step under way
  bool trace_ = false;
};

// A class's seed from the run's: the same for a class however many others run with it.
std::uint64_t class_seed(std::uint64_t seed, const std::string& name);

}  // namespace kofuzz
