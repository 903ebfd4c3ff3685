/*
 * Runs the patch-script language line by line against a Patch. run_text and run_ready pull lines
 * from a LineReader; run_line rejects NUL bytes, splits the line into pieces, and hands them to
 * one cmd_* method per command, after which deferred calls run unless held. Emissions reach
 * on_emit only while update_observer has registered it, and console lines always reach on_console;
 * both write whole lines through line_. Every mistake goes through fail, which marks the run
 * failed and reports the file and line.
 */
#include "script/script.h"

#include <cstdlib>

#include "host/patch.h"

namespace koscript {

using kohost::Emission;
using kohost::NumberToken;
using kohost::Patch;
using kohost::escape_text;
using kohost::gl_trace_off_for;
using kohost::read_number;

namespace {

// Every byte above ' ' fails the first test.
bool is_blank(char c) {
  // The cast to unsigned makes bytes above 127 count as above ' ' rather than as negative, so
  // UTF-8 bytes are never blanks.
  return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\r' || c == '\n');
}

// An id is one or more ASCII letters, digits, '_' or '-'; with no ':' allowed, send can split
// "ID:N" at its first colon.
bool valid_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Console lines are always routed to this script; emissions only when update_observer decides
// someone needs them.
Script::Script(Patch& patch, std::ostream& out, std::ostream& err) : patch_(patch), out_(out), err_(err) {
  update_observer();
  patch_.on_console(&Script::on_console, this);
}

// Every callback that carries this pointer is cleared, so the patch cannot call into a destroyed
// Script.
Script::~Script() {
  gl_trace_off_for(this);
  patch_.on_emit(nullptr, nullptr);
  patch_.on_console(nullptr, nullptr);
}

void Script::set_quiet(bool on) {
  quiet_ = on;
  update_observer();
}

void Script::count_emissions(bool on) {
  counting_ = on;
  update_observer();
}

void Script::update_observer() {
  // For example, quiet with no counting and no ko-viewnav made gives watch false, and the patch
  // gets a null observer.
  const bool watch = !quiet_ || counting_ || navigators_;
  patch_.on_emit(watch ? &Script::on_emit : nullptr, watch ? this : nullptr);
}

void Script::on_emit(void* ctx, const Emission& e) {
  auto* s = static_cast<Script*>(ctx);
  // Counted whether printed or not, but only while the observer is registered.
  ++s->emissions_;
  if (!s->quiet_) {
    const std::string& id = s->patch_.id_of(e.from);
    // An emission from an object with no id is labelled "?"; the line is written in one sputn,
    // past the stream's formatting.
    const std::string_view line = s->line_.emission(id.empty() ? std::string_view("?") : std::string_view(id), e);
    s->out_.rdbuf()->sputn(line.data(), static_cast<std::streamsize>(line.size()));
  }
  // Views are noted even in a quiet run, since camera follow needs them.
  s->note_view(e);
}

void Script::on_console(void* ctx, bool is_error, std::string_view text) {
  auto* s = static_cast<Script*>(ctx);
  const std::string_view line = s->line_.console(is_error, text);
  s->out_.rdbuf()->sputn(line.data(), static_cast<std::streamsize>(line.size()));
}

void Script::fail(LineNo line_no, const std::string& why) {
  failed_ = true;
  // Flushing first keeps the error after the output that came before it when both streams reach
  // one terminal.
  out_.flush();
  // Escaped: a script's bytes must not reach a terminal as control sequences.
  const std::string where = file_.empty() ? std::to_string(line_no) : file_ + ":" + std::to_string(line_no);
  err_ << "kohost: " << escape_text(where) << ": " << escape_text(why) << '\n';
}

bool Script::split(std::string_view line, std::vector<Piece>& out, std::string& store, std::string& why,
                   std::size_t* end) {
  const char* const begin = line.data();
  const char* const stop = begin + line.size();
  const char* p = begin;
  if (end) *end = line.size();
  store.clear();
  while (p < stop) {
    if (is_blank(*p)) {
      ++p;
      continue;
    }
    // A '#' starts a comment only where a token would start; in "a#b" it is part of the token.
    if (*p == '#') {
      if (end) *end = static_cast<std::size_t>(p - begin);
      break;
    }
    if (*p == '"') {
      // Unescaped, the quoted texts together are no longer than the line: store never moves.
      store.reserve(line.size());
      const std::size_t from = store.size();
      ++p;
      bool closed = false;
      while (p < stop) {
        const char c = *p++;
        if (c == '\\' && p < stop && (*p == '"' || *p == '\\')) {
          store += *p++;
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          store += c;
        }
      }
      if (!closed) {
        why = "unterminated quote";
        return false;
      }
      // Rejects text glued to a closing quote, such as "ab"c.
      if (p < stop && !is_blank(*p)) {
        why = "a quoted token must end at a blank";
        return false;
      }
      out.push_back({std::string_view(store).substr(from), true});
      continue;
    }
    // A bare token runs to the next blank, quotes included: a"b is one bare token.
    const char* const start = p;
    do ++p;
    while (p < stop && !is_blank(*p));
    out.push_back({std::string_view(start, static_cast<std::size_t>(p - start)), false});
  }
  return true;
}

// Copies each piece into an owned string so the tokens outlive split's local store.
bool Script::tokenize(std::string_view line, std::vector<Token>& out, std::string& why, std::size_t* end) {
  std::vector<Piece> pieces;
  std::string store;
  if (!split(line, pieces, store, why, end)) return false;
  for (const Piece& p : pieces) out.push_back({std::string(p.text), p.quoted});
  return true;
}

// A quoted "1" stays the symbol 1, while bare 1 becomes a long and 1.5 a float; a bare word that
// is not a number becomes a symbol, and only an out-of-range number fails.
bool Script::to_atom(const Piece& t, kosdk::Atom& out, std::string& why) {
  if (t.quoted) {
    out = kosdk::sym_atom(std::string(t.text).c_str());
    return true;
  }
  switch (read_number(t.text, out)) {
    case NumberToken::Long:
    case NumberToken::Float:
      return true;
    case NumberToken::OutOfRange:
      why = "number out of range: " + std::string(t.text);
      return false;
    case NumberToken::NotNumber:
      out = kosdk::sym_atom(std::string(t.text).c_str());
      return true;
  }
  return false;
}

kosdk::Object* Script::object(std::string_view id, LineNo line_no) {
  kosdk::Object* x = patch_.find(id);
  if (!x) fail(line_no, "no object \"" + std::string(id) + "\"");
  return x;
}

bool Script::parse_index(std::string_view text, int& out) {
  // At most six digits, so the value stays below 1000000 and cannot overflow; a sign or an empty
  // text is refused.
  if (text.empty() || text.size() > 6) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

void Script::run_text(std::string_view text) {
  LineReader reader;
  // finish() before running lets a last line with no line end run too.
  reader.feed(text);
  reader.finish();
  run_ready(reader);
}

void Script::run_ready(LineReader& reader) {
  std::string_view line;
  while (reader.next(line)) {
    // A line over the limit is reported under its own number and not run; lines after it still
    // run.
    if (reader.too_long())
      fail(reader.line_no(), "line longer than " + std::to_string(LineReader::kMaxLine) + " bytes");
    else
      run_line(line, reader.line_no());
  }
}

void Script::run_line(std::string_view line, LineNo line_no) {
  // A NUL would cut a name short where it meets C strings (symbols, plug-in paths).
  if (const auto nul = line.find('\0'); nul != std::string_view::npos)
    return fail(line_no, "NUL byte at column " + std::to_string(nul + 1));
  // The pieces point into line and quoted, both alive until run_line returns.
  Lent<std::vector<Piece>> lent(tokens_);
  std::vector<Piece>& t = *lent;
  std::string quoted;  // allocates only for a line with a quoted token
  std::string why;
  std::size_t comment = 0;
  if (!split(line, t, quoted, why, &comment)) {
    fail(line_no, why);
    return;
  }
  // A blank or comment-only line does nothing, not even the deferred calls.
  if (t.empty()) return;
  if (t[0].quoted) return fail(line_no, "\"" + std::string(t[0].text) + "\": a command is a bare word, not quoted");
  const std::string_view cmd = t[0].text;
  if (cmd == "new") {
    cmd_new(t, line_no);
  } else if (cmd == "send") {
    cmd_send(t, line_no);
  } else if (cmd == "connect" || cmd == "disconnect") {
    cmd_connect(t, line_no, cmd == "connect");
  } else if (cmd == "free") {
    cmd_free(t, line_no);
  } else if (cmd == "assist") {
    cmd_assist(t, line_no);
  } else if (cmd == "defer") {
    cmd_defer(t, line_no);
  } else if (run_render_command(cmd, t, line_no)) {
  } else if (cmd == "echo") {
    // The text as written, up to a comment, escaped as console lines are.
    const std::size_t from = line.find("echo") + 4;
    // From after the command word to the comment: for "  echo hi # x", from is 6 and comment 10,
    // giving " hi ", trimmed to "hi". The first "echo" is the command, since only blanks can come
    // before it.
    std::string_view rest = line.substr(from, comment > from ? comment - from : 0);
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && is_blank(rest.back())) rest.remove_suffix(1);
    out_ << line_.escaped(rest) << '\n';
  } else {
    // Returns before the deferred calls, as do the NUL, split and quoted-command failures above; a
    // failing cmd_* returns normally, so deferred calls still run.
    fail(line_no, "unknown command \"" + std::string(t[0].text) + "\"");
    return;
  }
  // With "defer run" this same line runs the held calls at once.
  if (!hold_) patch_.run_deferred();
}

void Script::cmd_new(const std::vector<Piece>& t, LineNo line_no) {
  // The id and duplicate checks come before the arguments, and nothing is created unless every
  // argument converts.
  if (t.size() < 3) return fail(line_no, "usage: new ID CLASS [ATOM ...]");
  if (t[1].quoted || !valid_id(t[1].text)) return fail(line_no, "bad id \"" + std::string(t[1].text) + "\"");
  if (patch_.find(t[1].text)) return fail(line_no, "\"" + std::string(t[1].text) + "\" exists already");
  std::vector<kosdk::Atom> args;
  std::string why;
  for (std::size_t i = 3; i < t.size(); ++i) {
    kosdk::Atom a;
    if (!to_atom(t[i], a, why)) return fail(line_no, why);
    args.push_back(a);
  }
  kosdk::Object* x = patch_.create(std::string(t[1].text), std::string(t[2].text), args, &why);
  if (!x) return fail(line_no, why);
  // The first ko-viewnav switches emission watching on for camera follow; nothing here switches it
  // off.
  if (!navigators_ && kohost::class_name(kohost::class_of(x)) == "ko-viewnav") {
    navigators_ = true;
    update_observer();
  }
}

void Script::cmd_send(const std::vector<Piece>& t, LineNo line_no) {
  if (t.size() < 3) return fail(line_no, "usage: send ID[:N] ATOM ...");
  std::string_view id = t[1].text;
  int inlet = 0;
  if (auto colon = id.find(':'); colon != std::string_view::npos) {
    // "send a:2 1" sends 1 to inlet 2 of a; without a colon the inlet is 0.
    if (!parse_index(id.substr(colon + 1), inlet)) return fail(line_no, "bad inlet in \"" + std::string(id) + "\"");
    id = id.substr(0, colon);
  }
  kosdk::Object* x = object(id, line_no);
  if (!x) return;
  // The inlet is checked against the count the patch reports for the instance.
  if (inlet >= patch_.inlets(x))
    return fail(line_no, "\"" + std::string(id) + "\" has no inlet " + std::to_string(inlet));
  Lent<std::vector<kosdk::Atom>> lent(atoms_);
  std::vector<kosdk::Atom>& atoms = *lent;
  std::string why;
  for (std::size_t i = 2; i < t.size(); ++i) {
    kosdk::Atom a;
    if (!to_atom(t[i], a, why)) return fail(line_no, why);
    atoms.push_back(a);
  }
  // Only sends that passed every check are counted.
  ++messages_;
  patch_.send_box(x, inlet, atoms);
}

void Script::cmd_connect(const std::vector<Piece>& t, LineNo line_no, bool connect) {
  int outlet = 0, inlet = 0;
  if (t.size() != 5 || !parse_index(t[2].text, outlet) || !parse_index(t[4].text, inlet))
    return fail(line_no, "usage: " + std::string(t[0].text) + " ID OUTLET ID INLET");
  kosdk::Object* from = object(t[1].text, line_no);
  // The second id is looked up only if the first was found, so one bad line reports one missing
  // object.
  kosdk::Object* to = from ? object(t[3].text, line_no) : nullptr;
  if (!from || !to) return;
  const bool ok = connect ? patch_.connect(from, outlet, to, inlet) : patch_.disconnect(from, outlet, to, inlet);
  if (!ok)
    fail(line_no, std::string(connect ? "cannot connect " : "no cord from ") + std::string(t[1].text) + " " +
                      std::string(t[2].text) + " to " + std::string(t[3].text) + " " + std::string(t[4].text));
}

void Script::cmd_free(const std::vector<Piece>& t, LineNo line_no) {
  if (t.size() != 2) return fail(line_no, "usage: free ID");
  if (kosdk::Object* x = object(t[1].text, line_no)) {
    patch_.free(x);
    // The freed id's noted views are forgotten too, so camera follow drops them.
    forget_views(std::string(t[1].text));
  }
}

void Script::cmd_assist(const std::vector<Piece>& t, LineNo line_no) {
  int index = 0;
  if (t.size() != 4 || (t[2].text != "inlet" && t[2].text != "outlet") || !parse_index(t[3].text, index))
    return fail(line_no, "usage: assist ID inlet|outlet N");
  kosdk::Object* x = object(t[1].text, line_no);
  if (!x) return;
  const int kind = t[2].text == "inlet" ? kosdk::ASSIST_INLET : kosdk::ASSIST_OUTLET;
  const std::string text = patch_.assist(x, kind, index);
  // The index is printed as parsed, so "assist a inlet 007" prints 7.
  out_ << "assist " << t[1].text << ' ' << t[2].text << ' ' << index << ':' << (text.empty() ? "" : " ")
       << escape_text(text) << '\n';
}

void Script::cmd_defer(const std::vector<Piece>& t, LineNo line_no) {
  if (t.size() != 2 || (t[1].text != "hold" && t[1].text != "run")) return fail(line_no, "usage: defer hold|run");
  // Any word but hold, that is run, releases the hold.
  hold_ = t[1].text == "hold";
}

}  // namespace koscript
