// The one entry point of the Jsonnet front end: any text becomes a core tree
// and its located syntax and static errors (a text that does not parse has
// Unparsed nodes where it does not). Parse may run on any thread; a Tree is
// immutable, cheap to copy (it shares its nodes, arena and source text) and
// safe to read from any thread. Nodes stay valid while any copy of their
// Tree is alive.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/arena.hpp"
#include "syntax/node.hpp"
#include "syntax/static_error.hpp"

namespace quorvex::syntax {

class Tree {
 public:
  Tree() = default;  // an empty tree: Root() is null

  const Node* Root() const { return data_ ? data_->root : nullptr; }
  // The text the tree was parsed from.
  const std::string& Source() const;
  // The name used in messages and for resolving relative imports.
  const std::string& FileName() const;
  const SourceFile* File() const { return data_ ? &data_->source : nullptr; }
  // A tree made by Reparse holds nodes of the whole parse it started from,
  // whose `source` is that parse's: its file (same name, earlier text), or
  // null for a whole parse. Ranges of every node hold for Source().
  const SourceFile* BaseFile() const { return data_ && data_->base ? &data_->base->source : nullptr; }
  // The whole parse whose nodes this tree shares: itself for a whole parse.
  Tree Whole() const { return data_ && data_->base ? Tree(data_->base) : *this; }
  // For a tree made by Reparse, the field of the whole parse that was parsed
  // again and the field that took its place; both null for a whole parse.
  // Fields typed between two fields are `inserted` before `after`, which is
  // then the second field, its value the same (only its name's fodder was
  // read again).
  struct Replacement {
    const Field* before = nullptr;
    const Field* after = nullptr;
    std::span<const Field> inserted;
  };
  Replacement Replaced() const { return data_ ? data_->replaced : Replacement{}; }
  // For a tree made by Reparse, whether the change lay before the first
  // token, in the fodder of the root: the code is the whole parse's, moved
  // with the text, and only the root's opening fodder was read again.
  bool OnlyLeadingFodder() const { return data_ && data_->onlyLeadingFodder; }
  // The syntax and static errors of the text, at most kMaxSyntaxErrors: the
  // first is the one a parse that stops at the first error reports (and
  // ParseValid gives), the others follow in the order of the text. None
  // for a valid text.
  std::span<const StaticError> Errors() const;
  // The lines (1-based, ascending) of the `//` and `#` comments that stand
  // alone on their line: the fodder the tree does not keep, for folding.
  std::span<const int> OwnLineComments() const;
  // Bytes of memory taken by the tree's nodes, fodder and decoded strings.
  std::size_t ArenaBytes() const { return data_ ? data_->arena.BytesUsed() : 0; }
  // Bytes of the arena's blocks, used or not, but for pages given back.
  std::size_t ArenaBytesKept() const { return data_ ? data_->arena.BytesKept() : 0; }

  explicit operator bool() const { return Root() != nullptr; }
  friend bool operator==(const Tree& a, const Tree& b) { return a.data_ == b.data_; }

 private:
  friend std::expected<Tree, StaticError> ParseValid(std::string_view file_name, std::shared_ptr<const std::string> text);
  friend Tree Parse(std::string_view file_name, std::shared_ptr<const std::string> text);
  friend struct TreeMaking;  // the front end's own helpers, in parse.cpp
  friend std::optional<Tree> Reparse(const Tree& earlier, std::shared_ptr<const std::string> text);
  struct Data {
    SourceFile source;
    Arena arena;
    const Node* root = nullptr;
    std::vector<int> ownLineComments;
    std::vector<StaticError> errors;
    // The tree is the recovering parse's (the strict one failed to parse,
    // not only to check): its first error is where that parse failed.
    bool recovered = false;
    // Recovered: where the indentation alone told the text (see ParseTree).
    std::vector<std::uint32_t> guesses;
    std::shared_ptr<const Data> base;  // the whole parse whose nodes this one shares
    Replacement replaced;
    bool onlyLeadingFodder = false;
  };
  explicit Tree(std::shared_ptr<const Data> d) : data_(std::move(d)) {}
  std::shared_ptr<const Data> data_;
};

// While alive, this thread reads the nodes `tree` shares with its whole parse
// as they stand in `tree`'s text: their ranges (`Node::range()`,
// `Node::RangeOf`, `Node::Loc()`) are then counted in its lines, which a line
// break typed before them moved. Whoever reads the ranges of a tree made by
// Reparse holds one for it; an inner one (for another tree) holds until it
// ends. Nodes of other trees read as always.
class ReadingTree {
 public:
  explicit ReadingTree(Tree tree);
  ~ReadingTree();
  ReadingTree(const ReadingTree&) = delete;
  ReadingTree& operator=(const ReadingTree&) = delete;

 private:
  Tree tree_;  // kept alive while its source is read through
  const SourceFile* outer_;
};

// Parses, desugars and checks `text`, whatever it holds: its tree, with the
// errors of the text. `file_name` is the name used in the ranges of nodes
// and errors (a file-system path for documents). A valid text parses as
// fast as ParseValid parses it; one that is not is parsed twice, the second
// time recovering from each error. Only a text of 4 GiB or more, or one
// that exhausts memory, gives a tree without a root.
Tree Parse(std::string_view file_name, std::string text);
// The same for a text the caller shares: the tree keeps it instead of a copy.
Tree Parse(std::string_view file_name, std::shared_ptr<const std::string> text);

// Parses, desugars and checks `text`: its tree when the text is valid, else
// its first syntax or static error. `file_name` is the name used in the
// ranges of nodes and errors (a file-system path for documents).
std::expected<Tree, StaticError> ParseValid(std::string_view file_name, std::string text);
// The same for a text the caller shares: the tree keeps it instead of a copy.
std::expected<Tree, StaticError> ParseValid(std::string_view file_name, std::shared_ptr<const std::string> text);

}  // namespace quorvex::syntax
