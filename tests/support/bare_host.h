// The smallest host of the core and the drawing layer: no patches, no cords, no delivery
// rules of its own. What objects emit and post is written down as lines, and a GL context
// that writes its calls down too. It shows that the layer needs nothing of kohost.
#pragma once

#include <string>
#include <vector>

#include "drawing/drawing.h"

namespace bare {

// Everything the host saw: "post TEXT", "error TEXT", "out N: SEL ATOMS...", "gl NAME ARGS...".
std::vector<std::string>& log();

// A context whose functions write their calls to log(); made current at once.
kodrawing::GlContext& recording_context();

}  // namespace bare
