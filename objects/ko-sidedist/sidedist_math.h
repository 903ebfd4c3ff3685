// The signed distance of a point from the plane through three corners. A pure function
// on doubles, shared by the object and its tests.
#pragma once

#include "sdk/numeric.h"

namespace ko::sidedist {

// N·(q − a), with N the unit normal (a − b) × (c − b). Positive on the side N points to.
// No guard: corners on one line give a zero normal, and the division by its zero length
// makes the result nan.
inline double signed_distance(const kosdk::vec3& a, const kosdk::vec3& b, const kosdk::vec3& c, const kosdk::vec3& q) {
  kosdk::vec3 d1;
  kosdk::vec3 d2;
  kosdk::vec3_sub(d1, a, b);
  kosdk::vec3_sub(d2, c, b);
  kosdk::vec3 n;
  kosdk::vec3_cross(n, d1, d2);
  kosdk::vec3_normalize(n);
  kosdk::vec3 r;
  kosdk::vec3_sub(r, q, a);
  // +0.0 so that a zero distance never prints as "-0.0".
  return n.x * r.x + n.y * r.y + n.z * r.z + 0.0;
}

}  // namespace ko::sidedist
