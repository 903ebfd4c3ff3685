// The patch-script language of kohost, as a library (koscript) for kohost, the web build,
// the tools, the tests and the fuzzers: its lines read as they arrive, each command run
// against a Patch with every emission and console line written out in the order it
// happens, and what the plug-ins on a path offer (kohost --list and --describe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/drawing.h"
#include "host/patch.h"

namespace koscript {

// Line numbers count from 1; 64 bits cannot run out.
using LineNo = std::uint64_t;

// Splits script bytes into lines as they arrive: a line ends at LF, CRLF or a lone CR,
// and a UTF-8 byte order mark at the very start is dropped. Bytes may come in pieces of
// any size (a pipe, a terminal), so a CR at the end of one piece and an LF at the start
// of the next still end one line.
class LineReader {
 public:
  // Longer lines are not kept: they come out empty and marked too long.
  static constexpr std::size_t kMaxLine = std::size_t{1} << 20;

  // Adds bytes; the lines they complete become available from next().
  void feed(std::string_view bytes);
  // No more bytes will come: a last line without an end becomes available.
  void finish() { finished_ = true; }

  // The next complete line, without its end. False when none is ready. The view holds
  // until the next call of next() or feed().
  bool next(std::string_view& line);
  bool next(std::string& line) {
    std::string_view v;
    if (!next(v)) return false;
    line.assign(v);
    return true;
  }
  // The number of the line next() returned last.
  LineNo line_no() const { return line_no_; }
  // Whether that line was longer than kMaxLine (its text is then empty).
  bool too_long() const { return too_long_; }

 private:
  bool take_bom();
  std::size_t line_end(std::size_t from) const;

  std::string buf_;
  std::size_t start_ = 0;      // first byte of buf_ not yet returned
  std::size_t scanned_ = 0;    // buf_ holds no line end before this
  std::size_t dropped_ = 0;    // bytes of an overlong line already thrown away
  bool at_start_ = true;       // nothing returned or dropped yet: a BOM may come
  bool skip_lf_ = false;       // the last line ended at a CR; an LF right after belongs to it
  bool finished_ = false;
  bool too_long_ = false;
  LineNo line_no_ = 0;
};

// Runs script lines against a patch: one command a line, every emission and console line
// written out in the order it happens.
class Script {
 public:
  Script(kohost::Patch& patch, std::ostream& out, std::ostream& err);
  ~Script();
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  // Runs one line; line_no only labels mistakes. Deferred calls run afterwards unless held.
  void run_line(std::string_view line, LineNo line_no);
  // Runs every line of a text.
  void run_text(std::string_view text);
  // Runs the lines the reader has ready.
  void run_ready(LineReader& reader);
  // Mistakes read "kohost: FILE:LINE: ..." while a file is named, else "kohost: LINE: ...".
  void name_file(std::string file) { file_ = std::move(file); }
  // True once any line was a mistake.
  bool failed() const { return failed_; }
  // Prints every OpenGL call of a drawing object as a "gl: ..." line.
  void set_gltrace(bool on);
  // Emissions are not printed (console and error lines still are).
  void set_quiet(bool on);
  // Counts the emissions, printed or not.
  void count_emissions(bool on);
  // Messages the script's send lines delivered, and emissions counted so far.
  std::uint64_t messages() const { return messages_; }
  std::uint64_t emissions() const { return emissions_; }
  // Relative file names in matrix load and render are taken from this folder ("" for the
  // current one).
  void set_base_dir(std::string dir) { base_dir_ = std::move(dir); }
  // For scripts from an untrusted source (a fuzzer): "render" draws into memory, at most
  // 64 pixels a side, and writes no file; "matrix load" reads only a plain file name from
  // the base folder.
  void set_sandbox(bool on) { sandbox_ = on; }
  // The camera render uses now (placed by hand or following an object).
  const kohost::Camera& camera() const { return camera_; }

  // A line's tokens: blanks separate them, a '#' that starts one starts a comment, and a
  // token in double quotes is a symbol (escapes \" and \\). False, with the reason, for
  // a quote left open or not ended at a blank. end, when given, gets where the tokens end:
  // the comment's '#', or the line's end.
  struct Token {
    std::string text;
    bool quoted;
  };
  static bool tokenize(std::string_view line, std::vector<Token>& out, std::string& why,
                       std::size_t* end = nullptr);
  // The same tokens as views, which a script line reads without copying them: of the line,
  // or for a quoted one of `store`, which gets the quoted texts without their escapes.
  // Both must outlive the pieces.
  struct Piece {
    std::string_view text;
    bool quoted;
  };
  static bool split(std::string_view line, std::vector<Piece>& out, std::string& store, std::string& why,
                    std::size_t* end = nullptr);
  // A token as an atom: quoted, a symbol; else a long, a float or a symbol by its shape.
  static bool to_atom(const Piece& t, kosdk::Atom& out, std::string& why);
  static bool to_atom(const Token& t, kosdk::Atom& out, std::string& why) {
    return to_atom(Piece{t.text, t.quoted}, out, why);
  }

