// Finding plug-in files in the folders and opening them with the dynamic loader, once per
// file. A build without a loader links its plug-ins in and replaces this file.
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "core/plugin_file.h"

namespace kocore {

namespace {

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

std::string find_plugin_file(const std::vector<std::string>& dirs, const std::string& name) {
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;  // no folder, not the root
    std::string path = dir + "/" + name + ".so";
    if (access(path.c_str(), F_OK) == 0) return path;
  }
  return {};
}

std::vector<std::string> plugin_names(const std::vector<std::string>& dirs) {
  std::vector<std::string> names;
  for (const std::string& dir : dirs) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().string();
      if (file.size() <= 3 || file.compare(file.size() - 3, 3, ".so") != 0 || it->is_directory(ec)) continue;
      std::string name = file.substr(0, file.size() - 3);
      if (valid_class_name(name)) names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool open_plugin_file(const std::string& path, const std::string& name, PluginFile& out, std::string* why) {
  char real[PATH_MAX];
  if (!realpath(path.c_str(), real)) {
    if (why) *why = "cannot load \"" + name + "\": " + std::strerror(errno);
    return false;
  }
  // A FIFO or a device would block the loader or feed it endless bytes.
  struct stat st;
  if (stat(real, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (why) *why = "cannot load \"" + name + "\": " + path + " is not a regular file";
    return false;
  }
  // A file cut short would be mapped past its end by the loader.
  if (std::string fault; !library_file_whole(real, &fault)) {
    if (why) *why = "cannot load \"" + name + "\": " + path + " " + fault;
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
  out.main_fn = nullptr;
  if (auto it = opened().find(handle); it != opened().end()) {
    dlclose(handle);  // only drops the reference this dlopen added
    out.class_name = it->second;
    return true;
  }
  out.main_fn = reinterpret_cast<int (*)()>(dlsym(handle, "main"));
  if (!out.main_fn) {
    dlclose(handle);
    if (why) *why = path + " has no main";
    return false;
  }
  out.class_name = opened().emplace(handle, class_name_of(real)).first->second;
  return true;
}

}  // namespace kocore
