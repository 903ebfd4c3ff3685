// Grey images in: PNG through libpng's simplified interface, and binary or plain PGM.
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "drawing/drawing.h"

namespace kodrawing {

namespace {

constexpr std::int64_t kMaxSide = 65535;
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

bool fail(std::string* why, const std::string& w) {
  if (why) *why = w;
  return false;
}

// Skips blanks and '#' comments of a PGM header.
void skip_blanks(std::istream& in) {
  for (;;) {
    const int c = in.peek();
    if (c == '#') {
      std::string rest;
      std::getline(in, rest);
    } else if (c != EOF && std::isspace(c)) {
      in.get();
    } else {
      return;
    }
  }
}

bool read_header_number(std::istream& in, std::int64_t& v) {
  skip_blanks(in);
  v = 0;
  int digits = 0;
  while (std::isdigit(in.peek()) && digits < 12) {
    v = v * 10 + (in.get() - '0');
    ++digits;
  }
  return digits > 0 && digits < 12;
}

bool read_pgm(const std::string& path, GreyImage& out, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(why, "cannot open \"" + path + "\"");
  char magic[2] = {};
  in.read(magic, 2);
  const bool binary = magic[1] == '5';
  std::int64_t w = 0, h = 0, maxval = 0;
  if (!read_header_number(in, w) || !read_header_number(in, h) || !read_header_number(in, maxval))
    return fail(why, "\"" + path + "\" has a broken PGM header");
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels)
    return fail(why, "\"" + path + "\" is too large or empty");
  if (maxval < 1 || maxval > 65535) return fail(why, "\"" + path + "\" has a PGM maximum outside 1..65535");
  const bool wide = maxval > 255;
  if (binary) in.get();  // the one blank after the header
  // A file shorter than its header promises is refused before the image is made: binary
  // samples take one or two bytes each, plain ones a digit and a blank (but the last).
  const std::int64_t at = in.tellg();
  in.seekg(0, std::ios::end);
  const std::int64_t left = in.tellg() - at;
  in.seekg(at);
  if (!in || left < (binary ? w * h * (wide ? 2 : 1) : 2 * w * h - 1)) return fail(why, "\"" + path + "\" ends early");
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.pixels.assign(static_cast<std::size_t>(w * h), 0);
  for (std::int64_t i = 0; i < w * h; ++i) {
    std::int64_t v = 0;
    if (binary) {
      const int hi = in.get();
      const int lo = wide ? in.get() : 0;
      if (hi == EOF || lo == EOF) return fail(why, "\"" + path + "\" ends early");
      v = wide ? (hi << 8 | lo) : hi;
    } else if (!read_header_number(in, v)) {
      return fail(why, "\"" + path + "\" ends early");
    }
    if (v > maxval) v = maxval;
    out.pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
  }
  return true;
}

// Whether a PNG file's image data could hold the pixels its header promises. Deflate codes
// at most 258 bytes in two bits, so its data cannot grow more than 1032 times; a legitimate
// image, however well it compresses, is never refused. The chunks are walked without
// reading their data; a file that breaks off is the decoder's to report.
bool png_data_can_hold(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[8 + 8 + 13];  // signature, IHDR's length and type, IHDR
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head + 12, "IHDR", 4) != 0) return true;
  auto be32 = [](const unsigned char* p) {
    return std::uint64_t{p[0]} << 24 | std::uint64_t{p[1]} << 16 | std::uint64_t{p[2]} << 8 | p[3];
  };
  const std::uint64_t w = be32(head + 16), h = be32(head + 20), depth = head[24];
  std::uint64_t channels = 0;
  switch (head[25]) {  // the colour type
    case 0: case 3: channels = 1; break;  // grey, palette
    case 4: channels = 2; break;          // grey and alpha
    case 2: channels = 3; break;          // RGB
    case 6: channels = 4; break;          // RGBA
    default: return true;
  }
  if (w > kMaxSide || h > kMaxSide || depth > 16) return true;
  // The pixels' bytes alone, without the filter byte of each row or interlacing's padding.
  const std::uint64_t pixel_bytes = w * h * channels * depth / 8;
  in.seekg(0, std::ios::end);
  const std::uint64_t size = static_cast<std::uint64_t>(in.tellg());
  std::uint64_t at = 8 + 8 + 13 + 4, data = 0;  // past IHDR's CRC
  unsigned char chunk[8];
  while (at + 8 <= size && in.seekg(static_cast<std::streamoff>(at)) && in.read(reinterpret_cast<char*>(chunk), 8)) {
    const std::uint64_t length = be32(chunk);
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0) data += std::min(length, size - at - 8);
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) break;
    at += 12 + length;
  }
  return data * 1032 >= pixel_bytes;
}

bool read_png(const std::string& path, GreyImage& out, std::string* why) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return fail(why, "cannot read \"" + path + "\": " + image.message);
  if (image.width < 1 || image.height < 1 || image.width > kMaxSide || image.height > kMaxSide ||
      static_cast<std::int64_t>(image.width) * image.height > kMaxPixels) {
    png_image_free(&image);
    return fail(why, "\"" + path + "\" is too large or empty");
  }
  if (!png_data_can_hold(path)) {
    png_image_free(&image);
    return fail(why, "\"" + path + "\" ends early");
  }
  image.format = PNG_FORMAT_GRAY;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    const std::string msg = image.message;
    png_image_free(&image);
    return fail(why, "cannot read \"" + path + "\": " + msg);
  }
  return true;
}

}  // namespace

bool read_grey_image(const std::string& path, GreyImage& out, std::string* why) {
  // A device gives bytes without end or waits for someone to type them (in the page, the
  // browser's input dialog): images come from files.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
    return fail(why, "\"" + path + "\" is a device, not an image file");
  std::ifstream probe(path, std::ios::binary);
  if (!probe) return fail(why, "cannot open \"" + path + "\"");
  unsigned char sig[8] = {};
  probe.read(reinterpret_cast<char*>(sig), 8);
  const std::streamsize got = probe.gcount();
  probe.close();
  if (got == 8 && png_sig_cmp(sig, 0, 8) == 0) return read_png(path, out, why);
  if (got >= 2 && sig[0] == 'P' && (sig[1] == '5' || sig[1] == '2')) return read_pgm(path, out, why);
  return fail(why, "\"" + path + "\" is neither PNG nor PGM");
}

}  // namespace kodrawing
