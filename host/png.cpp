// Pictures out: an RGB image as a PNG file, through libpng's simplified interface.
#include <png.h>

#include <cstring>

#include "host/patch.h"

namespace kohost {

namespace {

bool fail(std::string* why, const std::string& w) {
  if (why) *why = w;
  return false;
}

}  // namespace

bool write_png_rgb(const std::string& path, int w, int h, const std::uint8_t* rgb_bottom_up, std::string* why) {
  if (w < 1 || h < 1 || !rgb_bottom_up) return fail(why, "nothing to write");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  // A negative row stride writes the bottom-up rows top first.
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb_bottom_up, -w * 3, nullptr))
    return fail(why, "cannot write \"" + path + "\": " + image.message);
  return true;
}

}  // namespace kohost
