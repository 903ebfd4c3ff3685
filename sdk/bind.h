// Typed bindings: an object writes its handlers on its own record type
// (void f(Mirror* x, double a)) and binds them with the codes they take:
//
//   kosdk::setup<mirror_new, nullptr, kosdk::A_GIMME>(&mirror_class, sizeof(Mirror));
//   kosdk::addmess<mirror_offset, kosdk::A_DEFFLOAT, kosdk::A_DEFFLOAT>("offset");
//   kosdk::addbang<mirror_bang>();
//
// The codes are checked against the handler's parameters when the plug-in is compiled (a
// long code takes std::int32_t, a float code double, A_GIMME the selector, count and atoms,
// A_CANT the assist parameters), and the host gets a function of the exact signature it
// calls back, with the record passed as the host's Object header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "sdk/host_api.h"

namespace kosdk {

template <class T>
T* self(kosdk::Object* o) {
  if constexpr (std::is_same_v<T, kosdk::Object>) {
    return o;
  } else {
    static_assert(std::is_standard_layout_v<T>, "an instance record must be standard-layout");
    static_assert(offsetof(T, ob) == 0, "an instance record starts with the host header");
    return reinterpret_cast<T*>(o);
  }
}

template <class T>
constexpr bool kHandlerArg = std::is_same_v<T, std::int32_t> || std::is_same_v<T, double> ||
                             std::is_same_v<T, kosdk::Symbol*> || std::is_same_v<T, const kosdk::Atom*> ||
                             std::is_same_v<T, void*> || std::is_same_v<T, char*>;

// The parameter a typed code passes.
template <short Code>
using CodeType = std::conditional_t<Code == kosdk::A_FLOATARG || Code == kosdk::A_DEFFLOAT, double, std::int32_t>;

template <short Code>
constexpr bool kTypedCode = Code == kosdk::A_LONGARG || Code == kosdk::A_FLOATARG || Code == kosdk::A_DEFLONG ||
                            Code == kosdk::A_DEFFLOAT;

// Whether parameters A... are what codes Codes... pass.
template <class List, short... Codes>
struct Takes;
template <class... A, short... Codes>
struct Takes<void(A...), Codes...> {
  static constexpr bool value = [] {
    if constexpr (sizeof...(Codes) == 1 && ((Codes == kosdk::A_GIMME) && ...)) {
      return std::is_same_v<void(A...), void(kosdk::Symbol*, std::int32_t, const kosdk::Atom*)>;
    } else if constexpr (sizeof...(Codes) == 1 && ((Codes == kosdk::A_CANT) && ...)) {
      return std::is_same_v<void(A...), void(void*, std::int32_t, std::int32_t, char*)>;
    } else if constexpr (sizeof...(A) != sizeof...(Codes)) {
      return false;
    } else {
      return ((kTypedCode<Codes> && std::is_same_v<A, CodeType<Codes>>) && ...);
    }
  }();
};

template <auto F>
struct Thunk;

// Message handlers: void f(T*, args...).
template <class T, class... A, void (*F)(T*, A...)>
struct Thunk<F> {
  static_assert((kHandlerArg<A> && ...), "handler arguments are int32_t, double, Symbol*, atoms or texts");
  using Params = void(A...);
  static void call(kosdk::Object* o, A... a) { F(self<T>(o), a...); }
  static kosdk::method get() {
    if constexpr (std::is_same_v<T, kosdk::Object>)
      return kosdk::as_method(F);
    else
      return kosdk::as_method(&call);
  }
};

// Creation routines: T* f(args...).
template <class T, class... A, T* (*F)(A...)>
struct Thunk<F> {
  using Params = void(A...);
  static kosdk::Object* call(A... a) {
    T* x = F(a...);
    return x ? &x->ob : nullptr;
  }
  static kosdk::method get() { return kosdk::as_method(&call); }
};

// The host-facing form of a handler or creation routine.
template <auto F>
kosdk::method handler() {
  return Thunk<F>::get();
}

template <auto F, short... Codes>
constexpr bool kTakes = Takes<typename Thunk<F>::Params, Codes...>::value;

// setup(class, creation routine, free routine, size, 0, codes..., 0); Free is nullptr or
// void f(T*).
template <auto New, auto Free, short... Codes>
void setup(kosdk::Class** cls, std::size_t size) {
  static_assert(kTakes<New, Codes...>, "the creation routine does not take what its codes pass");
  kosdk::method free_fn = nullptr;
  if constexpr (!std::is_null_pointer_v<decltype(Free)>) {
    static_assert(kTakes<Free>, "a free routine takes the record only");
    free_fn = handler<Free>();
  }
  kosdk::setup(cls, handler<New>(), free_fn, static_cast<short>(size), nullptr, Codes..., 0);
}

template <auto F, short... Codes>
void addmess(const char* selector) {
  static_assert(kTakes<F, Codes...>, "the handler does not take what its codes pass");
  kosdk::addmess(handler<F>(), selector, Codes..., 0);
}

template <auto F>
void addbang() {
  static_assert(kTakes<F>, "a bang handler takes the record only");
  kosdk::addbang(handler<F>());
}

template <auto F>
void addint() {
  static_assert(kTakes<F, kosdk::A_LONGARG>, "an int handler takes a std::int32_t");
  kosdk::addint(handler<F>());
}

template <auto F>
void addfloat() {
  static_assert(kTakes<F, kosdk::A_FLOATARG>, "a float handler takes a double");
  kosdk::addfloat(handler<F>());
}

template <auto F>
void addinx(short inlet) {
  static_assert(kTakes<F, kosdk::A_LONGARG>, "an inlet's int handler takes a std::int32_t");
  kosdk::addinx(handler<F>(), inlet);
}

}  // namespace kosdk