 private:
  void fail(LineNo line_no, const std::string& why);
  kosdk::Object* object(std::string_view id, LineNo line_no);
  bool parse_index(std::string_view text, int& out);

  void cmd_new(const std::vector<Piece>& t, LineNo line_no);
  void cmd_send(const std::vector<Piece>& t, LineNo line_no);
  void cmd_connect(const std::vector<Piece>& t, LineNo line_no, bool connect);
  void cmd_free(const std::vector<Piece>& t, LineNo line_no);
  void cmd_assist(const std::vector<Piece>& t, LineNo line_no);
  void cmd_defer(const std::vector<Piece>& t, LineNo line_no);
  // matrix, draw, gltrace, camera, render (script_render.cpp); false for other commands.
  bool run_render_command(std::string_view cmd, const std::vector<Piece>& t, LineNo line_no);
  void cmd_matrix(const std::vector<Piece>& t, LineNo line_no);
  void cmd_draw(const std::vector<Piece>& t, LineNo line_no);
  void cmd_gltrace(const std::vector<Piece>& t, LineNo line_no);
  void cmd_camera(const std::vector<Piece>& t, LineNo line_no);
  void cmd_render(const std::vector<Piece>& t, LineNo line_no);
  std::string path_of(std::string_view name) const;
  // The last eye, point looked at and up vector each object sent (outlets 1, 0 and 2, three
  // numbers each), for camera follow.
  struct SentView {
    double v[3][3] = {};
    bool sent[3] = {};
  };
  void note_view(const kohost::Emission& e);
  void follow_view(const SentView& view);
  void forget_views(const std::string& id);
  static void on_gl(void* ctx, std::string_view line);

  static void on_emit(void* ctx, const kohost::Emission& e);
  // Watches emissions only when something needs them (printing, counting, a navigator the
  // camera may follow), so that a quiet run's messages take the host's fast path.
  void update_observer();
  static void on_console(void* ctx, bool is_error, std::string_view text);

  // A vector kept between lines and lent to one line at a time, so that once it has grown
  // a line allocates nothing for its tokens or atoms. A nested lender finds it empty.
  template <class C>
  class Lent {
   public:
    explicit Lent(C& keep) : keep_(keep), v_(std::move(keep)) { v_.clear(); }
    ~Lent() { keep_ = std::move(v_); }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    C& operator*() { return v_; }

   private:
    C& keep_;
    C v_;
  };

  kohost::Patch& patch_;
  kohost::LineBuffer line_;  // every emission and console line is built here and written at once
  std::ostream& out_;
  std::ostream& err_;
  std::string file_;
  bool failed_ = false;
  bool hold_ = false;
  kohost::Camera camera_;
  std::string follow_;  // id of the object the camera follows
  std::map<std::string, SentView, std::less<>> views_;
  std::string base_dir_;
  bool sandbox_ = false;
  bool quiet_ = false;
  bool counting_ = false;
  bool navigators_ = false;  // a ko-viewnav was made: its views are kept for camera follow
  std::uint64_t messages_ = 0;
  std::uint64_t emissions_ = 0;
  std::vector<Piece> tokens_;
  std::vector<kosdk::Atom> atoms_;
};

// kohost --list and kohost --describe CLASS: what the plug-ins on the path offer, read
// from the classes themselves.

// Every class name found on the patch's plug-in path, one a line, sorted; a second name
// of a class reads "NAME (alias of CLASS)". Every plug-in is loaded to learn its names;
// one that does not load is reported on err, and the result is then false.
bool list_classes(kohost::Patch& patch, std::ostream& out, std::ostream& err);

// A class's names, its creation arguments, the inlets and outlets of an instance made
// without arguments with their assist texts, and every message it binds with its argument
// types. False, with the reason on err, when there is no such class.
bool describe_class(kohost::Patch& patch, const std::string& name, std::ostream& out, std::ostream& err);

// The argument codes of a binding as words: int, float, [int], [float] (optional, 0 when
// left out), "atom ..." (anything); "" for none.
std::string argument_types(const std::vector<short>& codes);

}  // namespace koscript
