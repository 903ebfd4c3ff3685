// The image a GEM chain carries, read through GEM's own headers (pd/gem_image.cpp) and
// nothing else of them, so that no other file meets GEM's GL headers.
#pragma once

#include <cstdint>

#ifndef KOPD_HIDDEN
#define KOPD_HIDDEN __attribute__((visibility("hidden")))
#endif

namespace kopd::gem {

// What [pix_image], [pix_film], [pix_video] and the like put into the chain.
struct ChainImage {
  enum Format : std::uint8_t { Grey, Rgba, Bgra, Uyvy };
  int width = 0;
  int height = 0;
  Format format = Grey;
  const std::uint8_t* data = nullptr;  // rows of width pixels, packed
  bool top_first = false;              // row 0 is the top (else the bottom, as GL has it)
};

// The image in a gem_state's state pointer. False when there is none, or one of a format
// not read here, or when the library was built without GEM's headers (gem-dev).
bool chain_image(void* gem_state, ChainImage& out) KOPD_HIDDEN;

}  // namespace kopd::gem
