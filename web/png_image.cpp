// libpng's simplified interface, as far as the host's image code uses it, for the web
// build: PNG files are decoded with stb_image and brought to 8-bit grey as libpng does
// (colours mixed in linear light with its weights, alpha over black), and pictures are
// written by the module's host environment: a file under node, a frame in the page.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "web/compat/png.h"

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include "stb_image.h"
#pragma clang diagnostic pop

// Provided by web/js/library_ko.js: hands w x h RGB pixels, the top row first and each
// next row row_stride bytes on, to whoever runs the module; 0 when it cannot.
extern "C" int ko_web_write_png(const char* path, int w, int h, const unsigned char* first_row, int row_stride);

namespace {

struct Decoded {
  std::vector<unsigned char> file;
};

void say(png_imagep image, const char* text) {
  std::snprintf(image->message, sizeof image->message, "%s", text);
  image->warning_or_error = 2;
}

// sRGB-coded 8-bit values and linear light, with the 2.2 power law libpng uses for them.
double to_linear(unsigned char v) { return std::pow(v / 255.0, 2.2); }
unsigned char from_linear(double l) {
  const double v = std::pow(l < 0 ? 0 : l > 1 ? 1 : l, 1 / 2.2) * 255.0 + 0.5;
  return static_cast<unsigned char>(v > 255 ? 255 : v);
}

}  // namespace

int png_sig_cmp(png_const_bytep sig, std::size_t start, std::size_t num_to_check) {
  static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (start >= 8) return 0;
  if (num_to_check > 8 - start) num_to_check = 8 - start;
  return std::memcmp(sig + start, kSignature + start, num_to_check);
}

int png_image_begin_read_from_file(png_imagep image, const char* file_name) {
  std::FILE* f = std::fopen(file_name, "rb");
  if (!f) {
    say(image, "cannot open the file");
    return 0;
  }
  auto* d = new Decoded;
  unsigned char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) d->file.insert(d->file.end(), buf, buf + n);
  std::fclose(f);
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(d->file.data(), static_cast<int>(d->file.size()), &w, &h, &comp)) {
    say(image, stbi_failure_reason());
    delete d;
    return 0;
  }
  image->opaque = d;
  image->width = static_cast<png_uint_32>(w);
  image->height = static_cast<png_uint_32>(h);
  image->format = (comp >= 3 ? PNG_FORMAT_FLAG_COLOR : 0U) | (comp == 2 || comp == 4 ? PNG_FORMAT_FLAG_ALPHA : 0U);
  return 1;
}

int png_image_finish_read(png_imagep image, const void*, void* buffer, png_int_32, void*) {
  auto* d = static_cast<Decoded*>(image->opaque);
  if (!d || image->format != PNG_FORMAT_GRAY) {
    say(image, "only 8-bit grey is read here");
    png_image_free(image);
    return 0;
  }
  int w = 0, h = 0, comp = 0;
  unsigned char* px = stbi_load_from_memory(d->file.data(), static_cast<int>(d->file.size()), &w, &h, &comp, 0);
  if (!px || static_cast<png_uint_32>(w) != image->width || static_cast<png_uint_32>(h) != image->height) {
    say(image, px ? "the image changed size" : stbi_failure_reason());
    stbi_image_free(px);
    png_image_free(image);
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char* p = px + i * static_cast<std::size_t>(comp);
    const bool alpha = comp == 2 || comp == 4;
    if (comp <= 2 && (!alpha || p[1] == 255)) {
      out[i] = p[0];
      continue;
    }
    double l = comp <= 2 ? to_linear(p[0])
                         : (6968 * to_linear(p[0]) + 23434 * to_linear(p[1]) + 2366 * to_linear(p[2])) / 32768.0;
    if (alpha) l *= p[comp - 1] / 255.0;
    out[i] = from_linear(l);
  }
  stbi_image_free(px);
  png_image_free(image);
  return 1;
}

void png_image_free(png_imagep image) {
  delete static_cast<Decoded*>(image->opaque);
  image->opaque = nullptr;
}

int png_image_write_to_file(png_imagep image, const char* file, int, const void* buffer, png_int_32 row_stride,
                            const void*) {
  if (image->format != PNG_FORMAT_RGB) {
    say(image, "only RGB is written here");
    return 0;
  }
  const auto w = static_cast<int>(image->width), h = static_cast<int>(image->height);
  if (row_stride == 0) row_stride = w * 3;
  // As libpng: with a negative stride the buffer holds the rows bottom up, top row last.
  const auto* top = static_cast<const unsigned char*>(buffer);
  if (row_stride < 0) top += static_cast<std::ptrdiff_t>(h - 1) * -row_stride;
  if (!ko_web_write_png(file, w, h, top, row_stride)) {
    say(image, "this page or program keeps no files");
    return 0;
  }
  return 1;
}
