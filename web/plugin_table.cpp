// Plug-in files for a build without a dynamic loader: a class name leads to a plug-in
// linked into the module, as NAME.so in a folder leads to a file natively. The folders
// play no part: every linked plug-in is found, nothing else is. As with files, a plug-in's
// main runs once, whichever of its names is used first.
#include <algorithm>
#include <cstring>
#include <set>

#include "core/plugin_file.h"
#include "web/linked_plugins.h"

namespace kocore {

namespace {

const koweb::LinkedPlugin* plugin_of(const std::string& name) {
  const char* file = name.c_str();
  for (std::size_t i = 0; i < koweb::kLinkedNameCount; ++i)
    if (name == koweb::kLinkedNames[i].name) file = koweb::kLinkedNames[i].file;
  for (std::size_t i = 0; i < koweb::kLinkedPluginCount; ++i)
    if (std::strcmp(file, koweb::kLinkedPlugins[i].file) == 0) return &koweb::kLinkedPlugins[i];
  return nullptr;
}

}  // namespace

std::string find_plugin_file(const std::vector<std::string>&, const std::string& name) {
  return plugin_of(name) ? name : std::string();
}

std::vector<std::string> plugin_names(const std::vector<std::string>&) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < koweb::kLinkedPluginCount; ++i) names.emplace_back(koweb::kLinkedPlugins[i].file);
  for (std::size_t i = 0; i < koweb::kLinkedNameCount; ++i) names.emplace_back(koweb::kLinkedNames[i].name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool open_plugin_file(const std::string& path, const std::string& name, PluginFile& out, std::string* why) {
  static std::set<const koweb::LinkedPlugin*> opened;
  const koweb::LinkedPlugin* p = plugin_of(path);
  if (!p) {
    if (why) *why = "cannot load \"" + name + "\": not linked into this build";
    return false;
  }
  out.class_name = p->file;
  out.main_fn = opened.insert(p).second ? p->main_fn : nullptr;
  return true;
}

}  // namespace kocore
