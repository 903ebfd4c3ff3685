/*
 * Turns the recorded ops into kohost script lines for a finding's report. line() maps each op kind
 * to exactly one line of text, and script() joins every op in order, one line each. Two local
 * helpers format atom runs and send targets.
 */
#include "fuzz/sequence.h"

#include "host/patch.h"

namespace kofuzz {

namespace {

// Appends atoms[from, to), each preceded by a space. The loop also stops at atoms.size(), so the
// default to of SIZE_MAX means "to the end", and a from at or past the end appends nothing.
void append_atoms(std::string& s, const std::vector<kosdk::Atom>& atoms, std::size_t from = 0,
                  std::size_t to = SIZE_MAX) {
  for (std::size_t i = from; i < atoms.size() && i < to; ++i) {
    s += ' ';
    s += kohost::format_atom(atoms[i]);
  }
}

// Inlet 0 is written as the bare id; any other inlet is appended after a colon. For example, text
// "x" with n 2 gives "x:2".
std::string target(const Op& op) { return op.n == 0 ? op.text : op.text + ":" + std::to_string(op.n); }

}  // namespace

std::string Sequence::line(const Op& op) {
  std::string s;
  switch (op.kind) {
    case Op::New:
      s = "new " + op.text + " " + op.word;
      append_atoms(s, op.atoms);
      break;
    case Op::Send:
    {
      // No gensym here: a report may be written while the host is stopped anywhere.
      const kosdk::Atom sel = kosdk::sym_atom(op.sel);
      // The stored selector pointer is wrapped in a symbol atom, so it is formatted by the same
      // rule as the arguments that follow it.
      s = "send " + target(op) + " " + kohost::format_atom(sel);
      append_atoms(s, op.atoms);
    }
      break;
    case Op::Box:
      s = "send " + target(op);
      append_atoms(s, op.atoms);
      break;
    case Op::Connect:
    case Op::Disconnect:
      s = std::string(op.kind == Op::Connect ? "connect " : "disconnect ") + op.text + " " + std::to_string(op.n) + " " +
          op.text2 + " " + std::to_string(op.m);
      break;
    case Op::Free:
      s = "free " + op.text;
      break;
    case Op::Assist:
      // Only an n equal to ASSIST_INLET is written as an inlet; any other kind is written as an
      // outlet, with m as the index.
      s = "assist " + op.text + (op.n == kosdk::ASSIST_INLET ? " inlet " : " outlet ") + std::to_string(op.m);
      break;
    case Op::MatrixNew:
      s = "matrix " + op.text + " " + op.word;
      append_atoms(s, op.atoms);
      break;
    case Op::MatrixFill:
      s = "matrix " + op.text + " fill";
      append_atoms(s, op.atoms);
      break;
    case Op::MatrixSet:
      s = "matrix " + op.text + " set";
      // The first n atoms are the index and the rest are the values. For example, atoms {2, 3,
      // 0.5} with n 2 give "matrix name set 2 3 = 0.5".
      append_atoms(s, op.atoms, 0, static_cast<std::size_t>(op.n));
      s += " =";
      append_atoms(s, op.atoms, static_cast<std::size_t>(op.n));
      break;
    case Op::Draw:
      s = "draw " + op.text;
      break;
    case Op::Render:
      s = "render /dev/null " + std::to_string(op.n) + " " + std::to_string(op.m);
      break;
    case Op::Camera:
      s = "camera " + op.word;
      append_atoms(s, op.atoms);
      break;
    case Op::GlTrace:
      s = op.n ? "gltrace on" : "gltrace off";
      break;
    case Op::Defer:
      s = op.n ? "defer hold" : "defer run";
      break;
    case Op::CloseGl:
      // This and During become lines starting with "#", so a replay reads them as comments.
      s = "# the OpenGL context is closed (dest_closing), the next draw makes a new one";
      break;
    case Op::During:
      s = "#   inside the message above: " + op.text;
      break;
  }
  return s;
}

// Every line, the last included, ends with a newline; an empty sequence gives an empty string.
std::string Sequence::script() const {
  std::string s;
  for (const Op& op : ops_) {
    s += line(op);
    s += '\n';
  }
  return s;
}

}  // namespace kofuzz
