// The symbol table: interned texts that never move or go away, safe to use from any thread.
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sdk/host_api.h"

namespace kohost {

namespace {

class SymbolTable {
 public:
  kosdk::Symbol* get(const char* text) {
    const std::string_view key(text ? text : "");
    std::lock_guard<std::mutex> guard(lock_);
    if (auto it = table_.find(key); it != table_.end()) return it->second;
    const std::string& owned = texts_.emplace_back(key);
    kosdk::Symbol* s = &symbols_.emplace_back(kosdk::Symbol{owned.c_str()});
    table_.emplace(std::string_view(owned), s);
    return s;
  }

 private:
  std::mutex lock_;
  std::unordered_map<std::string_view, kosdk::Symbol*> table_;
  std::deque<std::string> texts_;
  std::deque<kosdk::Symbol> symbols_;
};

}  // namespace
}  // namespace kohost

namespace kosdk {

Symbol* gensym(const char* text) {
  // Never destroyed: a symbol outlives every static that holds one.
  static auto* table = new kohost::SymbolTable;
  return table->get(text);
}

}  // namespace kosdk
