// Reading grey images from files a hostile user chose: a header that promises far more
// pixels than the file holds is refused before the image is made, a well-compressed image
// still loads, and a device is not read at all.
#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "drawing/drawing.h"

namespace {
// The largest single allocation since the last reset: an image is one block.
std::atomic<std::size_t> largest{0};
}  // namespace

// Backed by malloc, so its deletes free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  for (std::size_t seen = largest.load(); n > seen && !largest.compare_exchange_weak(seen, n);) {
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

class ImageRead : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "ko-images-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  fs::path dir;
};

const fs::path fixtures = fs::path(__FILE__).parent_path() / "images";

TEST_F(ImageRead, AHeaderPromisingMoreThanTheFileHoldsIsRefusedBeforeTheImageIsMade) {
  const std::vector<std::string> files = {
      // 16384 x 16384 in 69 and 19 bytes.
      (fixtures / "huge-header.png").string(),
      (fixtures / "huge-header.pgm").string(),
      // The same in plain PGM, with a few of its numbers.
      write("plain.pgm", "P2 16384 16384 255 0 1 2 3\n"),
      // Two bytes a sample, one byte short.
      write("wide.pgm", std::string("P5 2 2 65535\n") + std::string(7, '\x7f')),
      // One byte a sample, one short.
      write("short.pgm", std::string("P5 3 2 255\n") + std::string(5, 'x')),
  };
  for (const std::string& path : files) {
    kodrawing::GreyImage img;
    std::string why;
    largest = 0;
    EXPECT_FALSE(kodrawing::read_grey_image(path, img, &why)) << path;
    EXPECT_EQ(why, "\"" + path + "\" ends early");
    EXPECT_LT(largest.load(), std::size_t{1} << 20) << path;
    EXPECT_TRUE(img.pixels.empty()) << path;
  }
}

TEST_F(ImageRead, ExactlyAsMuchAsTheHeaderPromisesLoads) {
  kodrawing::GreyImage img;
  std::string why;
  ASSERT_TRUE(kodrawing::read_grey_image(write("wide.pgm", std::string("P5 2 1 65535\n\xff\xff\0\0", 17)), img, &why)) << why;
  EXPECT_EQ(img.pixels, (std::vector<std::uint8_t>{255, 0}));
  ASSERT_TRUE(kodrawing::read_grey_image(write("plain.pgm", "P2 3 1 9 0 9 3"), img, &why)) << why;
  EXPECT_EQ(img.pixels, (std::vector<std::uint8_t>{0, 255, 85}));
}

// An image of one grey at the best compression holds a few bytes of data for every
// thousand pixels: it loads whole.
TEST_F(ImageRead, AWellCompressedImageStillLoads) {
  constexpr int kSide = 2048;
  const std::string path = (dir / "flat.png").string();
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(kSide, 7);
    for (int y = 0; y < kSide; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
  }
  EXPECT_LT(fs::file_size(path), kSide * kSide / 500u);
  kodrawing::GreyImage img;
  std::string why;
  ASSERT_TRUE(kodrawing::read_grey_image(path, img, &why)) << why;
  EXPECT_EQ(img.width, kSide);
  EXPECT_EQ(img.height, kSide);
  EXPECT_EQ(img.pixels, std::vector<std::uint8_t>(kSide * kSide, 7));
}

// A device would be read without end, or wait for someone to type (in the page, the
// browser's input dialog).
TEST_F(ImageRead, ADeviceIsNotRead) {
  for (const std::string path : {"/dev/zero", "/dev/null", "/dev/tty"}) {
    if (!fs::exists(path)) continue;
    kodrawing::GreyImage img;
    std::string why;
    EXPECT_FALSE(kodrawing::read_grey_image(path, img, &why));
    EXPECT_EQ(why, "\"" + path + "\" is a device, not an image file");
  }
}

}  // namespace
