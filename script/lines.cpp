#include "script/script.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace koscript {

namespace {
constexpr std::string_view kBom = "\xEF\xBB\xBF";
}

// The first CR or LF from `from` on (find_first_of would call memchr once a byte). Eight
// bytes at a time: a word with no byte below 14 holds no line end.
std::size_t LineReader::line_end(std::size_t from) const {
  const char* const data = buf_.data();
  const std::size_t n = buf_.size();
  std::size_t i = from;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  while (i < n) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, data + i, 8);
      if ((w - 14 * kOnes) & ~w & kHighs) break;
    }
    // A word with a low byte (a tab, say, or a line end), or the last bytes.
    for (const std::size_t stop = std::min(i + 8, n); i < stop; ++i)
      if (data[i] == '\n' || data[i] == '\r') return i;
  }
  return std::string::npos;
}

void LineReader::feed(std::string_view bytes) {
  buf_.erase(0, start_);
  scanned_ = scanned_ > start_ ? scanned_ - start_ : 0;
  start_ = 0;
  buf_.append(bytes);
}

// Drops a byte order mark at the start. False while the bytes so far could still be
// the beginning of one.
bool LineReader::take_bom() {
  const std::string_view rest = std::string_view(buf_).substr(start_);
  if (rest.size() < kBom.size() && !finished_ && kBom.starts_with(rest)) return false;
  if (rest.starts_with(kBom)) start_ += kBom.size();
  at_start_ = false;
  return true;
}

bool LineReader::next(std::string_view& line) {
  if (at_start_ && !take_bom()) return false;
  if (skip_lf_ && start_ < buf_.size()) {
    if (buf_[start_] == '\n') ++start_;
    skip_lf_ = false;
  }
  // Bytes before scanned_ hold no line end: a line that arrives a byte at a time is
  // searched once, not once per byte.
  std::size_t end = line_end(std::max(start_, scanned_));
  if (end == std::string::npos) {
    scanned_ = buf_.size();
    const std::size_t pending = buf_.size() - start_;
    if (!finished_) {
      // A line this long is a mistake whatever follows; keep only its length.
      if (pending > kMaxLine) {
        dropped_ += pending;
        buf_.clear();
        start_ = 0;
        scanned_ = 0;
      }
      return false;
    }
    if (pending == 0 && dropped_ == 0) return false;
    end = buf_.size();
  }
  const std::size_t len = end - start_;
  too_long_ = dropped_ + len > kMaxLine;
  line = too_long_ ? std::string_view() : std::string_view(buf_).substr(start_, len);
  dropped_ = 0;
  start_ = end;
  if (end < buf_.size()) {
    ++start_;
    if (buf_[end] == '\r') {
      if (start_ == buf_.size())
        skip_lf_ = true;
      else if (buf_[start_] == '\n')
        ++start_;
    }
  }
  if (line_no_ < std::numeric_limits<LineNo>::max()) ++line_no_;
  return true;
}

}  // namespace koscript
