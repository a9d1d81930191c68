// docsonnet read from the tree: the help and argument types of both forms
// (literal and doc-util calls), shapes that are not docsonnet, and help
// texts cut at their limit.
#include "analysis/docsonnet.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/var_map.hpp"
#include "fixture.hpp"

namespace quorvex::analysis {
namespace {

using testing::MustParse;

// Parses jsonnet snippets, drops the locals in front and reads the remaining expression as
// docsonnet, then compares the help texts and argument types with the expected ones. ReadOf does
// this and copies the result into a Read, whose strings own their text, so it outlives the tree
// that ends with ReadOf. The table test covers the written forms and the shapes that give nothing,
// the next one the size limit, and the last one the `#` prefix of names.
struct Read {
  std::vector<std::string> help;
  std::vector<std::pair<std::string, ValueType>> args;
};

// What the text, an expression, says as the body of a `'#x'` field.
Read ReadOf(const std::string& text) {
  const syntax::Tree tree = MustParse(text);
  const Docsonnet doc = ReadDocsonnet(unwindLocals(tree.Root(), {}).second);
  Read out;
  out.help.assign(doc.Help.begin(), doc.Help.end());
  for (const auto& [name, type] : doc.Args) out.args.emplace_back(std::string(name), type);
  return out;
}

TEST(Docsonnet, BothForms) {
  using T = ValueType;
  // `d` is bound to an empty object, yet the calls below are still recognised: the reader goes by
  // how `d.fn(...)` is written, not by what `d` holds.
  const std::string d = "local d = {};\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> help;
    std::vector<std::pair<std::string, ValueType>> args;
  } cases[] = {
      {"generated function",
       "{ 'function': { args: [{ default: null, enums: null, name: 'value', type: ['string'] }], help: 'Unit.' } }",
       {"Unit."},
       {{"value", T::kString}}},
      {"several types are any", "{ 'function': { args: [{ name: 'v', type: ['string', 'number'] }], help: 'h' } }",
       {"h"},
       {{"v", T::kAny}}},
      {"generated object", "{ object: { help: 'An object.', fields: null } }", {"An object."}, {}},
      {"generated value", "{ value: { help: 'A value.', type: 'string' } }", {"A value."}, {}},
      {"package", "{ help: 'grafonnet.panel', name: 'panel' }", {"grafonnet.panel"}, {}},
      {"empty help", "{ 'function': { args: [], help: '' } }", {}, {}},
      {"d.fn", d + "d.fn('Creates.', [d.arg('title', d.T.string), d.arg('n', d.T.int, 1)])", {"Creates."},
       {{"title", T::kString}, {"n", T::kNumber}}},
      {"d.func.new with named arguments",
       d + "d.func.new(args=[d.argument.new('f', d.T.func), d.arg(name='b', type=d.T.bool)], help='New.')",
       {"New."},
       {{"f", T::kFunction}, {"b", T::kBoolean}}},
      {"a format gives its template", d + "d.func.new('Creates a %s panel.' % 'x', [])", {"Creates a %s panel."}, {}},
      {"text block", d + "d.fn(|||\n  Line one.\n  Line two.\n|||)", {"Line one.\nLine two.\n"}, {}},
      {"d.obj", d + "d.obj('Utilities.')", {"Utilities."}, {}},
      {"d.val", d + "d.val(d.T.string, 'A type.')", {"A type."}, {}},
      {"d.pkg", d + "d.pkg(name='n', url='u', help='The package.')", {"The package."}, {}},
      {"d.pkg positional", d + "d.pkg('n', 'u', 'The package.')", {"The package."}, {}},
      {"withHelp on the right wins", d + "d.fn('old', [d.arg('a', d.T.array)]) + d.func.withHelp('new')", {"new"},
       {{"a", T::kArray}}},
      {"help from the left", d + "d.fn('left') + d.func.withArgs([d.arg('o', d.T.object)])", {"left"},
       {{"o", T::kObject}}},
      // Not docsonnet: nothing, and nothing fails.
      {"a number", "42", {}, {}},
      {"another call", d + "d.other('x')", {}, {}},
      {"help not a literal", d + "local h = 'x'; d.fn(h)", {}, {}},
      {"args not an array", d + "d.fn('h', d.args)", {"h"}, {}},
      {"function not an object", "{ 'function': 'x' }", {}, {}},
      {"args of other shapes", "{ 'function': { args: [1, { type: 'string' }, null], help: 'h' } }", {"h"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read got = ReadOf(c.text);
    EXPECT_EQ(got.help, c.help);
    EXPECT_EQ(got.args, c.args);
  }
}

TEST(Docsonnet, HugeHelpIsCut) {
  // Lines of 100 bytes: cut at the last line end before the limit.
  std::string block;
  // The two leading spaces are the text block's indentation and not part of its value, so a line
  // counts 99 letters and a newline. 200 lines make 20000 bytes.
  for (int i = 0; i < 200; ++i) block += "  " + std::string(99, 'a') + "\n";
  Read got = ReadOf("{ object: { help: |||\n" + block + "||| } }");
  // Cut help comes as two entries, the kept text and then the mark. The check is an ASSERT because
  // the lines below index both.
  ASSERT_EQ(got.help.size(), 2u);
  EXPECT_LE(got.help[0].size(), kMaxDocsonnetHelp);
  // A lower bound as well, so that a cut which throws away most of the allowed text fails.
  EXPECT_GE(got.help[0].size(), kMaxDocsonnetHelp / 2);
  // n whole lines without the last newline are 100 * n - 1 bytes, which leaves 99; with the
  // newline kept it would leave 0.
  EXPECT_EQ(got.help[0].size() % 100, 99u);  // ends at a line end
  EXPECT_EQ(got.help[1], kCutMark);
  // One line of multi-byte characters: never cut inside one.
  std::string wide;
  // `é` takes two bytes in UTF-8, so this is 6000 bytes without a line end to cut at.
  for (int i = 0; i < 3000; ++i) wide += "é";
  got = ReadOf("{ object: { help: '" + wide + "' } }");
  ASSERT_EQ(got.help.size(), 2u);
  // An odd size would mean that the cut fell between the two bytes of a character.
  EXPECT_EQ(got.help[0].size() % 2, 0u);
  EXPECT_LE(got.help[0].size(), kMaxDocsonnetHelp);
}

TEST(Docsonnet, NamesAndLookup) {
  EXPECT_TRUE(IsDocsonnetName("#new"));
  // The bare `#` counts too; an empty name does not.
  EXPECT_TRUE(IsDocsonnetName("#"));
  EXPECT_FALSE(IsDocsonnetName("new"));
  EXPECT_FALSE(IsDocsonnetName(""));
}

}  // namespace
}  // namespace quorvex::analysis
