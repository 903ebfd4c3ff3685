// The console, text, time and memory calls of the plug-in API, served alike by every host
// (console.cpp); the one thing a program may ask of them.
#pragma once

#include <cstdint>

namespace kocore {

// Makes the nth call of sysmem_newptr or sysmem_newptrclear on this thread from now on
// give null (1: the next one), so that tests can see an object live through a failed
// allocation; 0 turns it off. Only that one call fails.
void fail_allocation(std::int64_t nth);

}  // namespace kocore
