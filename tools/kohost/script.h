// The patch-script language of kohost: one command a line, run against a Patch, with
// every emission and console line written out in the order it happens.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/drawing.h"
#include "host/scene.h"
#include "host/patch.h"
#include "host/text.h"
#include "tools/kohost/lines.h"

namespace kohost {

class Script {
 public:
  Script(Patch& patch, std::ostream& out, std::ostream& err);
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
  const Camera& camera() const { return camera_; }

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
  void note_view(const Emission& e);
  void follow_view(const SentView& view);
  void forget_views(const std::string& id);
  static void on_gl(void* ctx, std::string_view line);

  static void on_emit(void* ctx, const Emission& e);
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

  Patch& patch_;
  LineBuffer line_;  // every emission and console line is built here and written at once
  std::ostream& out_;
  std::ostream& err_;
  std::string file_;
  bool failed_ = false;
  bool hold_ = false;
  Camera camera_;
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

}  // namespace kohost
