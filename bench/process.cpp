/*
 * Runs other programs with posix_spawn and reports the user plus system CPU time each one used, or
 * -1 on any failure. Standard output and error go to files, and the child's environment is the
 * Process's own entries followed by this program's environment. Variables this program set for
 * itself through set_own_env are left out of that environment. Temporary files made here are
 * queued and deleted by one exit handler. send_value gives the repeatable numbers the benchmark
 * scripts send.
 */
#include "bench/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace kobench {

namespace {

// These are the names set_own_env added to this process's environment.
std::vector<std::string>& own_names() {
  static std::vector<std::string> names;
  return names;
}

std::vector<std::string>& paths_to_remove() {
  // Never destroyed: the exit handler reads it after statics are gone.
  static auto* paths = new std::vector<std::string>;
  return *paths;
}

bool is_own(const char* entry) {
  for (const std::string& n : own_names())
    if (std::strncmp(entry, n.c_str(), n.size()) == 0 && entry[n.size()] == '=') return true;
  return false;
}

}  // namespace

void set_own_env(const char* name, const char* value) {
  // A variable the user already set is kept and not recorded, so children still inherit it.
  if (std::getenv(name)) return;
  setenv(name, value, 0);
  own_names().push_back(name);
}

double cpu_seconds(const Process& p) {
  if (p.argv.empty()) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args = p.argv;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The Process's entries come first, and then the parent's entries except our own. So
  // LP_NUM_THREADS set here reaches a child only through p.env.
  std::vector<std::string> env_text(p.env);
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  for (char** e = environ; *e; ++e)
    if (!is_own(*e)) env.push_back(*e);
  env.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does no PATH search, so argv[0] must be a path to the program.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  rusage ru{};
  // A failed wait, a death by signal or a nonzero exit all give -1.
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  // For example, user time 1 s 300000 µs plus system time 0 s 200000 µs gives 1.5.
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void remove_at_exit(const std::string& path) {
  // The static is initialised once, so the handler is registered only once, however many paths are
  // queued.
  static const bool registered = [] {
    std::atexit([] {
      for (const std::string& p : paths_to_remove()) std::remove(p.c_str());
    });
    return true;
  }();
  (void)registered;
  paths_to_remove().push_back(path);
}

std::string temp_file(const std::string& stem) {
  std::string name = "/tmp/" + stem + "_XXXXXX";
  // mkstemp replaces the six X's in place. The descriptor is closed and the empty file is left for
  // the caller to fill.
  const int fd = mkstemp(name.data());
  if (fd < 0) return "";
  close(fd);
  remove_at_exit(name);
  return name;
}

std::string send_value(int i) {
  char buf[32];
  // The arithmetic is done in long because i * 7919 passes the int range for large i. For example,
  // i = 13 gives 102947 % 100000 = 2947, printed "2.947"; results stay in 0 .. 99.999.
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>((static_cast<long>(i) * 7919) % 100000) / 1000.0);
  return buf;
}

}  // namespace kobench
