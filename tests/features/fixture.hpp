// Helpers of the feature tests: a text with the cursor marked "<|>", parsed
// into a fake resolver whose imports come from a table of texts.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "analysis/init_tables.hpp"
#include "common/tree_resolver.hpp"
#include "features/stdlib_completion.hpp"
#include "protocol/protocol.hpp"
#include "syntax/parse.hpp"

namespace quorvex::features::testing {

inline constexpr std::string_view kCursor = "<|>";

// A document with its cursor (1-based line, byte column) where "<|>" stood.
struct Marked {
  std::string text;
  syntax::Location cursor;
};

inline Marked Mark(std::string_view marked) {
  Marked out;
  const std::size_t at = marked.find(kCursor);
  if (at == std::string_view::npos) {
    out.text = std::string(marked);
    return out;
  }
  out.text = std::string(marked.substr(0, at)) + std::string(marked.substr(at + kCursor.size()));
  out.cursor = {1, 1};
  for (std::size_t i = 0; i < at; ++i) {
    if (marked[i] == '\n') {
      ++out.cursor.line;
      out.cursor.column = 1;
    } else {
      ++out.cursor.column;
    }
  }
  return out;
}

// The 0-based byte range of the `nth` occurrence of `needle` in `text`.
inline protocol::Range Span(std::string_view text, std::string_view needle, int nth = 0) {
  std::size_t at = text.find(needle);
  for (int i = 0; i < nth && at != std::string_view::npos; ++i) at = text.find(needle, at + 1);
  if (at == std::string_view::npos) {
    ADD_FAILURE() << "no " << needle;
    return {};
  }
  auto position = [&](std::size_t offset) {
    protocol::Position p;
    for (std::size_t i = 0; i < offset; ++i) {
      if (text[i] == '\n') {
        ++p.line;
        p.character = 0;
      } else {
        ++p.character;
      }
    }
    return p;
  };
  return protocol::Range{position(at), position(at + needle.size())};
}

// A resolver over `tree` (file "main.jsonnet"), importing the texts of
// `files` by their import path (found under the same name).
inline std::unique_ptr<testutil::TreeResolver> ResolverOfTree(syntax::Tree tree,
                                                              std::map<std::string, std::string> files = {}) {
  analysis::InitTables();
  InitCompletionItems();
  auto reader = [files = std::move(files)](std::string_view, std::string_view path)
      -> std::optional<testutil::ImportedText> {
    auto it = files.find(std::string(path));
    if (it == files.end()) return std::nullopt;
    return testutil::ImportedText{it->first, it->second};
  };
  return std::make_unique<testutil::TreeResolver>(std::move(tree), reader);
}

// A resolver over the marked text, which must be valid.
inline std::unique_ptr<testutil::TreeResolver> ResolverOf(const std::string& text,
                                                          std::map<std::string, std::string> files = {}) {
  auto tree = syntax::ParseValid("main.jsonnet", text);
  if (!tree) {
    ADD_FAILURE() << "does not parse: " << tree.error().Text();
    return nullptr;
  }
  return ResolverOfTree(std::move(*tree), std::move(files));
}

// A resolver over the tree of a text that does not parse (Unparsed nodes
// where it does not, calls left open).
inline std::unique_ptr<testutil::TreeResolver> BrokenResolverOf(const std::string& text,
                                                                std::map<std::string, std::string> files = {}) {
  syntax::Tree tree = syntax::Parse("main.jsonnet", text);
  if (tree.Errors().empty() || !tree.Root()) {
    ADD_FAILURE() << "parses: " << text;
    return nullptr;
  }
  return ResolverOfTree(std::move(tree), std::move(files));
}

}  // namespace quorvex::features::testing
