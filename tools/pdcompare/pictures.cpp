/*
 * Reads two PNG files into 8-bit RGBA buffers with libpng's simplified API and compares them pixel
 * by pixel. It counts the pixels whose largest red, green or blue difference exceeds
 * kChannelTolerance and keeps the largest difference seen. PictureDifference::matches() then
 * applies kPixelTolerance to that count.
 */
#include "tools/pdcompare/pictures.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kopdcompare {

namespace {

struct Rgba {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
};

// On failure, why names the path and libpng's message. On success, pixels holds width × height × 4
// bytes, row after row, as PNG_IMAGE_SIZE gives for RGBA.
bool read(const std::string& path, Rgba& out, std::string& why) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    why = "cannot read " + path + ": " + image.message;
    return false;
  }
  // Alpha kept, and left out of the comparison: GEM's frame keeps the alpha it drew with.
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    why = "cannot read " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace

PictureDifference compare_pictures(const std::string& kohost_png, const std::string& pd_png) {
  PictureDifference d;
  Rgba a, b;
  // kohost's picture is read first; if it fails, Pd's is not read and why keeps the first failure.
  // A size mismatch also leaves read false, so matches() fails.
  if (!read(kohost_png, a, d.why) || !read(pd_png, b, d.why)) return d;
  if (a.width != b.width || a.height != b.height) {
    d.why = "kohost's picture is " + std::to_string(a.width) + " x " + std::to_string(a.height) + ", Pd's " +
            std::to_string(b.width) + " x " + std::to_string(b.height);
    return d;
  }
  d.read = true;
  for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
    int most = 0;
    // Only the first three bytes of each four are compared. The bytes promote to int, so the
    // difference can go negative before abs. For example, (10,20,30) against (14,29,30) gives most
    // = 9, which counts as differing because 9 > 8.
    for (std::size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(a.pixels[i + c] - b.pixels[i + c]));
    d.largest = std::max(d.largest, most);
    d.differing += most > kChannelTolerance;
  }
  return d;
}

}  // namespace kopdcompare
