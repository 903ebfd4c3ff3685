// Atoms made in one place: the host API's own makers (sdk/host_api.h), by the names the
// hosts' files use.
#pragma once

#include "sdk/host_api.h"

namespace kocore {

using kosdk::float_atom;
using kosdk::long_atom;
using kosdk::sym_atom;

}  // namespace kocore
