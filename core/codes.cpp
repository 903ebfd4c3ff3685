// Handlers have one C++ signature per list of typed codes. The callers below are made
// for every list of up to kMaxTypedArgs longs and floats, so a handler is always called
// through the exact type it was defined with.
#include "core/codes.h"

#include <type_traits>
#include <utility>

#include "sdk/truncate.h"

namespace kocore {

namespace {

// Reads a TypedArg by the member that matches the handler's parameter type: l for std::int32_t, d
// for double.
template <class T>
T arg_as(const TypedArg& a);
template <>
std::int32_t arg_as<std::int32_t>(const TypedArg& a) {
  return a.l;
}
template <>
double arg_as<double>(const TypedArg& a) {
  return a.d;
}

// Expands the argument array into one argument per type in Ts, so a[0] goes to the first
// parameter, a[1] to the second, and so on; the method pointer is cast to exactly that signature.
template <class... Ts, std::size_t... I>
void invoke(kosdk::method fn, kosdk::Object* x, const TypedArg* a, std::index_sequence<I...>) {
  reinterpret_cast<void (*)(kosdk::Object*, Ts...)>(fn)(x, arg_as<Ts>(a[I])...);
}
template <class... Ts>
void call_typed(kosdk::method fn, kosdk::Object* x, const TypedArg* a) {
  invoke<Ts...>(fn, x, a, std::index_sequence_for<Ts...>{});
}

template <class... Ts, std::size_t... I>
kosdk::Object* invoke_new(kosdk::method fn, const TypedArg* a, std::index_sequence<I...>) {
  return reinterpret_cast<kosdk::Object* (*)(Ts...)>(fn)(arg_as<Ts>(a[I])...);
}
template <class... Ts>
kosdk::Object* call_new(kosdk::method fn, const TypedArg* a) {
  return invoke_new<Ts...>(fn, a, std::index_sequence_for<Ts...>{});
}

// Builds the type list one code at a time: codes {A_LONGARG, A_FLOATARG} recurse through
// pick<IsNew, std::int32_t> to pick<IsNew, std::int32_t, double> with n 0, which gives call_typed
// or call_new for those two types.
template <bool IsNew, class... Ts>
auto pick(const short* codes, int n) {
  using R = std::conditional_t<IsNew, NewCaller, Caller>;
  if (n == 0) {
    if constexpr (IsNew)
      return R(&call_new<Ts...>);
    else
      return R(&call_typed<Ts...>);
  }
  // Stops template instantiation at kMaxTypedArgs types; a longer list gets no caller.
  if constexpr (sizeof...(Ts) < kMaxTypedArgs) {
    return is_float_code(codes[0]) ? pick<IsNew, Ts..., double>(codes + 1, n - 1)
                                   : pick<IsNew, Ts..., std::int32_t>(codes + 1, n - 1);
  } else {
    return R(nullptr);
  }
}

bool all_typed(const Codes& c) {
  for (int i = 0; i < c.count; ++i)
    if (!is_typed_code(c.code[i])) return false;
  return true;
}

}  // namespace

Codes read_codes(std::va_list ap) {
  Codes c;
  for (;;) {
    const int code = va_arg(ap, int);
    if (code == kosdk::A_END) break;
    // Codes past the limit are still read, so the argument list is consumed up to A_END.
    if (c.count < kMaxTypedArgs) c.code[c.count++] = static_cast<short>(code);
  }
  return c;
}

Codes one_code(short c) {
  Codes codes;
  codes.code[0] = c;
  codes.count = 1;
  return codes;
}

bool is_typed_code(short c) {
  return c == kosdk::A_LONGARG || c == kosdk::A_FLOATARG || c == kosdk::A_DEFLONG || c == kosdk::A_DEFFLOAT;
}
bool is_float_code(short c) { return c == kosdk::A_FLOATARG || c == kosdk::A_DEFFLOAT; }
bool is_optional_code(short c) { return c == kosdk::A_DEFLONG || c == kosdk::A_DEFFLOAT; }

// A list holding A_GIMME or A_CANT gets no caller; an empty list gets one that passes only the
// object.
Caller typed_caller(const Codes& c) { return all_typed(c) ? pick<false>(c.code, c.count) : nullptr; }
NewCaller typed_new_caller(const Codes& c) { return all_typed(c) ? pick<true>(c.code, c.count) : nullptr; }

bool convert_typed(const Codes& c, int argc, const kosdk::Atom* argv, TypedArg* out) {
  for (int i = 0; i < c.count; ++i) {
    const short k = c.code[i];
    // Past the atoms given, an optional code takes 0 and a required one fails the whole
    // conversion.
    if (i >= argc) {
      if (!is_optional_code(k)) return false;
      if (is_float_code(k))
        out[i].d = 0.0;
      else
        out[i].l = 0;
      continue;
    }
    const kosdk::Atom& a = argv[i];
    if (a.a_type != kosdk::A_LONG && a.a_type != kosdk::A_FLOAT) return false;
    if (is_float_code(k)) {
      out[i].d = a.a_type == kosdk::A_LONG ? static_cast<double>(a.a_w.w_long) : static_cast<double>(a.a_w.w_float);
    } else if (a.a_type == kosdk::A_LONG) {
      out[i].l = a.a_w.w_long;
    } else {
      // A float atom for a long code is truncated toward zero, so 2.7 gives 2 and -2.7 gives -2.
      out[i].l = kosdk::to_long(a.a_w.w_float);
    }
  }
  return true;
}

}  // namespace kocore
