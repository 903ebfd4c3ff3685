// A class's methods by selector, in the order they were bound, with the handlers of a lone
// number and of bang resolved when the class binds them rather than per message.
#pragma once

#include <cstdint>
#include <vector>

#include "core/codes.h"
#include "sdk/host_api.h"

namespace kocore {

struct Method {
  kosdk::method fn = nullptr;
  Codes codes;
  Caller caller = nullptr;  // typed handlers only
};

class MethodTable {
 public:
  struct Entry {
    kosdk::Symbol* selector;
    Method method;
  };

  // How a lone number, a bang or a list reaches the class: straight to a handler that
  // takes exactly it (a list handler that takes the atoms as they are), or through the
  // general rules (a fallback, an error, an unusual binding).
  struct Resolved {
    enum Kind : std::uint8_t { General, Bang, Long, Float, List };
    kosdk::method fn = nullptr;
    Kind kind = General;
  };

  // A later binding of the same selector replaces the earlier one.
  void bind(kosdk::Symbol* sel, kosdk::method fn, const Codes& codes);
  void bind_inlet_int(int inlet, kosdk::method fn);

  // The method a message with this selector reaches by name; hidden ones are not found.
  const Method* find(const kosdk::Symbol* sel) const;
  // Hidden ones (assist) too.
  const Method* find_any(const kosdk::Symbol* sel) const;
  kosdk::method inlet_int(int inlet) const {
    return inlet >= 0 && static_cast<std::size_t>(inlet) < inlet_ints_.size() ? inlet_ints_[inlet] : nullptr;
  }

  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }

  const Resolved& on_bang() const { return bang_; }
  const Resolved& on_int() const { return int_; }
  const Resolved& on_float() const { return float_; }
  const Resolved& on_list() const { return list_; }

 private:
  int slot_of(const kosdk::Symbol* sel) const;
  void rehash();
  void resolve();

  std::vector<Entry> entries_;
  std::vector<std::int32_t> index_;  // open addressing over entries_, -1 empty; size a power of two
  std::vector<kosdk::method> inlet_ints_;
  Resolved bang_, int_, float_, list_;
};

}  // namespace kocore
