// What the fuzzer did since its current patch was made, kept cheaply (atoms copied, no
// text) and written out as kohost script lines only when a finding needs it: the
// sequence that caused it then replays with `kohost --budget N FILE`. What a script
// cannot say (a free from inside a message, closing the OpenGL context) is written as a
// comment, and the fuzzer's own seed replays it exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/host_api.h"

namespace kofuzz {

struct Op {
  enum Kind : std::uint8_t {
    New,         // text: id, word: class, atoms: creation arguments
    Send,        // text: id, n: inlet, sel, atoms
    Box,         // text: id, n: inlet, atoms (message-box rule)
    Connect,     // text: from id, n: outlet, text2: to id, m: inlet
    Disconnect,  // as Connect
    Free,        // text: id
    Assist,      // text: id, n: kind, m: index
    MatrixNew,   // text: name, word: type, atoms: planes then dims (longs)
    MatrixFill,  // text: name, atoms: values
    MatrixSet,   // text: name, atoms: index longs, n: index count, then values
    Draw,        // text: id
    Render,      // n: width, m: height
    Camera,      // word: eye|lookat|up, atoms: x y z
    GlTrace,     // n: on
    Defer,       // n: hold
    CloseGl,
    During,      // text: what an observer did inside a message (a comment)
  };
  Kind kind;
  std::string text;
  std::string text2;
  std::string word;
  kosdk::Symbol* sel = nullptr;
  int n = 0;
  int m = 0;
  std::vector<kosdk::Atom> atoms;
};

class Sequence {
 public:
  void clear() { ops_.clear(); }
  Op& add(Op::Kind k) {
    ops_.emplace_back();
    Op& op = ops_.back();
    op.kind = k;
    return op;
  }
  std::size_t size() const { return ops_.size(); }
  const Op& at(std::size_t i) const { return ops_[i]; }
  // The ops from index `from` on were done from inside a message: they become comments.
  void mark_during(std::size_t from) {
    for (std::size_t i = from; i < ops_.size(); ++i) {
      if (ops_[i].kind == Op::During) continue;
      const std::string text = line(ops_[i]);
      ops_[i] = Op{};
      ops_[i].kind = Op::During;
      ops_[i].text = text;
    }
  }
  // The script, one line per op, the last one the op under way.
  std::string script() const;
  static std::string line(const Op& op);

 private:
  std::vector<Op> ops_;
};

}  // namespace kofuzz
