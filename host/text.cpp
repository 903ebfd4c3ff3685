#include "host/patch.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kohost {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Sign, digits with at most one point, then an optional exponent. Sets whether a point
// or an exponent was present.
bool decimal_shape(std::string_view t, bool& has_point_or_exp) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (is_digit(t[i]))
      ++digits;
    else if (t[i] == '.' && !point)
      point = true;
    else
      break;
  }
  if (digits == 0) return false;
  bool exp = false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    exp = true;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t ed = 0;
    for (; i < t.size() && is_digit(t[i]); ++i) ++ed;
    if (ed == 0) return false;
  }
  has_point_or_exp = point || exp;
  return i == t.size();
}

}  // namespace

namespace {

constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The common shapes in one pass: a sign, digits and at most one point, no exponent. A
// fraction whose digits together stay below 2^24 with at most ten after the point is an
// exact float divided by an exact power of ten, rounded once as from_chars rounds. False
// for anything else, which takes the general reading.
bool read_simple(std::string_view t, NumberToken& kind, kosdk::Atom& out) {
  const char* p = t.data();
  const char* const end = p + t.size();
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  const char* const first = p;
  const char* point = nullptr;
  std::uint64_t m = 0;  // wraps past 19 digits, which are refused below
  for (; p < end; ++p) {
    const auto d = static_cast<unsigned>(*p - '0');
    if (d <= 9) {
      m = m * 10 + d;
    } else if (*p == '.' && !point) {
      point = p;
    } else {
      return false;
    }
  }
  const auto digits = (end - first) - (point ? 1 : 0);
  if (digits == 0 || digits > 18) return false;
  const int after_point = point ? static_cast<int>(end - point - 1) : -1;
  if (after_point < 0) {
    const std::int64_t v = negative ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
      kind = NumberToken::OutOfRange;
      return true;
    }
    out = kosdk::long_atom(static_cast<std::int32_t>(v));
    kind = NumberToken::Long;
    return true;
  }
  if (m >= (std::uint64_t{1} << 24) || after_point > 10) return false;
  const float f = static_cast<float>(m) / kPow10[after_point];
  out = kosdk::float_atom(negative ? -f : f);
  kind = NumberToken::Float;
  return true;
}

// Everything else, kept out of the common shapes' way.
[[gnu::noinline]] NumberToken read_general(std::string_view t, kosdk::Atom& out);

}  // namespace

NumberToken read_number(std::string_view t, kosdk::Atom& out) {
  if (NumberToken kind; read_simple(t, kind, out)) return kind;
  return read_general(t, out);
}

namespace {

NumberToken read_general(std::string_view t, kosdk::Atom& out) {
  if (t == "nan" || t == "inf" || t == "-inf") {
    out = kosdk::float_atom(t == "nan"   ? std::numeric_limits<float>::quiet_NaN()
                             : t == "inf" ? std::numeric_limits<float>::infinity()
                                          : -std::numeric_limits<float>::infinity());
    return NumberToken::Float;
  }
  bool fractional = false;
  if (!decimal_shape(t, fractional)) return NumberToken::NotNumber;
  // from_chars takes no '+'.
  const std::string_view digits = t[0] == '+' ? t.substr(1) : t;
  const char* end = digits.data() + digits.size();
  if (!fractional) {
    std::int32_t v = 0;
    if (std::from_chars(digits.data(), end, v).ec != std::errc()) return NumberToken::OutOfRange;
    out = kosdk::long_atom(v);
    return NumberToken::Long;
  }
  // Read straight to single precision, so the value is rounded once. Past the range of
  // floats from_chars gives up; strtof tells overflow (out of range) from underflow
  // (read as the nearest float, 0 or a subnormal).
  float f = 0;
  if (std::from_chars(digits.data(), end, f).ec != std::errc()) {
    f = std::strtof(std::string(t).c_str(), nullptr);
    if (std::isinf(f)) return NumberToken::OutOfRange;
  }
  out = kosdk::float_atom(f);
  return NumberToken::Float;
}

}  // namespace

