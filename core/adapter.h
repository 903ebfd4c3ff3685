// What each host of the plug-ins defines for the core: the few things the hosts do
// differently. kohost's library defines them in host/, the Pd library in pd/; the core
// calls them and nothing else of its host.
#pragma once

#include <string_view>

#include "core/deferred.h"
#include "sdk/host_api.h"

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
// no other.
DeferredQueue& deferred_queue();
void deferred_queued();

}  // namespace kocore::adapter
