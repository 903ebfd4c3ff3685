// kohost's records of instances: their outlets with the cords out of them, and inlets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/classes.h"
#include "sdk/host_api.h"

namespace kohost {
class Patch;
}

namespace kosdk {

struct Cord {
  Object* to;  // null once cut while a message was under way; swept when it ends
  int inlet;
};

struct Outlet {
  // The cord, when the outlet has exactly one that is not cut: a send reads it from the
  // outlet itself, one load less on the way from object to object. First, so that it sits
  // nearest the record before it (Instance).
  Cord only{nullptr, 0};
  Object* owner = nullptr;
  int index = 0;  // from the left; outlets made later push the earlier ones right
  std::vector<Cord> cords;
  bool has_cut = false;  // holds cut cords waiting to be swept

  // After every change to cords.
  void changed() { only = cords.size() == 1 ? cords[0] : Cord{nullptr, 0}; }
};

struct Instance {
  // The first outlets an object makes live here, and the record sits right before: a send
  // reads the record and its outlet from neighbouring memory, wherever the heap put them.
  static constexpr int kInlineOutlets = 4;
  Outlet inline_outlets[kInlineOutlets];
  int inline_used = 0;
  bool owns(const Outlet* o) const { return o >= inline_outlets && o < inline_outlets + kInlineOutlets; }

  kohost::Patch* patch = nullptr;
  std::string id;                 // the name the patch knows it by; "" for none
  std::vector<Outlet*> outlets;   // leftmost first
  int inlets = 1;
  std::vector<Outlet*> incoming;  // outlets with a cord into this object, one entry per cord
  bool freed = false;             // freed during a message; released when it ends
};

}  // namespace kosdk
