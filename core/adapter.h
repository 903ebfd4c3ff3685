// The whole of what a host of the plug-ins implements, beside the core: kohost's library
// in host/, the Pd library in pd/, the test's bare host in tests/support/. Everything else
// of the plug-in API (setup and the bindings, newobject, outlet_new, listout, floatout,
// bangout, intin, post, error, sprintf, gettime, the memory blocks, defer_low) is the
// core's, the same in every host.
//
// A host's kosdk::Instance (the record x->o_host points to) and kosdk::Outlet are its own.
#pragma once

#include <string_view>
#include <vector>

#include "core/deferred.h"
#include "core/instances.h"
#include "sdk/host_api.h"

// The plug-in API calls each host defines itself (sdk/host_api.h says what the plug-ins
// rely on):
//
//   gensym            the host's symbol table: equal texts give the same Symbol, for good.
//   freeobject        frees x (null: nothing): its end goes through kocore::end_instance
//                     once, while its record and outlets are still there, then the host
//                     releases what it keeps of it.
//   outlet_list, outlet_anything, outlet_float, outlet_int, outlet_bang
//                     the message reaches every inlet the outlet is wired to, by the
//                     message rules (core/rules.h), before the call returns; a null outlet
//                     sends nothing.

namespace kocore::adapter {

// One console line, whole and without its newline (its data is NUL-ended): a post, or an
// error.
void console_line(bool is_error, std::string_view text);
// An error line of the message rules about object x ("CLASS: doesn't understand ...").
void object_error(const kosdk::Object* x, std::string_view text);

// A class has been set up (named, no methods bound yet).
void class_set_up(kosdk::Class* c);
// `name` now creates class c as well (an alias, or a link to its plug-in file).
void name_added(kosdk::Class* c, kosdk::Symbol* name);

// The queue of deferred calls made on this thread, and a call queued there that waits for
// no other: the host runs the queue when it sees fit (kohost after each script line, Pd at
// its next clock tick).
DeferredQueue& deferred_queue();
void deferred_queued();

// A record for an instance of cls (newobject): cls->size bytes or at least an Object
// header, zeroed, with o_class and o_host set. Null when it cannot be made.
kosdk::Object* new_record(kosdk::Class* cls);
// Fields of the host's record of x that the core keeps (outlet_new, intin): its outlets,
// leftmost first, and how many inlets it has (the left one and those intin added).
std::vector<kosdk::Outlet*>& outlets_of(kosdk::Object* x);
int& inlets_of(kosdk::Object* x);
// A new outlet of x, not yet in its place (outlet_new puts it leftmost); null when it
// cannot be made.
kosdk::Outlet* new_outlet(kosdk::Object* x);
// Outlet o is now outlet `index` of its object, counted from the left (each new outlet
// renumbers those before it).
void outlet_numbered(kosdk::Outlet* o, int index);

}  // namespace kocore::adapter
