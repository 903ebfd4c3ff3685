// What the embedding API tells of a class: read from the core's class record and the
// drawing layer's answer whether it draws the class's objects.
#include "host/patch.h"

#include "core/classes.h"
#include "drawing/drawing.h"

namespace kohost {

namespace {

std::vector<short> codes_of(const kocore::Codes& c) { return std::vector<short>(c.code, c.code + c.count); }

}  // namespace

ClassInfo class_info(const kosdk::Class* cls) {
  ClassInfo info;
  if (!cls) return info;
  info.name = cls->name;
  info.new_codes = codes_of(cls->new_codes);
  for (const kocore::MethodTable::Entry& e : cls->methods)
    if (!e.method.codes.cant()) info.methods.push_back({e.selector->s_name, codes_of(e.method.codes)});
  for (int inlet = 1; inlet <= 0x7FFF; ++inlet)
    if (cls->methods.inlet_int(inlet)) info.int_inlets.push_back(inlet);
  info.draws = kodrawing::is_drawing_class(cls);
  return info;
}

const kosdk::Class* class_of(const kosdk::Object* x) { return x ? x->o_class : nullptr; }

std::string class_name(const kosdk::Class* cls) { return cls ? cls->name : std::string(); }

}  // namespace kohost
