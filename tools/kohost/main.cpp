// kohost [-p DIR]... [-q] [--stats] [--gltrace] [--budget N] [SCRIPT.kpat ...]: runs patch scripts, or
// standard input. kohost [-p DIR]... --list | --describe CLASS: what the plug-ins offer.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "host/patch.h"
#include "script/script.h"

namespace {

std::string exe_dir() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Standard output with a buffer of its own: an emission line is one copy into it, not a
// locked stdio call. The first write that fails is remembered with its reason, and what
// follows is dropped, so that a full disk or a closed descriptor is reported once.
class OutBuf : public std::streambuf {
 public:
  OutBuf() { setp(buf_, buf_ + sizeof buf_); }
  int error() const { return error_; }
  void fail(int error) {
    if (!error_) error_ = error;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const char* p = pbase();
    const char* const end = pptr();
    while (!error_ && p < end) {
      const ssize_t n = write(STDOUT_FILENO, p, static_cast<std::size_t>(end - p));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail(n < 0 ? errno : EIO);
      else p += n;
    }
    setp(buf_, buf_ + sizeof buf_);
    return !error_;
  }

  char buf_[64 * 1024];
  int error_ = 0;
};

// A descriptor among 0, 1 and 2 that is closed would be taken by the next file opened
// (a script, a plug-in, a picture being written), and output meant for the terminal would
// land in it: each closed one is held by /dev/null. True for those that were closed.
struct ClosedStd {
  bool in = false, out = false;
};
ClosedStd hold_closed_std() {
  ClosedStd closed;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, the smaller ones being open by now.
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) continue;
    if (fd == 0) closed.in = true;
    if (fd == 1) closed.out = true;
  }
  return closed;
}

// Says once that standard output could not be written.
class OutputCheck {
 public:
  explicit OutputCheck(OutBuf& buf) : buf_(buf) {}
  // False once output has failed; the first time, says why on standard error.
  bool ok() {
    if (!buf_.error()) return true;
    if (!reported_) {
      std::cerr << "kohost: cannot write standard output: " << std::strerror(buf_.error()) << '\n';
      reported_ = true;
    }
    return false;
  }

 private:
  OutBuf& buf_;
  bool reported_ = false;
};

// Runs a script file ("-": standard input) line by line as its bytes arrive, so that a
// pipe or a terminal is answered at once. False, with the reason, when it cannot be read;
// the lines read until then have run.
bool run_file(koscript::Script& script, const std::string& path, bool stdin_closed, OutputCheck& output,
              std::string& why) {
  const bool is_stdin = path == "-";
  if (is_stdin && stdin_closed) {
    why = std::string("cannot read: ") + std::strerror(EBADF);
    return false;
  }
  const int fd = is_stdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  koscript::LineReader reader;
  bool ok = true;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A directory gives EISDIR here.
      why = std::string("cannot read: ") + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    reader.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    script.run_ready(reader);
    std::cout.flush();
    output.ok();
  }
  reader.finish();
  script.run_ready(reader);
  std::cout.flush();
  output.ok();
  if (!is_stdin) close(fd);
  return ok;
}

constexpr const char* kUsage =
    "usage: kohost [-p DIR]... [-q] [--stats] [--gltrace] [--budget N] [SCRIPT.kpat ...]\n"
    "       kohost [-p DIR]... --list | --describe CLASS\n"
    "       kohost --version | --help\n";

// A mistake on the command line: what it is, then the usage.
int usage(const std::string& what) {
  std::cerr << "kohost: " << kohost::escape_text(what) << '\n' << kUsage;
  return 2;
}

void help() {
  std::cout << kUsage
            << "Runs patch scripts, or the commands on standard input when no script is given.\n"
               "  -p DIR            look for plug-ins (NAME.so) in DIR as well\n"
               "  -q, --quiet       print no emissions (console and error lines still print)\n"
               "  --stats           end with a line on standard error: the messages the script\n"
               "                    sent and the emissions they caused\n"
               "  --gltrace         print the OpenGL calls the drawing objects make\n"
               "  --budget N        deliveries one message from outside (a script line, a deferred\n"
               "                    call, a draw) may cause, default "
            << kohost::Patch::kDefaultDeliveryBudget
            << ";\n"
               "                    past it the rest of that message's work is dropped with one\n"
               "                    error line naming the object and the message where it stopped\n"
               "  --list            print every class on the plug-in path (a second name marked)\n"
               "  --describe CLASS  print a class's inlets, outlets and messages, read from it\n"
               "  --version         print the version\n";
}

