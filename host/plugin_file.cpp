/*
 * Finds, lists and opens plug-in libraries. A search path is split from a colon list, a class name
 * is looked for as NAME.so in each folder in turn, and folders can be listed for the names they
 * offer. Opening resolves the real path and keeps a process-wide map from loader handle to class
 * name. A file opened again, under any path or name, reports the class name it was first opened
 * with and a null main, and still succeeds.
 */
#include "host/plugin_file.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>

namespace kohost {

namespace {

// The base name with one trailing ".so" removed, so "/p/ko-foo.so" gives "ko-foo"; a base of
// exactly ".so" is kept as it is.
std::string class_name_of(const std::string& real_path) {
  std::string base = real_path.substr(real_path.find_last_of('/') + 1);
  if (base.size() > 3 && base.compare(base.size() - 3, 3, ".so") == 0) base.resize(base.size() - 3);
  return base;
}

// Every plug-in library opened, with the class it is named after.
std::unordered_map<void*, std::string>& opened() {
  static std::unordered_map<void*, std::string> files;
  return files;
}

}  // namespace

// Only ASCII letters, digits, '.', '_' and '-', so a name can never hold '/' or a blank; an empty
// name is rejected.
bool valid_class_name(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Empty pieces are dropped, from "a::b" or from a leading or trailing colon; null gives no
// folders.
std::vector<std::string> split_path(const char* value) {
  std::vector<std::string> out;
  if (!value) return out;
  std::string cur;
  for (const char* p = value;; ++p) {
    if (*p == ':' || *p == '\0') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (*p == '\0') break;
    } else {
      cur += *p;
    }
  }
  return out;
}

// The first folder that holds the file wins. access only checks that the file exists, not that it
// loads; "" when no folder has it.
std::string find_plugin_file(const std::vector<std::string>& dirs, const std::string& name) {
  for (const std::string& dir : dirs) {
    std::string path = dir + "/" + name + ".so";
    if (access(path.c_str(), F_OK) == 0) return path;
  }
  return {};
}

std::vector<std::string> plugin_names(const std::vector<std::string>& dirs) {
  std::vector<std::string> names;
  for (const std::string& dir : dirs) {
    std::error_code ec;
    // A missing or unreadable folder, or an error partway through, ends that folder's listing
    // quietly through ec.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().string();
      if (file.size() <= 3 || file.compare(file.size() - 3, 3, ".so") != 0 || it->is_directory(ec)) continue;
      std::string name = file.substr(0, file.size() - 3);
      if (valid_class_name(name)) names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end());
  // A name found in several folders is listed once.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool open_plugin_file(const std::string& path, const std::string& name, PluginFile& out, std::string* why) {
  char real[PATH_MAX];
  if (!realpath(path.c_str(), real)) {
    if (why) *why = "cannot load \"" + name + "\": " + std::strerror(errno);
    return false;
  }
  dlerror();
  // The loader hands back the same handle for the same file, whatever the path.
  void* handle = dlopen(real, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    if (why) *why = "cannot load \"" + name + "\": " + (reason ? reason : "unknown reason");
    return false;
  }
  // try_emplace keeps the first name recorded for a handle; fresh is false when the handle was
  // already in the map.
  auto [entry, fresh] = opened().try_emplace(handle, class_name_of(real));
  out.class_name = entry->second;
  out.main_fn = nullptr;
  if (!fresh) {
    dlclose(handle);  // only drops the reference this dlopen added
    return true;
  }
  // Only a freshly opened library has its main looked up.
  out.main_fn = reinterpret_cast<int (*)()>(dlsym(handle, "main"));
  if (!out.main_fn) {
    if (why) *why = path + " has no main";
    return false;
  }
  return true;
}

}  // namespace kohost
