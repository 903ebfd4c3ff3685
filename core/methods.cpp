/*
 * Looks up a class's methods by selector through an open-addressing index over the bound entries,
 * and after each binding works out which handlers a bang, a lone number or a list reach directly.
 * bind adds or replaces an entry, rebuilds the index when an entry is added, and re-resolves; find
 * and find_any probe the index.
 */
#include "core/methods.h"

#include "core/selectors.h"

namespace kocore {

namespace {

// Fibonacci hashing of the symbol's address: one multiplication, no division.
std::size_t hash_of(const kosdk::Symbol* sel, int bits) {
  return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(sel) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// Smallest b with 2^b at least size: 5 gives 3, 8 gives 3.
int bits_of(std::size_t size) {
  int b = 0;
  while ((std::size_t{1} << b) < size) ++b;
  return b;
}

// A method that takes exactly one number, as a long or as a float.
MethodTable::Resolved one_number(const Method* m) {
  MethodTable::Resolved r;
  // Null, a count other than one, or an untyped code leaves the General kind.
  if (!m || m->codes.count != 1 || !is_typed_code(m->codes.code[0])) return r;
  r.fn = m->fn;
  r.kind = is_float_code(m->codes.code[0]) ? MethodTable::Resolved::Float : MethodTable::Resolved::Long;
  return r;
}

}  // namespace

int MethodTable::slot_of(const kosdk::Symbol* sel) const {
  if (index_.empty()) return -1;
  const int bits = bits_of(index_.size());
  const std::size_t mask = index_.size() - 1;
  // Linear probing wraps with the mask; an empty slot ends the search as not found.
  for (std::size_t i = hash_of(sel, bits);; i = (i + 1) & mask) {
    const std::int32_t e = index_[i];
    if (e < 0) return -1;
    if (entries_[static_cast<std::size_t>(e)].selector == sel) return e;
  }
}

void MethodTable::rehash() {
  // At most half full, so every probe ends at an empty slot.
  const std::size_t size = std::size_t{1} << bits_of(entries_.size() * 2 + 2);
  index_.assign(size, -1);
  const int bits = bits_of(size);
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    std::size_t i = hash_of(entries_[e].selector, bits);
    while (index_[i] >= 0) i = (i + 1) & (size - 1);
    index_[i] = static_cast<std::int32_t>(e);
  }
}

void MethodTable::resolve() {
  const Selectors& s = selectors();
  const Method* bang = find(s.bang);
  bang_ = {};
  if (bang && bang->codes.count == 0) bang_ = {bang->fn, Resolved::Bang};
  // A number goes to its own handler, or else to the other number type's.
  const Method* i = find(s.int_);
  const Method* f = find(s.float_);
  // A class binding only float sends ints to that handler too, with kind Float.
  int_ = one_number(i ? i : f);
  float_ = one_number(f ? f : i);
  const Method* list = find(s.list);
  list_ = {};
  if (list && list->codes.gimme()) list_ = {list->fn, Resolved::List};
}

void MethodTable::bind(kosdk::Symbol* sel, kosdk::method fn, const Codes& codes) {
  Method m;
  m.fn = fn;
  m.codes = codes;
  m.caller = typed_caller(codes);
  if (const int e = slot_of(sel); e >= 0) {
    entries_[static_cast<std::size_t>(e)].method = m;
  } else {
    entries_.push_back({sel, m});
    // The index is rebuilt only when a selector is new; a replacement keeps its slot and order.
    rehash();
  }
  resolve();
}

void MethodTable::bind_inlet_int(int inlet, kosdk::method fn) {
  if (inlet < 1) return;
  if (inlet_ints_.size() <= static_cast<std::size_t>(inlet)) inlet_ints_.resize(static_cast<std::size_t>(inlet) + 1);
  inlet_ints_[static_cast<std::size_t>(inlet)] = fn;
}

const Method* MethodTable::find_any(const kosdk::Symbol* sel) const {
  const int e = slot_of(sel);
  return e < 0 ? nullptr : &entries_[static_cast<std::size_t>(e)].method;
}

const Method* MethodTable::find(const kosdk::Symbol* sel) const {
  const Method* m = find_any(sel);
  return m && !m->codes.cant() ? m : nullptr;
}

}  // namespace kocore
