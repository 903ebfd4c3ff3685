// Programs the benchmarks run as processes of their own (kohost on a script), timed by the
// CPU time the whole process used.
#pragma once

#include <string>
#include <vector>

namespace kobench {

struct Process {
  std::vector<std::string> argv;
  std::string out = "/dev/null";  // standard output goes here
  std::string err = "/dev/null";  // standard error
  std::vector<std::string> env;   // NAME=VALUE added to the environment
};

// Runs it to its end: the CPU seconds it used, user and system, all its threads; -1 when
// it could not start or did not exit with status 0. It gets this program's environment
// less what set_own_env set, plus its own.
double cpu_seconds(const Process& p);

// Sets a variable for this program alone, unless it is set already: the processes it runs
// do not get it.
void set_own_env(const char* name, const char* value);

// A file's whole text ("" when it cannot be read).
std::string read_file(const std::string& path);

// A new empty file in /tmp named after `stem`, removed when the program ends; "" when none
// can be made.
std::string temp_file(const std::string& stem);
// Removes a file when the program ends.
void remove_at_exit(const std::string& path);

// The value the benchmark scripts send as message i (from 1): ((i * 7919) mod 100000) /
// 1000 with three decimals, never twice the same in a row, so that an object that sends
// only changes sends every time. bench/pd_chain.sh writes the same values for Pd.
std::string send_value(int i);

}  // namespace kobench
