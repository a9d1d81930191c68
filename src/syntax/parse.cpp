#include "syntax/parse.hpp"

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
std::span<const int> Tree::OwnLineComments() const {
  return data_ ? std::span<const int>(data_->ownLineComments) : std::span<const int>();
}

std::expected<Tree, StaticError> ParseValid(std::string_view file_name, std::string text) {
  return ParseValid(file_name, std::make_shared<const std::string>(std::move(text)));
}

std::expected<Tree, StaticError> ParseValid(std::string_view file_name, std::shared_ptr<const std::string> text) {
  if (!text) text = std::make_shared<const std::string>();
  auto data = std::make_shared<Tree::Data>();
  data->source.file = std::string(file_name);
  data->source.text = std::move(text);
  if (data->source.text->size() >= Extent::kUnset) {
    // Nodes keep 32-bit offsets into their text.
    StaticError e;
    e.loc.file = std::string(file_name);
    e.message = "the file is too large to parse (4 GiB or more)";
    return std::unexpected(std::move(e));
  }
  try {
    data->source.lines = LineTable(*data->source.text);
    data->arena.SetOwner(&data->source);
    data->root = ParseTree(data->source, data->arena, &data->ownLineComments);
    data->source.fodders.Seal();
    CheckTree(data->root);
    data->arena.ReleaseUnused();
  } catch (SyntaxFailure& f) {
    StaticError e;
    e.loc.file = std::string(file_name);
    e.loc.begin = f.begin;
    e.loc.end = f.end;
    e.message = std::move(f.message);
    return std::unexpected(std::move(e));
  } catch (const std::bad_alloc&) {
    StaticError e;
    e.loc.file = std::string(file_name);
    e.message = "out of memory while parsing";
    return std::unexpected(std::move(e));
  } catch (const std::exception& ex) {
    // Nothing else is thrown on purpose; keep any surprise inside the module.
    StaticError e;
    e.loc.file = std::string(file_name);
    e.message = std::string("invariant: parser failed: ") + ex.what();
    return std::unexpected(std::move(e));
  }
  return Tree(std::shared_ptr<const Tree::Data>(std::move(data)));
}

ReadingTree::ReadingTree(Tree tree) : tree_(std::move(tree)), outer_(SourceFile::ReadOnThisThread()) {
  SourceFile::ReadOnThisThread() = tree_.File();
}

ReadingTree::~ReadingTree() { SourceFile::ReadOnThisThread() = outer_; }

}  // namespace quorvex::syntax
