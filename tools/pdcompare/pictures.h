// Two renders of one scene, kohost's and GEM's, compared pixel by pixel: they may differ
// where two surfaces meet at equal depth (which one wins a tie is the rasteriser's), and by
// a little in a shade, nowhere else.
#pragma once

#include <string>

namespace kopdcompare {

// A pixel differs when one of its channels differs by more than this...
inline constexpr int kChannelTolerance = 8;
// ...and two pictures match when no more than this many pixels differ.
inline constexpr int kPixelTolerance = 48;

struct PictureDifference {
  bool read = false;  // both pictures read, of the same size
  std::string why;    // when not
  int differing = 0;  // pixels beyond the channel tolerance
  int largest = 0;    // the largest difference of a channel
  bool matches() const { return read && differing <= kPixelTolerance; }
};

PictureDifference compare_pictures(const std::string& kohost_png, const std::string& pd_png);

}  // namespace kopdcompare
