// What kohost reads of the host's class records beyond the embedding API (host/patch.h):
// a class's own name, its creation codes and its method table. Nothing else in kohost
// looks inside a class.
#pragma once

#include <string>
#include <vector>

#include "sdk/host_api.h"

namespace kohost {

struct MethodInfo {
  std::string selector;
  std::vector<short> codes;  // the argument codes it was bound with
};

struct ClassInfo {
  std::string name;                 // the name its plug-in set it up under
  std::vector<short> new_codes;     // the creation routine's argument codes
  std::vector<MethodInfo> methods;  // in the order bound; hidden ones (code 9) left out
  std::vector<int> int_inlets;      // inlets from 1 on with a handler of their own (addinx)
};

ClassInfo class_info(const kosdk::Class* cls);

// The class an object was made from; "" for none.
std::string class_name_of(const kosdk::Object* x);

}  // namespace kohost
