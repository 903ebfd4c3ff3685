// The Pd library's records: how a plug-in's record sits inside a Pd object, outlets and
// inlets, and atoms across the border.
//
// An instance is one pd_new allocation: Pd's object header, a pointer to our bookkeeping
// for it (outlets, proxy inlets), padding to 16 bytes, then the plug-in's record, which
// starts with our own object header. The two headers convert by that fixed offset. Pd
// zeroes the allocation, so the record starts zeroed as it does in kohost.
#pragma once

#include <m_pd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/atoms.h"
#include "core/classes.h"
#include "sdk/host_api.h"
#include "pd/numbers.h"

#define KOPD_HIDDEN __attribute__((visibility("hidden")))

namespace kosdk {

// Pd makes outlets left to right, once the creation routine has returned and the plug-in
// has made all of its own, right to left; until then an outlet sends nowhere.
struct Outlet {
  t_outlet* pd = nullptr;
};

struct Instance {
  std::vector<Outlet*> outlets;  // leftmost first
  int inlets = 1;
  std::vector<t_pd*> proxies;    // inlets 1 and up
  t_outlet* gemlist = nullptr;   // a drawing object's, rightmost (pd/gem_objects.cpp)
};

}  // namespace kosdk

namespace kopd {

struct Header {
  t_object ob;
  kosdk::Instance* inst;
};
inline constexpr std::size_t kRecordOffset = (sizeof(Header) + 15) / 16 * 16;

inline kosdk::Object* record_of(t_object* ob) {
  return reinterpret_cast<kosdk::Object*>(reinterpret_cast<char*>(ob) + kRecordOffset);
}
inline t_object* object_of(kosdk::Object* x) {
  return reinterpret_cast<t_object*>(reinterpret_cast<char*>(x) - kRecordOffset);
}
inline const t_object* object_of(const kosdk::Object* x) {
  return reinterpret_cast<const t_object*>(reinterpret_cast<const char*>(x) - kRecordOffset);
}
inline t_class* pd_class_of(const kosdk::Class* c) { return static_cast<t_class*>(c->host); }

// Our Symbol is Pd's: both start with the name.
inline kosdk::Symbol* sym(t_symbol* s) { return reinterpret_cast<kosdk::Symbol*>(s); }
inline t_symbol* pd_sym(kosdk::Symbol* s) { return reinterpret_cast<t_symbol*>(s); }

// Atoms of one message, converted on the stack unless the list is long.
template <class To, class From, void (*Convert)(const From&, To&)>
class Converted {
 public:
  Converted(int argc, const From* argv) : count_(argc > 0 && argv ? argc : 0) {
    data_ = count_ <= kSmall ? small_ : (big_ = std::make_unique<To[]>(static_cast<std::size_t>(count_))).get();
    for (int i = 0; i < count_; ++i) Convert(argv[i], data_[i]);
  }
  int count() const { return count_; }
  To* data() { return data_; }

 private:
  static constexpr int kSmall = 64;
  int count_;
  To small_[kSmall];
  std::unique_ptr<To[]> big_;
  To* data_;
};

void atom_from_pd(const t_atom& a, kosdk::Atom& out) KOPD_HIDDEN;
void atom_to_pd(const kosdk::Atom& a, t_atom& out) KOPD_HIDDEN;
using AtomsFromPd = Converted<kosdk::Atom, t_atom, atom_from_pd>;
using AtomsToPd = Converted<t_atom, kosdk::Atom, atom_to_pd>;

// The folder ko.pd_linux sits in: help patches are looked for there.
const std::string& library_dir() KOPD_HIDDEN;

// Pd's side of a class set up by a plug-in, and of one more name that creates it.
void make_pd_class(kosdk::Class* c) KOPD_HIDDEN;
void add_creator(kosdk::Symbol* name) KOPD_HIDDEN;
// A name whose plug-in cannot work here: creating it gives the error line `why`.
void add_unavailable(const std::string& name, const std::string& why) KOPD_HIDDEN;
bool is_unavailable(const std::string& name) KOPD_HIDDEN;

// The class of the proxies behind inlets 1 and up (pd/classes.cpp).
void setup_proxies() KOPD_HIDDEN;

}  // namespace kopd
