// kohost --list and kohost --describe CLASS: what the plug-ins on the path offer, read
// from the classes themselves.
#pragma once

#include <ostream>
#include <string>

#include "host/patch.h"

namespace kohost {

// Every class name found on the patch's plug-in path, one a line, sorted; a second name
// of a class reads "NAME (alias of CLASS)". Every plug-in is loaded to learn its names;
// one that does not load is reported on err, and the result is then false.
bool list_classes(Patch& patch, std::ostream& out, std::ostream& err);

// A class's names, its creation arguments, the inlets and outlets of an instance made
// without arguments with their assist texts, and every message it binds with its argument
// types. False, with the reason on err, when there is no such class.
bool describe_class(Patch& patch, const std::string& name, std::ostream& out, std::ostream& err);

// The argument codes of a binding as words: int, float, [int], [float] (optional, 0 when
// left out), "atom ..." (anything); "" for none.
std::string argument_types(const std::vector<short>& codes);

}  // namespace kohost
