/*
 * Builds a drawing object's wrapper: it makes the wrapper record and an inner object that draws to
 * the symbol given before any "@" arguments, then adds the outlets, applies the attribute
 * arguments and attaches the inner object for drawing.
 */
#include "sdk/drawing_wrapper.h"

#include "sdk/jitlib.h"

namespace kosdk {

void* new_drawing_wrapper(kosdk::Class* cls, kosdk::Symbol* inner_name, const char* object_name, std::int32_t argc,
                          const kosdk::Atom* argv) {
  // The destination stays _jit_sym_nothing when no argument comes before the first "@name" or the
  // first one is not a symbol.
  kosdk::Symbol* dest = jit::_jit_sym_nothing;
  auto* x = static_cast<kosdk::Object*>(jit::wrapper_new(cls, inner_name));
  if (!x) return nullptr;
  const std::int32_t n = jit::wrapper_attr_args_offset(argc, argv);
  if (n != 0 && argv) jit::jit_atom_arg_getsym(&dest, 0, n, argv);
  void* inner = jit::jit_object_new(inner_name, dest);
  if (!inner) {
    kosdk::error("%s: could not allocate object", object_name);
    kosdk::freeobject(x);
    return nullptr;
  }
  jit::wrapper_set_inner(x, inner);
  jit::wrapper_set_dump_outlet(x, kosdk::outlet_new(x, nullptr));
  // This runs after wrapper_set_inner because the "@name" values are applied to the inner object's
  // attributes.
  jit::wrapper_apply_attr_args(x, argc, argv);
  jit::wrapper_attach(x, inner, kosdk::outlet_new(x, "jit_matrix"));
  return x;
}

}  // namespace kosdk
