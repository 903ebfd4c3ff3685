// The chain's image, read from GEM's state through GEM's headers: the state's virtual
// get() and the layout of its image, no GEM function linked.
#ifdef KO_GEM_HEADERS
#include "Gem/Image.h"
#include "Gem/State.h"
#else
#include <m_pd.h>
#endif

#include "pd/gem_image.h"

namespace kopd::gem {

#ifdef KO_GEM_HEADERS

bool chain_image(void* gem_state, ChainImage& out) {
  auto* state = static_cast<GemState*>(gem_state);
  pixBlock* pix = nullptr;
  if (!state || !state->get(GemState::_PIX, pix) || !pix) return false;
  const imageStruct& im = pix->image;
  if (!im.data || im.xsize < 1 || im.ysize < 1) return false;
  if (im.format == GL_LUMINANCE && im.csize == 1)
    out.format = ChainImage::Grey;
  else if (im.format == GL_RGBA && im.csize == 4)
    out.format = ChainImage::Rgba;
  else if (im.format == GL_BGRA_EXT && im.csize == 4)
    out.format = ChainImage::Bgra;
  else if (im.format == GL_YCBCR_422_GEM && im.csize == 2)
    out.format = ChainImage::Uyvy;
  else
    return false;
  out.width = im.xsize;
  out.height = im.ysize;
  out.data = im.data;
  out.top_first = im.upsidedown;
  return true;
}

#else

bool chain_image(void*, ChainImage&) {
  static bool said = false;
  if (!said) pd_error(nullptr, "ko.matrix: built without GEM's headers (gem-dev): the chain's image is not read");
  said = true;
  return false;
}

#endif

}  // namespace kopd::gem
