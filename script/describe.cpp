/*
 * Builds the text for listing and describing plug-in classes from the classes themselves.
 * list_classes first asks the patch for every plug-in name so their classes get registered, then
 * prints every registered name with a note when it is an alias. describe_class reads a class's
 * names, creation codes and bound methods, and makes a throwaway instance, id "describe", to count
 * its inlets and outlets and read their assist texts. argument_types turns a binding's argument
 * codes into words for both.
 */
#include "script/script.h"

#include <algorithm>

#include "host/patch.h"

namespace koscript {

using kohost::ClassInfo;
using kohost::MethodInfo;
using kohost::Patch;
using kohost::class_info;
using kohost::class_names;
using kohost::escape_text;

// Each code becomes one word, separated by single spaces, so {A_LONGARG, A_DEFFLOAT} gives "int
// [float]"; a code not handled here shows its number as "code N".
std::string argument_types(const std::vector<short>& codes) {
  std::string out;
  for (const short c : codes) {
    if (!out.empty()) out += ' ';
    switch (c) {
      case kosdk::A_LONGARG:
        out += "int";
        break;
      case kosdk::A_FLOATARG:
        out += "float";
        break;
      case kosdk::A_DEFLONG:
        out += "[int]";
        break;
      case kosdk::A_DEFFLOAT:
        out += "[float]";
        break;
      case kosdk::A_GIMME:
        out += "atom ...";
        break;
      default:
        out += "code " + std::to_string(c);
        break;
    }
  }
  return out;
}

bool list_classes(Patch& patch, std::ostream& out, std::ostream& err) {
  bool ok = true;
  // This loop only loads: finding each plug-in's class registers it, so class_names() below sees
  // every class; a plug-in that fails is reported and the listing still goes on.
  for (const std::string& name : patch.plugin_names()) {
    std::string why;
    if (!patch.find_class(name, &why)) {
      err << "kohost: " << escape_text(why) << '\n';
      ok = false;
    }
  }
  for (const std::string& name : class_names()) {
    // An alias resolves to the same class, whose own name differs from the alias; a class's own
    // name compares equal and gets no note.
    const std::string own = class_info(patch.find_class(name)).name;
    out << escape_text(name);
    if (own != name) out << " (alias of " << escape_text(own) << ')';
    out << '\n';
  }
  return ok;
}

bool describe_class(Patch& patch, const std::string& name, std::ostream& out, std::ostream& err) {
  std::string why;
  kosdk::Class* cls = patch.find_class(name, &why);
  if (!cls) {
    err << "kohost: " << escape_text(why) << '\n';
    return false;
  }
  const ClassInfo info = class_info(cls);
  out << "class " << escape_text(info.name);
  std::string others;
  for (const std::string& n : class_names())
    if (n != info.name && patch.find_class(n) == cls) others += (others.empty() ? "" : ", ") + escape_text(n);
  if (!others.empty()) out << ", also " << others;
  out << '\n';
  const std::string creation = argument_types(info.new_codes);
  out << "creation: " << (creation.empty() ? "no arguments" : creation) << '\n';

  // Inlets and outlets are made by the creation routine: an instance shows them.
  if (kosdk::Object* x = patch.create("describe", name, {}, &why)) {
    // The counts come from the patch, not the class, because only the creation routine makes
    // inlets and outlets.
    for (int i = 0; i < patch.inlets(x); ++i) {
      const std::string text = patch.assist(x, kosdk::ASSIST_INLET, i);
      out << "inlet " << i << ':' << (text.empty() ? "" : " ") << escape_text(text) << '\n';
    }
    for (int i = 0; i < patch.outlets(x); ++i) {
      const std::string text = patch.assist(x, kosdk::ASSIST_OUTLET, i);
      out << "outlet " << i << ':' << (text.empty() ? "" : " ") << escape_text(text) << '\n';
    }
    // Freed so that the describe instance never stays in the patch.
    patch.free(x);
  } else {
    out << "inlets and outlets: not known, an instance needs creation arguments (" << escape_text(why) << ")\n";
  }

  out << "messages to inlet 0:\n";
  std::size_t width = 0;
  // width is the longest escaped selector, so the types start in one column: with "bang" and
  // "set", width is 4 and "set" gets 3 spaces, "bang" 2.
  for (const MethodInfo& m : info.methods) width = std::max(width, escape_text(m.selector).size());
  for (const MethodInfo& m : info.methods) {
    const std::string sel = escape_text(m.selector);
    const std::string types = argument_types(m.codes);
    out << "  " << sel;
    if (!types.empty()) out << std::string(width + 2 - sel.size(), ' ') << types;
    out << '\n';
  }
  // These inlets take int as well, listed apart from inlet 0's messages.
  for (const int inlet : info.int_inlets) out << "messages to inlet " << inlet << ": int\n";
  return true;
}

}  // namespace koscript
