// Plug-in files: which class names may become file names, where a name's file is looked
// for, and opening a file once however many names lead to it (classes.cpp runs its main).
#pragma once

#include <string>
#include <vector>

namespace kocore {

// A class name becomes part of a file name: letters, digits, '.', '_' and '-' only, so it
// cannot leave the plug-in folder or be cut short by a NUL.
bool valid_class_name(const std::string& name);

// The folders of a colon-separated list (KOHOST_PATH); empty entries are skipped.
std::vector<std::string> split_path(const char* value);

// DIR/NAME.so in the first folder that has it; "" when none does.
std::string find_plugin_file(const std::vector<std::string>& dirs, const std::string& name);

// Every valid class name with a NAME.so in one of the folders, sorted, each once.
std::vector<std::string> plugin_names(const std::vector<std::string>& dirs);

struct PluginFile {
  // The class of a plug-in file is named after the file itself, so a link such as
  // ko-tobearing.so -> ko-bearing.so leads to the class ko-bearing.
  std::string class_name;
  // The file's main when this is the first time the file was opened, else null: it has
  // run already.
  int (*main_fn)() = nullptr;
};

// Whether a library file holds every byte its own headers promise (the header tables,
// each segment's and section's bytes): the loader maps what the headers say, and a file
// cut short would crash the host at the first touch past its end. False, with what is
// wrong ("is truncated"), when not. A file of a kind not known here passes: the loader
// judges it. Another library format gets its headers read here.
bool library_file_whole(const std::string& path, std::string* fault);

// Opens the plug-in file at path (reached under the class name `name`). Each file is
// opened once per process and stays loaded: its class lives as long as the host. False,
// with the reason, when it is not a regular file, is truncated, cannot be loaded or has
// no main (a file without main is closed again, and says so every time).
bool open_plugin_file(const std::string& path, const std::string& name, PluginFile& out, std::string* why);

}  // namespace kocore