namespace {

// Writes a float as format_float describes; at most 16 bytes.
char* write_float(char* p, float f) {
  if (std::isnan(f)) return std::copy_n("nan", 3, p);
  if (std::isinf(f)) return f > 0 ? std::copy_n("inf", 3, p) : std::copy_n("-inf", 4, p);
  char* end = std::to_chars(p, p + 16, f).ptr;
  for (char* q = p; q < end; ++q)
    if (*q == '.' || *q == 'e') return end;
  *end++ = '.';
  *end++ = '0';
  return end;
}

// Bytes printed as an escape: control bytes, DEL and everything above ASCII.
inline bool escaped_byte(unsigned char c) { return c < 0x20 || c >= 0x7F; }

// A symbol that would read back as a number (or as nothing, or a comment) is quoted, and
// so is one with a byte that prints as an escape.
bool needs_quotes(std::string_view s) {
  if (s.empty() || s[0] == '#' || s == "nan" || s == "inf" || s == "-inf") return true;
  bool fractional = false;
  if (decimal_shape(s, fractional)) return true;
  for (char c : s)
    if (c == ' ' || c == '"' || c == '\\' || escaped_byte(static_cast<unsigned char>(c))) return true;
  return false;
}

// One byte as \t, \a, \n or \xHH; at most 4 bytes.
char* write_escape(char* p, unsigned char c) {
  *p++ = '\\';
  if (c == '\t' || c == '\a' || c == '\n') {
    *p++ = c == '\t' ? 't' : c == '\a' ? 'a' : 'n';
    return p;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  *p++ = 'x';
  *p++ = kHex[c >> 4];
  *p++ = kHex[c & 15];
  return p;
}

}  // namespace

char* LineBuffer::room(std::size_t n) {
  if (size_ + n > capacity_) [[unlikely]] {
    const std::size_t cap = std::max<std::size_t>({256, capacity_ * 2, size_ + n});
    auto grown = std::make_unique<char[]>(cap);
    if (size_) std::copy_n(data_.get(), size_, grown.get());
    data_ = std::move(grown);
    capacity_ = cap;
  }
  return data_.get() + size_;
}

namespace {

// Short texts (ids, selectors, most symbols) copy faster byte by byte than through a call.
inline char* put(char* p, std::string_view s) {
  if (s.size() > 16) return std::copy_n(s.data(), s.size(), p);
  for (char c : s) *p++ = c;
  return p;
}

// A text with '\\' doubled and the bytes escaped_byte names as escapes; at most 4 bytes a byte.
inline char* put_escaped(char* p, std::string_view s) {
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      *p++ = '\\';
      *p++ = '\\';
    } else if (escaped_byte(c)) [[unlikely]] {
      p = write_escape(p, c);
    } else {
      *p++ = ch;
    }
  }
  return p;
}

// The most bytes an atom can print as; a symbol's text is measured.
inline std::size_t atom_bound(const kosdk::Atom& a) {
  if (a.a_type == kosdk::A_SYM) return 4 * std::strlen(a.a_w.w_sym ? a.a_w.w_sym->s_name : "") + 2;
  return 16;
}

char* write_atom(char* p, const kosdk::Atom& a) {
  switch (a.a_type) {
    case kosdk::A_LONG:
      return std::to_chars(p, p + 12, a.a_w.w_long).ptr;
    case kosdk::A_FLOAT:
      return write_float(p, a.a_w.w_float);
    case kosdk::A_SYM: {
      const std::string_view s = a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
      if (!needs_quotes(s)) return put(p, s);
      *p++ = '"';
      for (char c : s) {
        if (escaped_byte(static_cast<unsigned char>(c))) {
          p = write_escape(p, static_cast<unsigned char>(c));
          continue;
        }
        if (c == '"' || c == '\\') *p++ = '\\';
        *p++ = c;
      }
      *p++ = '"';
      return p;
    }
    default:
      *p++ = '?';
      return p;
  }
}

}  // namespace

void LineBuffer::append(std::string_view s) {
  std::copy_n(s.data(), s.size(), room(s.size()));
  size_ += s.size();
}

void LineBuffer::append_atom(const kosdk::Atom& a) {
  char* p = room(atom_bound(a));
  size_ = static_cast<std::size_t>(write_atom(p, a) - data_.get());
}

void LineBuffer::append_escaped(std::string_view text) {
  char* p = put_escaped(room(4 * text.size()), text);
  size_ = static_cast<std::size_t>(p - data_.get());
}

std::string_view LineBuffer::emission(std::string_view id, const Emission& e) {
  const std::string_view sel = e.selector ? e.selector->s_name : "list";
  const int argc = e.argc > 0 && e.argv ? e.argc : 0;
  // The whole line is measured first and written in one go.
  std::size_t bound = id.size() + 4 * sel.size() + 16;
  for (int i = 0; i < argc; ++i) bound += 1 + atom_bound(e.argv[i]);
  size_ = 0;
  char* p = room(bound);
  p = put(p, id);
  *p++ = '.';
  p = std::to_chars(p, p + 12, e.outlet).ptr;
  *p++ = ':';
  *p++ = ' ';
  p = put_escaped(p, sel);
  for (int i = 0; i < argc; ++i) {
    *p++ = ' ';
    p = write_atom(p, e.argv[i]);
  }
  *p++ = '\n';
  size_ = static_cast<std::size_t>(p - data_.get());
  return view();
}

std::string_view LineBuffer::console(bool is_error, std::string_view text) {
  clear();
  append(is_error ? "error: " : "console: ");
  append_escaped(text);
  *room(1) = '\n';
  ++size_;
  return view();
}

std::string format_float(float f) {
  char buf[16];
  return std::string(buf, write_float(buf, f));
}

std::string_view LineBuffer::atom(const kosdk::Atom& a) {
  clear();
  append_atom(a);
  return view();
}

std::string_view LineBuffer::escaped(std::string_view text) {
  clear();
  append_escaped(text);
  return view();
}

std::string format_atom(const kosdk::Atom& a) {
  LineBuffer line;
  return std::string(line.atom(a));
}

std::string escape_text(std::string_view text) {
  LineBuffer line;
  return std::string(line.escaped(text));
}

}  // namespace kohost
