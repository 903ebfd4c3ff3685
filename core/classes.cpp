// The class registry, setup and the bindings, running main and creating instances.
#include "core/classes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/adapter.h"
#include "core/plugin_file.h"
#include "core/selectors.h"

namespace kocore {

namespace {

struct Registry {
  std::recursive_mutex lock;  // held while a plug-in's main runs
  std::vector<std::unique_ptr<kosdk::Class>> owned;
  std::unordered_map<kosdk::Symbol*, kosdk::Class*> by_name;  // by name, alias and link name
  std::string loading_name;                               // class name for the next setup
  kosdk::Class* setup_class = nullptr;                      // the class being bound
};

// Never destroyed: plug-ins stay loaded, and their classes with them.
Registry& reg() {
  static auto* r = new Registry;
  return *r;
}

void bind(kosdk::Symbol* sel, kosdk::method fn, const Codes& codes) {
  if (kosdk::Class* cls = reg().setup_class) cls->methods.bind(sel, fn, codes);
}

// A name for cls, unless it names another class already. Under the lock.
bool add_name(kosdk::Class* cls, kosdk::Symbol* name) {
  auto [it, fresh] = reg().by_name.try_emplace(name, cls);
  if (fresh) adapter::name_added(cls, name);
  return it->second == cls;
}

// The creation under way on this thread: the first record its routine makes.
struct Creation {
  kosdk::Object* made = nullptr;
};
thread_local Creation* creating = nullptr;

}  // namespace

kosdk::Class* find_class(kosdk::Symbol* name) {
  Registry& r = reg();
  std::lock_guard guard(r.lock);
  auto it = r.by_name.find(name);
  return it == r.by_name.end() ? nullptr : it->second;
}

kosdk::Class* class_being_set_up() { return reg().setup_class; }

std::vector<std::string> class_names() {
  Registry& r = reg();
  std::lock_guard guard(r.lock);
  std::vector<std::string> names;
  for (const auto& [name, cls] : r.by_name) names.emplace_back(name->s_name);
  std::sort(names.begin(), names.end());
  return names;
}

kosdk::Class* run_main(const std::string& class_name, int (*main_fn)()) {
  Registry& r = reg();
  std::lock_guard guard(r.lock);
  fill_selectors();
  const std::string outer_name = std::move(r.loading_name);
  kosdk::Class* const outer_class = r.setup_class;
  r.loading_name = class_name;
  r.setup_class = nullptr;
  main_fn();
  r.loading_name = outer_name;
  r.setup_class = outer_class;
  return find_class(kosdk::gensym(class_name.c_str()));
}

kosdk::Class* register_linked(const std::string& class_name, int (*main_fn)()) {
  std::lock_guard guard(reg().lock);
  if (kosdk::Class* cls = find_class(kosdk::gensym(class_name.c_str()))) return cls;
  return run_main(class_name, main_fn);
}

kosdk::Class* load_class(const std::vector<std::string>& dirs, const std::string& name, std::string* why) {
  auto fail = [why](std::string w) -> kosdk::Class* {
    if (why) *why = std::move(w);
    return nullptr;
  };
  if (!valid_class_name(name)) return fail("bad class name \"" + name + "\"");
  kosdk::Symbol* const sym = kosdk::gensym(name.c_str());
  Registry& r = reg();
  std::lock_guard guard(r.lock);
  if (kosdk::Class* cls = find_class(sym)) return cls;
  // The first file found is the plug-in: if it fails to load, say why, rather than look
  // further and report no class.
  const std::string path = find_plugin_file(dirs, name);
  if (path.empty()) return fail("no class \"" + name + "\"");
  PluginFile file;
  if (!open_plugin_file(path, name, file, why)) return nullptr;
  if (file.main_fn) run_main(file.class_name, file.main_fn);
  kosdk::Class* cls = find_class(kosdk::gensym(file.class_name.c_str()));
  if (!cls) return fail(path + " registered no class");
  // A link under a name the class does not know: that class under another name.
  add_name(cls, sym);
  return find_class(sym);
}

kosdk::Object* create_instance(kosdk::Class* cls, kosdk::Symbol* name, int argc, const kosdk::Atom* argv, std::string* why) {
  if (!cls) return nullptr;
  Creation here;
  Creation* const outer = creating;
  creating = &here;
  kosdk::Object* x = nullptr;
  bool fits = true;
  if (cls->new_codes.gimme()) {
    x = reinterpret_cast<kosdk::gimme_new_fn>(cls->new_fn)(name, argc, argv);
  } else {
    TypedArg typed[kMaxTypedArgs];
    fits = cls->new_caller && convert_typed(cls->new_codes, argc, argv, typed);
    if (fits) x = cls->new_caller(cls->new_fn, typed);
  }
  creating = outer;
  if (x) return x;
  // A routine that gives up without freeing what it made leaves nothing behind.
  if (here.made) kosdk::freeobject(here.made);
  if (why) *why = fits ? "could not create \"" + std::string(name->s_name) + "\"" : std::string(name->s_name) + ": bad creation arguments";
  return nullptr;
}

void note_made(kosdk::Object* x) {
  if (creating && !creating->made) creating->made = x;
}

void note_freed(kosdk::Object* x) {
  if (creating && creating->made == x) creating->made = nullptr;
}

}  // namespace kocore

namespace kosdk {

using kocore::reg;

void setup(Class** cls, method new_fn, method free_fn, short size, method menu_fn, ...) {
  (void)menu_fn;
  kocore::Registry& r = reg();
  std::lock_guard guard(r.lock);
  r.setup_class = nullptr;
  if (cls) *cls = nullptr;
  // Only a plug-in whose main the host runs has a name to register under.
  if (r.loading_name.empty()) return;
  auto* c = r.owned.emplace_back(std::make_unique<Class>()).get();
  c->name = r.loading_name;
  c->new_fn = new_fn;
  c->free_fn = free_fn;
  c->size = size;
  va_list ap;
  va_start(ap, menu_fn);
  c->new_codes = kocore::read_codes(ap);
  va_end(ap);
  c->new_caller = kocore::typed_new_caller(c->new_codes);
  kocore::adapter::class_set_up(c);
  r.by_name[gensym(c->name.c_str())] = c;
  r.setup_class = c;
  if (cls) *cls = c;
}

void addbang(method m) { kocore::bind(kocore::selectors().bang, m, kocore::Codes{}); }
void addint(method m) { kocore::bind(kocore::selectors().int_, m, kocore::one_code(A_LONGARG)); }
void addfloat(method m) { kocore::bind(kocore::selectors().float_, m, kocore::one_code(A_FLOATARG)); }

void addmess(method m, const char* sel, ...) {
  va_list ap;
  va_start(ap, sel);
  const kocore::Codes codes = kocore::read_codes(ap);
  va_end(ap);
  kocore::bind(gensym(sel), m, codes);
}

void addinx(method m, short inlet) {
  if (Class* cls = reg().setup_class) cls->methods.bind_inlet_int(inlet, m);
}

void alias(const char* name) {
  kocore::Registry& r = reg();
  Class* cls = r.setup_class;
  if (!cls || !name || !*name) return;
  std::lock_guard guard(r.lock);
  if (kocore::add_name(cls, gensym(name))) return;
  char line[512];
  std::snprintf(line, sizeof line, "%s: alias \"%s\" refused: class %s has that name", cls->name.c_str(), name,
                kocore::find_class(gensym(name))->name.c_str());
  kocore::adapter::console_line(true, line);
}

}  // namespace kosdk
