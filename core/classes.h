// Classes for every host: what setup says of a class, the registry of every name that
// creates one, running a plug-in's main (once per file), and creating an instance.
//
// The registry and loading are safe to use from several threads at once; a plug-in's main
// runs under the registry's lock, so the class being set up is always the one that main
// makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/codes.h"
#include "core/methods.h"
#include "sdk/host_api.h"

namespace kosdk {

struct Class {
  std::string name;
  method new_fn = nullptr;
  method free_fn = nullptr;
  short size = 0;
  kocore::Codes new_codes;
  kocore::NewCaller new_caller = nullptr;
  kocore::MethodTable methods;  // iterates as {selector, method} in the order bound
  void* host = nullptr;         // what the host keeps of the class (Pd: its t_class)
};

}  // namespace kosdk

namespace kocore {

// The class a name creates (its own name, an alias, the name of a link to its file); null
// when none.
kosdk::Class* find_class(kosdk::Symbol* name);
// The class whose setup and bindings are under way (inside a plug-in's main); else null.
kosdk::Class* class_being_set_up();

// Every name that creates a class so far, sorted.
std::vector<std::string> class_names();

// Runs a plug-in's main: the class it sets up is named class_name. Gives that class, or
// null when main registered none under that name.
kosdk::Class* run_main(const std::string& class_name, int (*main_fn)());

// A class linked into the program: its main runs as a plug-in's would, unless the name
// creates a class already (checked and run under the registry's lock). Gives the class.
kosdk::Class* register_linked(const std::string& class_name, int (*main_fn)());

// Finds NAME.so in the first folder that has it, loads it and runs its main once per file,
// however many names lead to it: a link under another name becomes one more name of the
// file's class. Gives the class that `name` now creates, or null with the reason (no such
// file, a bad name, a file that does not load, has no main or registers no class).
kosdk::Class* load_class(const std::vector<std::string>& dirs, const std::string& name, std::string* why);

// Creates an instance of cls by the creation codes of its setup: the whole list (the
// selector is `name`), or typed arguments. Null, with the reason, when the arguments do
// not fit the codes or the creation routine gives up; a record the routine made and did
// not free is freed then.
kosdk::Object* create_instance(kosdk::Class* cls, kosdk::Symbol* name, int argc, const kosdk::Atom* argv, std::string* why);
// Called by newobject and end_instance (core/instances.cpp): the first record a creation
// under way makes, and a record going away.
void note_made(kosdk::Object* x);
void note_freed(kosdk::Object* x);

}  // namespace kocore
