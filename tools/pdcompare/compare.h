// What kohost printed for each step against what Pd printed for it, line by line, once
// both are in one form: an emission as Pd's [print] shows it (numbers with %g, six
// significant digits), console and error lines escaped as kohost escapes them, and the
// build date, build time and time value of load banners masked. A render step compares the
// two pictures as well (pictures.h). Not compared, by design: what an object emits while it
// is being created (Pd wires nothing to an object before it exists), what it posts when it
// is freed (Pd cannot free one object by a message: the translation cuts it off from every
// cord, and from its chain), GEM's own notes on its window, and anything of a drawing object that Pd could not create because GEM was not
// loaded; its creation must give the library's one error line for that.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tools/pdcompare/translate.h"

namespace kopdcompare {

struct Outcome {
  bool ok = true;
  int compared = 0;                       // steps compared
  int skipped = 0;                        // steps about drawing objects
  int pictures = 0;                       // pictures compared
  std::set<std::string> exercised;        // classes made in Pd and sent at least one message
  std::set<std::string> drawing;          // classes Pd refused with the drawing error
};

// pd_output: every line Pd printed. Mismatches are written to report, labelled with name.
Outcome compare(const Translation& t, const std::vector<std::string>& pd_output, const std::string& name,
                std::ostream& report);

// kohost's emission line "ID.N: SELECTOR ATOM ..." as [print ID.N] shows that message.
std::string as_pd_print(const std::string& kohost_line);

// The error line of the Pd library for a drawing object created without GEM.
std::string drawing_error(const std::string& cls);

}  // namespace kopdcompare
