// ko-pdtest: a plug-in for the Pd library's tests, not shipped. "later ATOMS" defers a
// call that sends ATOMS on the outlet (a newer one replaces one still waiting); "say N"
// posts a console line of N '=' and a '|'; a number to the left inlet and an int to
// inlet 2 go out as the int the handler takes; inlet 1 takes nothing.
#include <cstdint>
#include <string>

#include "sdk/bind.h"

namespace {

struct PdTest {
  kosdk::Object ob;
  kosdk::Outlet* out;
};

kosdk::Class* pdtest_class;

void later_run(PdTest* x, kosdk::Symbol*, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::outlet_list(x->out, nullptr, static_cast<short>(argc), argv);
}

void later(PdTest* x, kosdk::Symbol* s, std::int32_t argc, const kosdk::Atom* argv) {
  kosdk::defer_low(&x->ob, kosdk::handler<later_run>(), s, static_cast<short>(argc), argv);
}

void say(PdTest*, std::int32_t n) {
  const std::string line(static_cast<std::size_t>(n > 0 && n < 100000 ? n : 0), '=');
  kosdk::post("%s|", line.c_str());
}

void in2(PdTest* x, std::int32_t n) { kosdk::outlet_int(x->out, n); }

void number(PdTest* x, std::int32_t n) { kosdk::outlet_int(x->out, n); }

PdTest* pdtest_new() {
  auto* x = reinterpret_cast<PdTest*>(kosdk::newobject(pdtest_class));
  x->out = kosdk::listout(&x->ob);
  kosdk::intin(&x->ob, 2);
  return x;
}

}  // namespace

__attribute__((visibility("default"))) int main() {
  kosdk::setup<pdtest_new, nullptr>(&pdtest_class, sizeof(PdTest));
  kosdk::addmess<later, kosdk::A_GIMME>("later");
  kosdk::addmess<say, kosdk::A_LONGARG>("say");
  kosdk::addinx<in2>(2);
  kosdk::addint<number>();
  return 0;
}
