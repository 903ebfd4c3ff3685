// Drives every plug-in of a folder with random patches and messages (see runner.h) to
// show that no input crashes, hangs, trips the sanitizers or stalls the host. A seed
// replays a run: classes go in name order, selectors in the order each class binds them.
//
//   ko_fuzz [--plugins DIR] [--seed N] [--messages N] [--drawing-messages N] [--seconds S]
//           [--only NAME,...] [--budget N] [--limit-ms MS] [--show-ms MS] [--out DIR] [--dict FILE]
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/report.h"
#include "fuzz/runner.h"
#include "host/patch.h"

namespace {

constexpr const char* kUsage =
    "usage: ko_fuzz [--plugins DIR] [--seed N] [--messages N] [--drawing-messages N] [--seconds S]\n"
    "               [--only NAME,...] [--budget N] [--limit-ms MS] [--show-ms MS] [--out DIR]\n"
    "               [--dict FILE]\n"
    "  --plugins DIR   the plug-in folder (default: this build's)\n"
    "  --seed N        the run's seed (default 1); each class's sequence depends only on it\n"
    "  --messages N    messages per class (default 3000; with --seconds alone, no limit)\n"
    "  --drawing-messages N  messages per drawing class, whose draws cost more (default:\n"
    "                  as --messages)\n"
    "  --seconds S     time for the whole run, shared out evenly between the classes\n"
    "  --only A,B      these classes only (a finding names the one to replay)\n"
    "  --budget N      deliveries per message from outside (default 1024)\n"
    "  --limit-ms MS   CPU time one step may take (default 100; multiplied under the\n"
    "                  sanitizers (10) or valgrind (100), or by KO_FUZZ_TIME_SCALE)\n"
    "  --show-ms MS    list every step slower than MS (no finding)\n"
    "  --out DIR       where finding scripts go (default .)\n"
    "  --dict FILE     write a libFuzzer dictionary of the script language and every\n"
    "                  class's names and selectors, and stop\n";

// Returns the folder's entries that end in .so, with the suffix removed and sorted by name so that
// classes run in the same order on every run. A folder that cannot be opened gives an empty list.
std::vector<std::string> plugin_names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // The size > 3 test skips an entry named just ".so". For example, "foo.so" gives "foo".
      if (n.size() > 3 && n.compare(n.size() - 3, 3, ".so") == 0) names.push_back(n.substr(0, n.size() - 3));
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Splits on commas and drops empty pieces. "a,,b," gives {"a","b"}, and "" gives nothing.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    // find returns npos once no comma is left. Clamping it to the size makes the last piece end at
    // the string's end, and start then passes s.size() by one, which ends the loop.
    const std::size_t comma = std::min(s.find(',', start), s.size());
    if (comma > start) out.push_back(s.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

// One dictionary entry, escaped as libFuzzer reads it.
std::string dict_entry(const std::string& text) {
  std::string s = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "\"";
}

bool write_dict(const std::string& path, const std::vector<kofuzz::ClassInfo>& classes) {
  // These are fixed tokens of the script language and edge-case numbers. Each class's name, its
  // selectors, and each selector with an @ prefix (as a creation key) are added below.
  std::vector<std::string> words = {"new ", "send ", "connect ", "disconnect ", "free ", "assist ", " inlet ",
                                    " outlet ", "matrix ", " fill ", " set ", " = ", " load ", "draw ", "gltrace on",
                                    "gltrace off", "camera eye ", "camera lookat ", "camera up ", "camera follow ",
                                    "render x.png ", "defer hold", "defer run", "echo ", "char", "long", "float32",
                                    "float64", "nan", "inf", "-inf", "\n", "\r\n", "\r", "\xEF\xBB\xBF", "#", "\"",
                                    ":1", ":2", "-1", "0.5", "1e+38", "2147483647", "-2147483648", "65537", "@"};
  for (const auto& c : classes) {
    words.push_back(c.name);
    for (kosdk::Symbol* s : c.selectors) {
      words.push_back(s->s_name);
      words.push_back(std::string("@") + s->s_name);
    }
  }
  // Sorting and then unique removes duplicates, such as a selector bound by several classes. It
  // also makes the file's order independent of the order of the classes.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::ofstream f(path);
  for (const std::string& w : words) f << dict_entry(w) << '\n';
  // Returns false if opening the file or any write failed; the stream's state records both.
  return static_cast<bool>(f);
}

}  // namespace

// Parses the options into Settings and loads every plug-in to learn its selectors. It then either
// writes the dictionary or fuzzes each chosen class in name order. The exit status is 0 with no
// findings, 1 on findings or a load failure, and 2 on bad usage.
int main(int argc, char** argv) {
  kofuzz::Settings s;
  s.plugin_dir = KO_PLUGIN_DIR;
  std::vector<std::string> only;
  std::string out_dir = ".", dict;
  bool messages_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    // need() takes the option's value and advances i past it. An option given last with no value
    // prints the usage and exits with status 2.
    auto need = [&]() {
      if (!value) {
        std::fputs(kUsage, stderr);
        std::exit(2);
      }
      ++i;
      return std::string(value);
    };
    if (a == "--plugins") {
      s.plugin_dir = need();
    } else if (a == "--seed") {
      // strtoull, strtoll and atof give 0 for text that is not a number, so a malformed value is
      // taken as zero rather than refused.
      s.seed = std::strtoull(need().c_str(), nullptr, 10);
    } else if (a == "--messages") {
      s.messages = std::strtoll(need().c_str(), nullptr, 10);
      messages_given = true;
    } else if (a == "--drawing-messages") {
      s.drawing_messages = std::strtoll(need().c_str(), nullptr, 10);
    } else if (a == "--seconds") {
      s.seconds = std::atof(need().c_str());
    } else if (a == "--only") {
      only = split(need());
    } else if (a == "--budget") {
      // Every message gets at least one delivery: --budget 0 or a negative value becomes 1.
      s.budget = std::max<std::int64_t>(1, std::strtoll(need().c_str(), nullptr, 10));
    } else if (a == "--limit-ms") {
      s.limit_ms = std::atof(need().c_str());
    } else if (a == "--show-ms") {
      s.show_ms = std::atof(need().c_str());
    } else if (a == "--out") {
      out_dir = need();
    } else if (a == "--dict") {
      dict = need();
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // With --seconds and no --messages, only time ends each class's run. An explicit --messages
  // still limits the count alongside the deadline.
  if (s.seconds > 0 && !messages_given) s.messages = INT64_MAX;

  // Every plug-in in the folder, each name it answers to (ko-tobearing too), loaded up
  // front so that loading is no message's cost.
  std::vector<kofuzz::ClassInfo> classes;
  {
    // This loader patch lives only for this block. From each class, only the name, the drawing
    // flag and the selector symbols from gensym are kept.
    kohost::Patch loader({s.plugin_dir});
    for (const std::string& name : plugin_names(s.plugin_dir)) {
      std::string why;
      kosdk::Class* cls = loader.find_class(name, &why);
      // A single plug-in that fails to load stops the whole run with status 1 and prints the
      // loader's reason.
      if (!cls) {
        std::fprintf(stderr, "ko_fuzz: %s\n", why.c_str());
        return 1;
      }
      kofuzz::ClassInfo info;
      info.name = name;
      const kohost::ClassInfo about = kohost::class_info(cls);
      info.drawing = about.draws;
      // The selectors are kept in the order class_info lists the methods. That order is the order
      // the fuzzer's choices index into, so it is part of what a seed replays.
      for (const kohost::MethodInfo& m : about.methods) info.selectors.push_back(kosdk::gensym(m.selector.c_str()));
      classes.push_back(std::move(info));
    }
  }
  if (classes.empty()) {
    std::fprintf(stderr, "ko_fuzz: no plug-ins in %s\n", s.plugin_dir.c_str());
    return 1;
  }
  // --dict needs the loaded class list but does no fuzzing; the result of writing the file decides
  // the exit status.
  if (!dict.empty()) return write_dict(dict, classes) ? 0 : 1;
  std::vector<const kofuzz::ClassInfo*> chosen;
  // chosen keeps the name order of classes, not the order the names were given to --only.
  for (const auto& c : classes)
    if (only.empty() || std::find(only.begin(), only.end(), c.name) != only.end()) chosen.push_back(&c);
  // A count mismatch means some --only name matched no class. A name listed twice also fails this
  // check, because it matches only one class.
  if (chosen.size() != (only.empty() ? classes.size() : only.size())) {
    std::fprintf(stderr, "ko_fuzz: --only names a class that is not in %s\n", s.plugin_dir.c_str());
    return 2;
  }
  // The time is split evenly between the chosen classes: --seconds 60 over 4 classes gives each
  // one 15 s.
  if (s.seconds > 0) s.seconds /= static_cast<double>(chosen.size());

  kofuzz::Reporter reporter(out_dir);
  // The Reporter is declared before the Runner, so it is destroyed after it. The patch freed in
  // ~Runner is therefore still covered by the watchdog and the crash handlers.
  kofuzz::Runner runner(s, classes, reporter);
  // The first figure is the effective limit. With --limit-ms 100 under a sanitizer build (scale
  // 10), it prints 1000 ms.
  std::printf("ko_fuzz: seed %llu, %zu classes, step limit %.0f ms of CPU time (%.0f ms scaled by %g)\n",
              static_cast<unsigned long long>(s.seed), chosen.size(), s.limit_ms * kofuzz::time_scale(), s.limit_ms,
              kofuzz::time_scale());
  std::fflush(stdout);
  std::int64_t messages = 0, steps = 0, findings = 0;
  // Wall-clock time is used only for the printed durations. The per-step limit is measured in
  // thread CPU time inside the runner.
  const std::int64_t t0 = kofuzz::Reporter::now_ns();
  for (const kofuzz::ClassInfo* c : chosen) {
    const std::int64_t c0 = kofuzz::Reporter::now_ns();
    // Each class runs against the full class list, so its rounds may also create objects of other
    // classes.
    const kofuzz::Totals t = runner.run(*c);
    const double secs = static_cast<double>(kofuzz::Reporter::now_ns() - c0) / 1e9;
    std::printf(
        "ko_fuzz: %-18s %9lld messages %9lld steps %6lld rounds in %7.1f s; %lld emissions, %lld console lines, "
        "%lld draws repeated; slowest step %.2f ms: %s\n",
        c->name.c_str(), static_cast<long long>(t.messages), static_cast<long long>(t.steps),
        static_cast<long long>(t.rounds), secs, static_cast<long long>(t.emissions),
        static_cast<long long>(t.console_lines), static_cast<long long>(t.repeats), t.max_step_ms,
        t.slowest.c_str());
    std::fflush(stdout);
    messages += t.messages;
    steps += t.steps;
    findings += t.findings;
  }
  std::printf("ko_fuzz: %lld messages, %lld steps, %zu classes in %.1f s: %lld findings\n",
              static_cast<long long>(messages), static_cast<long long>(steps), chosen.size(),
              static_cast<double>(kofuzz::Reporter::now_ns() - t0) / 1e9, static_cast<long long>(findings));
  // Any finding makes the exit status 1.
  return findings == 0 ? 0 : 1;
}