// A whole positive decimal number.
bool read_budget(const char* text, std::int64_t& out) {
  const char* end = text + std::strlen(text);
  const auto r = std::from_chars(text, end, out);
  return r.ec == std::errc() && r.ptr == end && out >= 1;
}

// Reads the command line and does what it asks; the exit status.
int run(int argc, char** argv, OutputCheck& output, const ClosedStd& closed) {
  std::vector<std::string> dirs;
  std::vector<std::string> scripts;
  bool gltrace = false, list = false, quiet = false, stats = false, describing = false;
  std::string describe;
  std::int64_t budget = kohost::Patch::kDefaultDeliveryBudget;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-p") {
      // An empty name (as "$UNSET" gives) is no folder; joined with "/NAME.so" it would be the root.
      if (++i >= argc || !*argv[i]) return usage("-p needs a folder");
      dirs.push_back(argv[i]);
    } else if (a == "--budget") {
      if (++i >= argc) return usage("--budget needs a number of deliveries");
      if (!read_budget(argv[i], budget))
        return usage(std::string("--budget takes a whole number from 1 up, not \"") + argv[i] + "\"");
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a == "--stats") {
      stats = true;
    } else if (a == "--gltrace") {
      gltrace = true;
    } else if (a == "--list") {
      list = true;
    } else if (a == "--describe") {
      if (++i >= argc) return usage("--describe needs a class name");
      // An empty name is still a name to describe (and refuse), never a script run.
      describing = true;
      describe = argv[i];
    } else if (a == "--version") {
      std::cout << "kohost " KO_VERSION "\n";
      return 0;
    } else if (a == "-h" || a == "--help") {
      help();
      return 0;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return usage("unknown option \"" + a + "\"");
    } else {
      scripts.push_back(a);
    }
  }
  if ((list || describing) && !scripts.empty()) return usage("--list and --describe run no script");
  if (list && describing) return usage("--list and --describe go one at a time");

  // KOHOST_PATH is read by the patch after these; the build's own plug-ins come last.
  kohost::Patch patch(dirs);
  patch.add_plugin_dir(exe_dir() + "/../plugins");
  bool failed = false;
  if (list || describing) {
    failed = list ? !koscript::list_classes(patch, std::cout, std::cerr)
                  : !koscript::describe_class(patch, describe, std::cout, std::cerr);
  } else {
    patch.set_delivery_budget(budget);
    // Standard output is flushed after every chunk of script read, and before any mistake
    // goes to standard error.
    koscript::Script script(patch, std::cout, std::cerr);
    script.set_gltrace(gltrace);
    script.set_quiet(quiet);
    script.count_emissions(stats);
    if (scripts.empty()) scripts.push_back("-");
    for (const std::string& path : scripts) {
      // With several scripts a mistake says which one it is in.
      if (scripts.size() > 1) script.name_file(path);
      // Files a script names (images it loads, pictures it renders) sit beside it.
      const auto slash = path.rfind('/');
      script.set_base_dir(path == "-" || slash == std::string::npos ? "" : path.substr(0, slash));
      std::string why;
      if (!run_file(script, path, closed.in, output, why)) {
        std::cout.flush();
        std::cerr << "kohost: " << kohost::escape_text(path) << ": " << kohost::escape_text(why) << '\n';
        failed = true;
      }
    }
    failed = failed || script.failed();
    if (stats) {
      std::cout.flush();
      std::cerr << "kohost: " << script.messages() << " messages, " << script.emissions() << " emissions\n";
    }
  }
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const ClosedStd closed = hold_closed_std();
  OutBuf out_buf;
  if (closed.out) out_buf.fail(EBADF);
  std::ios::sync_with_stdio(false);
  std::streambuf* const std_buf = std::cout.rdbuf(&out_buf);
  OutputCheck output(out_buf);
  output.ok();
  int status = run(argc, argv, output, closed);
  std::cout.flush();
  if (!output.ok() && status == 0) status = 1;
  std::cout.rdbuf(std_buf);
  return status;
}
