// Bindings whose codes do not match their handler must not compile; bind_codes.sh compiles
// this file once per CASE and expects only CASE_OK to pass.
#include <cstdint>

#include "sdk/bind.h"

namespace {

// A record type for the bindings. setup is given its size, and every handler takes a Rec*.
struct Rec {
  kosdk::Object ob;
};
kosdk::Class* rec_class;

void takes_long(Rec*, std::int32_t) {}
void takes_float(Rec*, double) {}
void takes_nothing(Rec*) {}
void takes_all(Rec*, kosdk::Symbol*, std::int32_t, const kosdk::Atom*) {}
// Takes two longs, matching the two A_DEFLONG codes in CASE_OK. CASE_CREATION_CODES gives it
// A_GIMME instead.
Rec* make_two(std::int32_t, std::int32_t) { return nullptr; }

}  // namespace

// Exactly one CASE macro is defined per compile. With none defined, bind is empty.
void bind() {
#if defined(CASE_OK)
  kosdk::setup<make_two, nullptr, kosdk::A_DEFLONG, kosdk::A_DEFLONG>(&rec_class, sizeof(Rec));
  kosdk::addmess<takes_long, kosdk::A_LONGARG>("a");
  kosdk::addmess<takes_float, kosdk::A_DEFFLOAT>("b");
  kosdk::addmess<takes_all, kosdk::A_GIMME>("c");
  kosdk::addmess<takes_nothing>("d");
  kosdk::addint<takes_long>();
  kosdk::addfloat<takes_float>();
#elif defined(CASE_FLOAT_FOR_LONG)
  kosdk::addmess<takes_long, kosdk::A_FLOATARG>("a");
#elif defined(CASE_MISSING_CODE)
  kosdk::addmess<takes_float>("b");
#elif defined(CASE_EXTRA_CODE)
  kosdk::addmess<takes_nothing, kosdk::A_DEFLONG>("d");
#elif defined(CASE_GIMME_FOR_TYPED)
  kosdk::addmess<takes_long, kosdk::A_GIMME>("a");
#elif defined(CASE_INT_HANDLER_OF_FLOAT)
  kosdk::addint<takes_float>();
#elif defined(CASE_CREATION_CODES)
  kosdk::setup<make_two, nullptr, kosdk::A_GIMME>(&rec_class, sizeof(Rec));
#endif
}
