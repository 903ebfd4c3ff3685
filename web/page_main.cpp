// The page's entry: runs a whole script, as kohost runs a file, in a fresh module
// instance each time (classes load and print their banners anew, shared stores and the
// random generator start over). Every output line goes to the page as it is written,
// standard output and mistakes in the order they happen.
#include <emscripten/emscripten.h>

#include <ostream>
#include <streambuf>
#include <string_view>

#include "host/patch.h"
#include "script/script.h"

// web/js/library_ko.js: stream 1 standard output, 2 mistakes.
extern "C" void ko_web_output(int stream, const char* data, int size);

namespace {

// Passes every write straight on, so nothing waits in a buffer and the two streams keep
// their order.
class PageStream final : public std::streambuf {
 public:
  explicit PageStream(int stream) : stream_(stream) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    ko_web_output(stream_, &ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    ko_web_output(stream_, s, static_cast<int>(n));
    return n;
  }

 private:
  int stream_;
};

}  // namespace

// The script's bytes, size of them (NUL bytes included: the script reader says where).
extern "C" EMSCRIPTEN_KEEPALIVE int ko_page_run(const char* text, int size) {
  kohost::Patch patch;
  PageStream out_buf(1), err_buf(2);
  std::ostream out(&out_buf), err(&err_buf);
  koscript::Script script(patch, out, err);
  koscript::LineReader reader;
  reader.feed(std::string_view(text, static_cast<std::size_t>(size)));
  reader.finish();
  script.run_ready(reader);
  return script.failed() ? 1 : 0;
}
