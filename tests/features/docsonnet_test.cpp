// docsonnet in the editor features, on a small library written in both
// forms: `#` fields left out of completion, their help first in completion
// documentation, hover and signature help (with the argument types), and
// comments above the field still counted after it.
#include <gtest/gtest.h>

#include "features/completion.hpp"
#include "features/hover.hpp"
#include "features/signature_help.hpp"
#include "fixture.hpp"

namespace quorvex::features {
namespace {

using nlohmann::json;
using testing::Mark;
using testing::ResolverOf;

// A hand-written library calling doc-util, and a generated one.
const std::map<std::string, std::string> kFiles = {
    {"doc-util.libsonnet",
     "{ fn(help, args=[]):: {}, arg(name, type, default=null):: {}, obj(help):: {},\n"
     "  func:: { new(help, args=[]):: {} }, T:: { string: 'string', number: 'number' } }"},
    {"lib.libsonnet",
     "local d = import 'doc-util.libsonnet';\n"
     "{\n"
     "  '#new':: d.fn('Creates a panel.', [d.arg('title', d.T.string), d.arg('width', d.T.number)]),\n"
     "  // Written above new.\n"
     "  new(title, width=1):: { title: title },\n"
     "  '#options':: d.obj('Options of a panel.'),\n"
     "  options:: {\n"
     "    '#withUnit': { 'function': { args: [{ default: null, enums: null, name: 'value', type: ['string'] }],\n"
     "                                 help: 'Unit a field should use.' } },\n"
     "    withUnit(value): { unit: value },\n"
     "    '#withOdd': 42,\n"
     "    withOdd(x): {},\n"
     "  },\n"
     "  plain: 1,\n"
     "}\n"},
};

// Gives the completion items as an object keyed by label, so tests can look one up by name and
// count them with size(). Items sharing a label would collapse into the last one. A text that does
// not parse records a failure and gives a null json.
json Items(std::string_view marked, DocFormat format = DocFormat::kPlainText) {
  auto doc = Mark(marked);
  auto resolver = ResolverOf(doc.text, kFiles);
  if (!resolver) return json();
  // After a dot typed there (the texts are one line); the tree is of the
  // text before it.
  std::string line = doc.text;
  // The column is 1-based and the text has one line, so column - 1 is the byte offset of the
  // cursor. For "local lib = import 'lib.libsonnet'; lib<|>" the cursor is at column 40, the dot
  // goes in at offset 39, and the cursor moves on to column 41. The dot is added only to this
  // copy: ResolverOf needs a valid text, and one ending in `lib.` is not.
  line.insert(static_cast<std::size_t>(doc.cursor.column - 1), ".");
  doc.cursor.column += 1;
  json j = Completion(*resolver, doc.cursor, {".", line}, {}, format);
  json out = json::object();
  for (const json& item : j["items"]) out[item["label"].get<std::string>()] = item;
  return out;
}

TEST(DocsonnetFeatures, CompletionLeavesOutDocFieldsAndShowsTheirHelp) {
  const json top = Items("local lib = import 'lib.libsonnet'; lib<|>");
  // The library's object has five fields, two of them starting with '#'. Counting the rest also
  // shows that the file's local `d` is not offered.
  EXPECT_EQ(top.size(), 3u) << top.dump();  // new, options, plain: no '#' field
  // In this doc-util `fn` returns an empty object, so the help cannot come from the value of the
  // call; it has to be read from the argument written in `d.fn(...)`. The comment stands between
  // '#new' and `new` and follows the help, with its marker kept in plain text.
  EXPECT_EQ(top["new"]["documentation"], "Creates a panel.\n// Written above new.");
  EXPECT_EQ(top["options"]["documentation"], "Options of a panel.");
  // With neither a '#plain' field nor a comment above it, the key is absent rather than empty.
  EXPECT_FALSE(top["plain"].contains("documentation"));
  const json options = Items("local lib = import 'lib.libsonnet'; lib.options<|>");
  EXPECT_EQ(options.size(), 2u) << options.dump();
  // The generated form: the help is a field of a plain object literal, with no doc-util call
  // involved.
  EXPECT_EQ(options["withUnit"]["documentation"], "Unit a field should use.");
  // A `#` field of another shape: no help, and still left out.
  EXPECT_FALSE(options["withOdd"].contains("documentation"));
  // Markdown: the help as written, the comment without its marker.
  const json md = Items("local lib = import 'lib.libsonnet'; lib<|>", DocFormat::kMarkdown);
  // The parentheses keep the commas inside the braces from being taken as separators of macro
  // arguments.
  EXPECT_EQ(md["new"]["documentation"],
            (json{{"kind", "markdown"}, {"value", "Creates a panel.\n\nWritten above new."}}));
}

TEST(DocsonnetFeatures, HoverAndSignatureHelp) {
  const std::string text =
      "local lib = import 'lib.libsonnet';\n"
      "[lib.new('t'), lib.options.withUnit('s'), lib.plain]";
  auto resolver = ResolverOf(text, kFiles);
  ASSERT_NE(resolver, nullptr);
  // Works only for names on the second line, where rfind lands because it takes the last
  // occurrence. The byte after the newline is column 1, so the distance from the newline is the
  // 1-based column: 6 for `new` in "[lib.new(". No hover becomes an empty string, which fails the
  // comparison instead of dereferencing an empty optional.
  const auto hoverAt = [&](std::string_view needle) {
    const std::size_t at = text.rfind(needle);
    const auto hover = Hover(*resolver, {2, static_cast<int>(at - text.find('\n'))});
    return hover ? hover->contents.value : std::string();
  };
  // Hover lists the parameters without the documented types, unlike signature help below.
  EXPECT_EQ(hoverAt("new"), "function(title, width=null) -> object\nCreates a panel.\n// Written above new.");
  EXPECT_EQ(hoverAt("withUnit"), "function(value) -> object\nUnit a field should use.");
  EXPECT_EQ(hoverAt("plain"), "number\n1");

  // Puts the cursor just behind the first occurrence of the needle, so the needle says how much of
  // the call lies before it: "lib.new('t'" gives column 13, on the closing parenthesis.
  const auto helpAt = [&](std::string_view needle) {
    const std::size_t at = text.find(needle) + needle.size();
    const syntax::Location cursor{2, static_cast<int>(at - text.find('\n'))};
    return json(SignatureHelp(*resolver, resolver->Document().Root(), cursor));
  };
  const json help = helpAt("lib.new('t'");
  ASSERT_EQ(help["signatures"].size(), 1u) << help.dump();
  // The types come from the documented arguments.
  EXPECT_EQ(help["signatures"][0]["label"], "new(title: string, width: number=null) -> object");
  EXPECT_EQ(help["signatures"][0]["documentation"], "Creates a panel.\n// Written above new.");
  // Here the type is written as a list, ['string'], and a list of one shows as the bare name.
  EXPECT_EQ(helpAt("withUnit(")["signatures"][0]["label"], "withUnit(value: string) -> object");
}

TEST(DocsonnetFeatures, HoverKindsWithAndWithoutMarkdown) {
  struct Case {
    const char* name;
    const char* text;
    const char* plain;
    const char* markdown;
  } cases[] = {
      {"literal", "local x = 5; <|>x", "number\n5", "```jsonnet\nnumber\n```\n\n5"},
      {"line comments", "// Adds.\n//\n// Then more.\nlocal f(a) = a; <|>f",
       "function(a)\n// Adds.\n//\n// Then more.", "```jsonnet\nfunction(a)\n```\n\nAdds.\n\nThen more."},
      {"hash comment", "# Hashed.\nlocal s = 'v'; <|>s", "string\n# Hashed.\nv", "```jsonnet\nstring\n```\n\nHashed.\nv"},
      {"block comment", "/*\n * First line.\n * Second line.\n */\nlocal f(a) = a; <|>f",
       "function(a)\n/*\n * First line.\n * Second line.\n */",
       "```jsonnet\nfunction(a)\n```\n\nFirst line.\nSecond line."},
      {"one-line block comment", "/* Short. */\nlocal n = null; <|>n", "null\n/* Short. */",
       "```jsonnet\nnull\n```\n\nShort."},
      {"annotation left out", "local o = {\n  /*: number */\n  // Doc.\n  a: 1,\n}; o.<|>a",
       "number\n/*: number */\n// Doc.\n1", "```jsonnet\nnumber\n```\n\nDoc.\n1"},
      {"a string holding comment markers", "local s = '# not a comment'; <|>s", "string\n# not a comment",
       "```jsonnet\nstring\n```\n\n# not a comment"},
      {"no documentation", "<|>{ a: 1 }", "object", "```jsonnet\nobject\n```"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = Mark(c.text);
    auto resolver = ResolverOf(doc.text);
    ASSERT_NE(resolver, nullptr);
    // Without a format argument the result is expected to be plain text.
    const auto plain = Hover(*resolver, doc.cursor);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->contents.kind, "plaintext");
    EXPECT_EQ(plain->contents.value, c.plain);
    const auto md = Hover(*resolver, doc.cursor, DocFormat::kMarkdown);
    ASSERT_TRUE(md);
    EXPECT_EQ(md->contents.kind, "markdown");
    EXPECT_EQ(md->contents.value, c.markdown);
  }
}

}  // namespace
}  // namespace quorvex::features
