#include "syntax/parse.hpp"

#include <algorithm>
#include <exception>

#include "syntax/checker.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parser.hpp"

namespace quorvex::syntax {

namespace {
const std::string kEmpty;
}  // namespace

const std::string& Tree::Source() const { return data_ && data_->source.text ? *data_->source.text : kEmpty; }
const std::string& Tree::FileName() const { return data_ ? data_->source.file : kEmpty; }
std::span<const StaticError> Tree::Errors() const {
  return data_ ? std::span<const StaticError>(data_->errors) : std::span<const StaticError>();
}
std::span<const int> Tree::OwnLineComments() const {
  return data_ ? std::span<const int>(data_->ownLineComments) : std::span<const int>();
}

namespace {

StaticError ErrorOf(std::string_view file_name, SyntaxFailure f) {
  StaticError e;
  e.loc.file = std::string(file_name);
  e.loc.begin = f.begin;
  e.loc.end = f.end;
  e.message = std::move(f.message);
  return e;
}

StaticError UnlocatedError(std::string_view file_name, std::string message) {
  StaticError e;
  e.loc.file = std::string(file_name);
  e.message = std::move(message);
  return e;
}

}  // namespace

std::vector<StaticError> ErrorList(std::string_view file, StaticError first, std::vector<SyntaxFailure> found) {
  std::stable_sort(found.begin(), found.end(),
                   [](const SyntaxFailure& a, const SyntaxFailure& b) { return a.begin < b.begin; });
  std::vector<StaticError> out;
  out.reserve(std::min(found.size() + 1, kMaxSyntaxErrors));
  const Location at = first.loc.begin;
  out.push_back(std::move(first));
  for (SyntaxFailure& f : found) {
    if (out.size() >= kMaxSyntaxErrors) break;
    if (f.begin == at) continue;
    out.push_back(ErrorOf(file, std::move(f)));
  }
  return out;
}

// The helpers that make a tree's data.
struct TreeMaking {
  static std::shared_ptr<Tree::Data> NewData(std::string_view file_name, const std::shared_ptr<const std::string>& text) {
    auto data = std::make_shared<Tree::Data>();
    data->source.file = std::string(file_name);
    data->source.text = text;
    return data;
  }

  // The parse that stops at the first error: the tree of a valid text; else
  // that error, and the tree too when only the checks after parsing failed.
  struct StrictParse {
    std::shared_ptr<Tree::Data> data;
    std::optional<StaticError> error;
    bool parsed = false;  // the text parsed (its error, if any, is a check's)
    SyntaxFailure failure;  // where the parse failed, and what was open there
  };

  static StrictParse ParseStrictly(std::string_view file_name, const std::shared_ptr<const std::string>& text) {
    StrictParse out;
    out.data = NewData(file_name, text);
    Tree::Data& data = *out.data;
    if (text->size() >= Extent::kUnset) {
      // Nodes keep 32-bit offsets into their text.
      out.error = UnlocatedError(file_name, "the file is too large to parse (4 GiB or more)");
      return out;
    }
    try {
      data.source.lines = LineTable(*data.source.text);
      data.arena.SetOwner(&data.source);
      data.root = ParseTree(data.source, data.arena, &data.ownLineComments);
      data.source.fodders.Seal();
      out.parsed = true;
      CheckTree(data.root);
      data.arena.ReleaseUnused();
    } catch (SyntaxFailure& f) {
      out.failure.begin = f.begin;
      out.failure.end = f.end;
      out.failure.open = std::move(f.open);
      out.error = ErrorOf(file_name, std::move(f));
    } catch (const std::bad_alloc&) {
      out.parsed = false;
      out.error = UnlocatedError(file_name, "out of memory while parsing");
    } catch (const std::exception& ex) {
      // Nothing else is thrown on purpose; keep any surprise inside the module.
      out.parsed = false;
      out.error = UnlocatedError(file_name, std::string("invariant: parser failed: ") + ex.what());
    }
    return out;
  }

  // The errors of a tree: the strict parse's first, then those `found`
  // besides in the order of the text, without a second one where it stands.
  static void SetErrors(Tree::Data& data, StaticError first, std::vector<SyntaxFailure>& found) {
    data.errors = ErrorList(data.source.file, std::move(first), std::move(found));
  }
};

std::expected<Tree, StaticError> ParseValid(std::string_view file_name, std::string text) {
  return ParseValid(file_name, std::make_shared<const std::string>(std::move(text)));
}

std::expected<Tree, StaticError> ParseValid(std::string_view file_name, std::shared_ptr<const std::string> text) {
  if (!text) text = std::make_shared<const std::string>();
  TreeMaking::StrictParse strict = TreeMaking::ParseStrictly(file_name, text);
  if (strict.error) return std::unexpected(std::move(*strict.error));
  return Tree(std::shared_ptr<const Tree::Data>(std::move(strict.data)));
}

Tree Parse(std::string_view file_name, std::string text) {
  return Parse(file_name, std::make_shared<const std::string>(std::move(text)));
}

Tree Parse(std::string_view file_name, std::shared_ptr<const std::string> text) {
  if (!text) text = std::make_shared<const std::string>();
  TreeMaking::StrictParse strict = TreeMaking::ParseStrictly(file_name, text);
  if (!strict.error) return Tree(std::shared_ptr<const Tree::Data>(std::move(strict.data)));
  std::vector<SyntaxFailure> found;
  if (strict.parsed) {
    // The text parsed and a check failed: the tree stands, with every
    // error the checks find.
    Tree::Data& data = *strict.data;
    CheckTree(data.root, found, kMaxSyntaxErrors);
    data.arena.ReleaseUnused();
    TreeMaking::SetErrors(data, std::move(*strict.error), found);
    return Tree(std::shared_ptr<const Tree::Data>(std::move(strict.data)));
  }
  auto withoutRoot = [&] {
    auto none = TreeMaking::NewData(file_name, text);
    none->errors.push_back(*strict.error);
    return Tree(std::shared_ptr<const Tree::Data>(std::move(none)));
  };
  if (!strict.error->loc.begin.IsSet()) return withoutRoot();
  // Parsed again, recovering from each error.
  auto data = TreeMaking::NewData(file_name, text);
  try {
    data->source.lines = LineTable(*data->source.text);
    data->arena.SetOwner(&data->source);
    data->root = ParseTree(data->source, data->arena, &data->ownLineComments, &found, &strict.failure, &data->guesses);
    data->source.fodders.Seal();
    CheckTree(data->root, found, kMaxSyntaxErrors);
    data->arena.ReleaseUnused();
  } catch (...) {
    // The recovering parse takes any text; should it still fail, the
    // error of the strict one stands alone.
    return withoutRoot();
  }
  TreeMaking::SetErrors(*data, std::move(*strict.error), found);
  data->recovered = true;
  return Tree(std::shared_ptr<const Tree::Data>(std::move(data)));
}

ReadingTree::ReadingTree(Tree tree) : tree_(std::move(tree)), outer_(SourceFile::ReadOnThisThread()) {
  SourceFile::ReadOnThisThread() = tree_.File();
}

// Each guard puts back the pointer it found, so nested guards on a thread must end in the reverse
// order of their start.
ReadingTree::~ReadingTree() { SourceFile::ReadOnThisThread() = outer_; }

}  // namespace quorvex::syntax
