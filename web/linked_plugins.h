// The plug-ins of the web build, linked into the module: each file name with its main,
// and the second names that natively are links to a file (ko-tobearing.so -> ko-bearing.so).
// The table itself is written by web/CMakeLists.txt from every ko_add_plugin and its
// ALIASES.
#pragma once

#include <cstddef>

namespace koweb {

struct LinkedPlugin {
  const char* file;  // the plug-in file's name, without ".so"
  int (*main_fn)();
};

struct LinkedName {
  const char* name;
  const char* file;
};

extern const LinkedPlugin kLinkedPlugins[];
extern const std::size_t kLinkedPluginCount;
extern const LinkedName kLinkedNames[];
extern const std::size_t kLinkedNameCount;

}  // namespace koweb
