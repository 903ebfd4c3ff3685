// ko-trail: keeps the numbers sent to it and sends a window of the most recent ones as
// one list, newest first or oldest first. The history itself is in history/ (kohistory),
// shared with ko-pointbank.
#include <cstdint>

#include "sdk/bind.h"
#include "sdk/console.h"
#include "history/history.h"

namespace {

using kohistory::History;

struct Trail {
  kosdk::Object ob;
  History history;
};

kosdk::Class* trail_class;

// Always oldest first, whatever `om` is.
void trail_bang(Trail* x) { kohistory::history_send_oldest_first(x->history); }

void trail_assist(Trail*, void*, std::int32_t kind, std::int32_t index, char* text) {
  kosdk::assist_texts(kind, index, text, kohistory::kInletText,
                   {"(list) trail   e         c              h              o"});
}

Trail* trail_new(std::int32_t size, std::int32_t om) {
  auto* x = reinterpret_cast<Trail*>(kosdk::newobject(trail_class));
  kohistory::history_init(x->history, &x->ob, size, om);
  kosdk::intin(&x->ob, 1);
  return x;
}

}  // namespace

__attribute__((visibility("default"))) int main() {
  const std::int32_t time = kosdk::gettime();
  kosdk::setup<trail_new, nullptr, kosdk::A_DEFLONG, kosdk::A_DEFLONG>(&trail_class, sizeof(Trail));
  kosdk::addbang<trail_bang>();
  kohistory::HistoryMessages<Trail>::bind();
  kosdk::addmess<trail_assist, kosdk::A_CANT>("assist");
  KO_POST_BANNER(kosdk::Banner::ShortStamp, "ko-trail", time);
  return 0;
}
