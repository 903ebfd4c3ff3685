// Instances for every host. The plug-in API's newobject, outlet_new, listout, floatout,
// bangout and intin are the core's (instances.cpp), on top of the records each host keeps
// (core/adapter.h); and every instance ends the same way.
#pragma once

#include "sdk/host_api.h"

namespace kocore {

// The end every instance goes through once, whatever frees it (the plug-in's freeobject,
// or the host when the user deletes it), while its record and outlets are still there:
// its deferred calls are dropped, a creation under way forgets it, and its class's free
// routine runs (which may still send on its outlets).
void end_instance(kosdk::Object* x);

}  // namespace kocore
