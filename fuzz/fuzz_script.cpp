// A coverage-guided fuzz target (libFuzzer): the input bytes are a patch script, fed to
// the script reader in two pieces (a line may be cut anywhere) and run against a fresh
// patch with every plug-in of the build. What the script prints is thrown away; crashes,
// sanitizer reports, leaks and timeouts are findings. Files: renders go to memory only, and
// "matrix load" reads plain names from the examples folder.
//
// Built by the fuzz preset (clang); run by `./ko fuzz script`.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "host/patch.h"
#include "script/script.h"

namespace {

class NullBuf final : public std::streambuf {
 protected:
  int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Loops and fan-out reach the budget quickly; it keeps each input short.
constexpr std::int64_t kBudget = 20000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every plug-in loaded before the first input, so that its coverage counters are known.
  kohost::Patch loader({KO_PLUGIN_DIR});
  if (DIR* d = opendir(KO_PLUGIN_DIR)) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 3 && n.compare(n.size() - 3, 3, ".so") == 0) loader.find_class(n.substr(0, n.size() - 3));
    }
    closedir(d);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NullBuf buf;
  std::ostream out(&buf), err(&buf);
  kohost::Patch patch({KO_PLUGIN_DIR});
  patch.set_delivery_budget(kBudget);
  koscript::Script script(patch, out, err);
  script.set_sandbox(true);
  script.set_base_dir(KO_EXAMPLES_DIR);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first byte says where the bytes are cut in two.
  const std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
  koscript::LineReader reader;
  reader.feed(bytes.substr(0, cut));
  script.run_ready(reader);
  reader.feed(bytes.substr(cut));
  reader.finish();
  script.run_ready(reader);
  kohost::run_deferred_on_thread();
  return 0;
}
