// libFuzzer target for the Jsonnet front end: any bytes must give a tree or
// one located error, never a crash, a hang or a sanitizer report; every node
// of a tree must be readable and its ranges well ordered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "syntax/arena.hpp"
#include "syntax/checker.hpp"
#include "syntax/fmt_node.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parser.hpp"
#include "syntax/range_text.hpp"
#include "tree_dump.hpp"

using namespace quorvex::syntax;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Ordered(const Range& r) { return !r.IsSet() || r.begin <= r.end; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SourceFile source{"fuzz.jsonnet", std::string(reinterpret_cast<const char*>(data), size)};
  Arena arena;
  const Node* root = nullptr;
  try {
    root = ParseTree(source, arena);
    CheckTree(root);
  } catch (const SyntaxFailure& f) {
    Check(!f.message.empty());
    Check(f.begin <= f.end || f.end.line == 0);
    StaticError e{{source.file, f.begin, f.end}, f.message};
    (void)e.Text();
    return 0;
  }
  Check(root != nullptr);
  testing::Walk(root, [](const Node* n) {
    Check(Ordered(n->range));
    Check(n->source != nullptr);
    (void)FmtNode(n);
    for (const FodderElement& e : n->fodder) {
      for (std::string_view line : e.comment) Check(!line.empty() || e.kind == FodderKind::kParagraph);
    }
    if (const auto* l = n->As<Local>()) {
      for (const Bind& b : l->binds) Check(b.range.IsSet() && Ordered(b.range));
    }
    if (const auto* o = n->As<Object>()) {
      for (const Field& f : o->fields) Check(Ordered(f.range));
    }
    if (const auto* f = n->As<Function>()) {
      for (const Param& p : f->params) Check(p.range.IsSet() && Ordered(p.range));
    }
  });
  (void)testing::Dump(root, true);
  return 0;
}
