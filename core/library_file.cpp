// A library file checked against its own headers before the dynamic loader maps it. The
// loader maps each segment as far as its header says; past the end of a file cut short
// (an interrupted copy or unzip) the first touch of a mapped page kills the process with
// SIGBUS. Only what the headers promise is checked: anything else wrong with a file the
// loader finds and says itself.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/plugin_file.h"

namespace kocore {

namespace {

constexpr std::uint64_t kFar = UINT64_MAX;

// a + b, or kFar when that does not fit: an offset nobody can hold.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return b > kFar - a ? kFar : a + b; }
std::uint64_t mul(std::uint64_t a, std::uint64_t b) { return a != 0 && b > kFar / a ? kFar : a * b; }

// Bytes read from a file at an offset; false when they are not all there.
bool read_at(std::ifstream& in, std::uint64_t at, void* out, std::size_t n) {
  in.clear();
  return static_cast<bool>(in.seekg(static_cast<std::streamoff>(at)) &&
                           in.read(static_cast<char*>(out), static_cast<std::streamsize>(n)));
}

// An ELF file's fields, read in its own byte order at the widths of its class.
class ElfFields {
 public:
  ElfFields(bool wide, bool big) : wide_(wide), big_(big) {}
  std::uint64_t u(const unsigned char* p, int bytes) const {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(p[big_ ? bytes - 1 - i : i]) << (8 * i);
    return v;
  }
  // An address, offset or size: 8 bytes in a 64-bit file, 4 in a 32-bit one.
  std::uint64_t word(const unsigned char* p) const { return u(p, wide_ ? 8 : 4); }

 private:
  bool wide_, big_;
};

// One past the last byte an ELF file's headers refer to: the headers themselves, every
// segment's bytes in the file and every section's that has bytes in it.
std::uint64_t elf_extent(std::ifstream& in, std::uint64_t size, const unsigned char* ident) {
  const bool wide = ident[4] == 2;  // EI_CLASS: ELFCLASS64
  const ElfFields f(wide, ident[5] == 2);  // EI_DATA: ELFDATA2MSB
  unsigned char h[64];
  const std::size_t ehsize = wide ? 64 : 52;
  if (!read_at(in, 0, h, ehsize)) return ehsize;
  const std::uint64_t phoff = f.word(h + (wide ? 32 : 28));
  const std::uint64_t shoff = f.word(h + (wide ? 40 : 32));
  const int at16 = wide ? 54 : 42;  // e_phentsize, then e_phnum, e_shentsize, e_shnum
  const std::uint64_t phentsize = f.u(h + at16, 2), phnum = f.u(h + at16 + 2, 2);
  const std::uint64_t shentsize = f.u(h + at16 + 4, 2);
  std::uint64_t shnum = f.u(h + at16 + 6, 2);

  std::uint64_t end = ehsize;
  auto reach = [&end](std::uint64_t e) {
    if (e > end) end = e;
  };
  // A table of headers, read whole when it is in the file: each entry is looked at by `each`.
  auto table = [&](std::uint64_t off, std::uint64_t count, std::uint64_t entsize, std::size_t need, auto each) {
    const std::uint64_t table_end = add(off, mul(count, entsize));
    reach(table_end);
    // Entries of an unexpected size the loader refuses by itself.
    if (table_end > size || count == 0 || entsize < need) return;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(table_end - off));
    if (!read_at(in, off, bytes.data(), bytes.size())) {
      end = kFar;
      return;
    }
    for (std::uint64_t i = 0; i < count; ++i) each(bytes.data() + i * entsize);
  };

  // Program headers: p_offset and p_filesz of every segment.
  if (phoff != 0)
    table(phoff, phnum, phentsize, wide ? 56 : 32, [&](const unsigned char* ph) {
      const std::uint64_t off = f.word(ph + (wide ? 8 : 4));
      const std::uint64_t filesz = f.word(ph + (wide ? 32 : 16));
      if (filesz != 0) reach(add(off, filesz));
    });
  // Section headers: sh_type, sh_offset and sh_size. Past 0xff00 sections the count is
  // in the first entry's sh_size.
  if (shoff != 0) {
    const std::size_t need = wide ? 64 : 40;
    if (shnum == 0 && shentsize >= need) {
      unsigned char first[64];
      if (!read_at(in, shoff, first, need)) return add(shoff, need);
      shnum = f.word(first + (wide ? 32 : 20));
    }
    table(shoff, shnum, shentsize, need, [&](const unsigned char* sh) {
      constexpr std::uint64_t kNoBits = 8;  // SHT_NOBITS: room in memory, no bytes in the file
      if (f.u(sh + 4, 4) == kNoBits) return;
      const std::uint64_t off = f.word(sh + (wide ? 24 : 16));
      const std::uint64_t bytes = f.word(sh + (wide ? 32 : 20));
      if (bytes != 0) reach(add(off, bytes));
    });
  }
  return end;
}

}  // namespace

bool library_file_whole(const std::string& path, std::string* fault) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    if (fault) *fault = "cannot be read";
    return false;
  }
  const auto size = static_cast<std::uint64_t>(in.tellg());
  unsigned char ident[16];
  // Too short to say what it is: the loader says so.
  if (!read_at(in, 0, ident, sizeof ident)) return true;
  // One past the last byte the headers refer to, for each format known here (a Windows
  // build adds its own: "MZ", then the PE headers).
  std::uint64_t extent = 0;
  if (std::memcmp(ident, "\x7f" "ELF", 4) == 0 && (ident[4] == 1 || ident[4] == 2) && (ident[5] == 1 || ident[5] == 2))
    extent = elf_extent(in, size, ident);
  if (extent <= size) return true;
  if (fault) *fault = "is truncated";
  return false;
}

}  // namespace kocore
