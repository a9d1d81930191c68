// libFuzzer target for the Jsonnet front end: any bytes must give the strict
// parse's tree or one located error, and then the recovering parse's tree
// and its errors, never a crash, a hang or a sanitizer report; every node of
// a tree must be readable and its places in the text and well ordered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>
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
// An extent lies in the text, in order, and gives ordered lines and columns.
bool Ordered(const Node& owner, Extent e, std::size_t size) {
  return !e.IsSet() || (e.begin <= e.end && e.end <= size && Ordered(owner.RangeOf(e)));
}

// Every node of the tree under `root` readable, its places in order.
void CheckNodes(const Node* root, std::size_t size) {
  testing::Walk(root, [size](const Node* n) {
    Check(n->File() != nullptr);
    Check(Ordered(*n, n->extent(), size));
    (void)FmtNode(n);
    for (const FodderElement& e : n->OpeningFodder()) {
      for (std::string_view line : e.comment) Check(!line.empty() || e.kind == FodderKind::kParagraph);
    }
    if (const auto* l = n->As<Local>()) {
      for (const Bind& b : l->binds) Check(b.extent.IsSet() && Ordered(*n, b.extent, size));
    }
    if (const auto* o = n->As<Object>()) {
      for (const Field& f : o->fields) Check(Ordered(*n, f.extent, size));
    }
    if (const auto* f = n->As<Function>()) {
      for (const Param& p : f->params) Check(p.extent.IsSet() && Ordered(*n, p.extent, size));
    }
  });
  (void)testing::Dump(root, true);
}

// A text the strict parse refused as `strict` has its recovered tree, with
// at most kMaxSyntaxErrors errors besides that first one.
void CheckRecovered(const std::shared_ptr<const std::string>& text, const SyntaxFailure& strict) {
  SourceFile source;
  source.file = "fuzz.jsonnet";
  source.text = text;
  source.lines = LineTable(*source.text);
  Arena arena;
  arena.SetOwner(&source);
  std::vector<SyntaxFailure> found;
  const Node* root = ParseTree(source, arena, nullptr, &found, &strict);
  source.fodders.Seal();
  CheckTree(root, found, kMaxSyntaxErrors);
  Check(root != nullptr);
  Check(found.size() <= 2 * kMaxSyntaxErrors);
  for (const SyntaxFailure& f : found) Check(!f.message.empty() && f.begin.IsSet());
  CheckNodes(root, text->size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SourceFile source;
  source.file = "fuzz.jsonnet";
  source.text = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  source.lines = LineTable(*source.text);
  Arena arena;
  arena.SetOwner(&source);
  const Node* root = nullptr;
  try {
    root = ParseTree(source, arena);
    source.fodders.Seal();
    CheckTree(root);
  } catch (const SyntaxFailure& f) {
    Check(!f.message.empty());
    Check(f.begin <= f.end || f.end.line == 0);
    StaticError e{{source.file, f.begin, f.end}, f.message};
    (void)e.Text();
    if (f.begin.IsSet()) CheckRecovered(source.text, f);
    return 0;
  }
  Check(root != nullptr);
  CheckNodes(root, size);
  return 0;
}
