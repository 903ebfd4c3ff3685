// The part of libpng's simplified interface that the host's image code uses, for the web
// build, which has no libpng: reading is done with stb_image (web/png_image.cpp) and
// writing hands the pixels to the page or to node (web/js/library_ko.js).
#pragma once

#include <cstddef>
#include <cstdint>

using png_uint_32 = std::uint32_t;
using png_int_32 = std::int32_t;
using png_bytep = unsigned char*;
using png_const_bytep = const unsigned char*;

#define PNG_IMAGE_VERSION 1
#define PNG_FORMAT_FLAG_ALPHA 0x01U
#define PNG_FORMAT_FLAG_COLOR 0x02U
#define PNG_FORMAT_GRAY 0U
#define PNG_FORMAT_GA PNG_FORMAT_FLAG_ALPHA
#define PNG_FORMAT_RGB PNG_FORMAT_FLAG_COLOR
#define PNG_FORMAT_RGBA (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA)
#define PNG_IMAGE_PIXEL_CHANNELS(fmt) (((fmt) & PNG_FORMAT_FLAG_COLOR ? 3U : 1U) + ((fmt) & PNG_FORMAT_FLAG_ALPHA ? 1U : 0U))
#define PNG_IMAGE_SIZE(image) \
  (static_cast<std::size_t>(PNG_IMAGE_PIXEL_CHANNELS((image).format)) * (image).width * (image).height)

struct png_image {
  void* opaque;
  png_uint_32 version;
  png_uint_32 width;
  png_uint_32 height;
  png_uint_32 format;
  png_uint_32 flags;
  png_uint_32 colormap_entries;
  png_uint_32 warning_or_error;
  char message[64];
};
using png_imagep = png_image*;

int png_sig_cmp(png_const_bytep sig, std::size_t start, std::size_t num_to_check);
int png_image_begin_read_from_file(png_imagep image, const char* file_name);
int png_image_finish_read(png_imagep image, const void* background, void* buffer, png_int_32 row_stride,
                          void* colormap);
void png_image_free(png_imagep image);
int png_image_write_to_file(png_imagep image, const char* file, int convert_to_8bit, const void* buffer,
                            png_int_32 row_stride, const void* colormap);
