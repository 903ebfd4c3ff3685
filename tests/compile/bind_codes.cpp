// Bindings whose codes do not match their handler must not compile; bind_codes.sh compiles
// this file once per CASE and expects only CASE_OK to pass.
#include <cstdint>

#include "frame/bind.h"

namespace {

struct Rec {
  max::Object ob;
};
max::Class* rec_class;

void takes_long(Rec*, std::int32_t) {}
void takes_float(Rec*, double) {}
void takes_nothing(Rec*) {}
void takes_all(Rec*, max::Symbol*, std::int32_t, const max::Atom*) {}
Rec* make_two(std::int32_t, std::int32_t) { return nullptr; }

}  // namespace

void bind() {
#if defined(CASE_OK)
  ko::setup<make_two, nullptr, max::A_DEFLONG, max::A_DEFLONG>(&rec_class, sizeof(Rec));
  ko::addmess<takes_long, max::A_LONGARG>("a");
  ko::addmess<takes_float, max::A_DEFFLOAT>("b");
  ko::addmess<takes_all, max::A_GIMME>("c");
  ko::addmess<takes_nothing>("d");
  ko::addint<takes_long>();
  ko::addfloat<takes_float>();
#elif defined(CASE_FLOAT_FOR_LONG)
  ko::addmess<takes_long, max::A_FLOATARG>("a");
#elif defined(CASE_MISSING_CODE)
  ko::addmess<takes_float>("b");
#elif defined(CASE_EXTRA_CODE)
  ko::addmess<takes_nothing, max::A_DEFLONG>("d");
#elif defined(CASE_GIMME_FOR_TYPED)
  ko::addmess<takes_long, max::A_GIMME>("a");
#elif defined(CASE_INT_HANDLER_OF_FLOAT)
  ko::addint<takes_float>();
#elif defined(CASE_CREATION_CODES)
  ko::setup<make_two, nullptr, max::A_GIMME>(&rec_class, sizeof(Rec));
#endif
}
