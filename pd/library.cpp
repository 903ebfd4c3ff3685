// The Pd library `ko`: ko.pd_linux, loaded with -lib ko or [declare -lib ko]. It carries
// the host API that the plug-ins import, under our host library's name, so the unchanged
// ko-*.so files bind to it; and it teaches Pd to create their classes: a loader finds
// NAME.so in KOHOST_PATH and in the plugins/ folder beside the library, runs its main once
// and makes the class creatable by its name and by its other names. With GEM loaded, the
// drawing objects draw in its chain (gem.h).
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/classes.h"
#include "core/plugin_file.h"
#include "pd/gem.h"
#include "pd/pd_host.h"

// Pd's loader interface; the header has no C++ guard of its own.
extern "C" {
#include <s_stuff.h>
}

namespace kopd {

namespace {

std::string dir_of_library;
std::vector<std::string> plugin_dirs;  // KOHOST_PATH, then plugins/ beside the library

// The folder ko.pd_linux sits in.
std::string own_dir() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&own_dir), &info) || !info.dli_fname) return ".";
  char real[PATH_MAX];
  std::string path = realpath(info.dli_fname, real) ? real : info.dli_fname;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Pd asks every loader about a name it has no class for, once per folder on its search
// path; the answer does not depend on the folder.
int load(t_canvas*, const char* classname, const char*) {
  const std::string name = classname ? classname : "";
  if (!kocore::valid_class_name(name)) return 0;
  if (kocore::find_class(sym(gensym(name.c_str()))) || is_unavailable(name)) return 1;
  // Not ours: another loader may know it.
  if (kocore::find_plugin_file(plugin_dirs, name).empty()) return 0;
  std::string why;
  if (!kocore::load_class(plugin_dirs, name, &why)) {
    // Said each time one is created, rather than once per search folder now.
    add_unavailable(name, "ko: " + why);
  }
  return 1;
}

}  // namespace

const std::string& library_dir() { return dir_of_library; }

}  // namespace kopd

extern "C" __attribute__((visibility("default"))) void ko_setup(void) {
  static bool done = false;
  if (done) return;
  done = true;
  kopd::dir_of_library = kopd::own_dir();
  kopd::plugin_dirs = kocore::split_path(std::getenv("KOHOST_PATH"));
  kopd::plugin_dirs.push_back(kopd::dir_of_library + "/plugins");
  kopd::setup_proxies();
  kopd::gem::setup();
  sys_register_loader(kopd::load);
  std::string from;
  for (const std::string& dir : kopd::plugin_dirs) from += (from.empty() ? "" : ":") + dir;
  post("ko " KO_VERSION ": kohost's plug-ins as Pd objects, from %s", from.c_str());
}
