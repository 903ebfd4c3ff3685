// Where the drawing objects' OpenGL calls go (sdk/gl_calls.h): the current context's
// functions, a host's filter in front of them (kohost's GL trace), or nowhere when there
// is no context.
#pragma once

#include "sdk/gl_calls.h"

namespace kodrawing {

// The context's calls in the shape the objects make them; with no context every call does
// nothing and glGenLists gives 0.
const jit::GlCalls& context_calls();
// A table the objects call instead, which passes each call on to context_calls(); null:
// the objects call the context's directly.
void set_calls_filter(const jit::GlCalls* filter);

}  // namespace kodrawing
