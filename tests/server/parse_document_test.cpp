#include "server/parse_document.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "server/document_sync.hpp"
#include "server/parse_result.hpp"

namespace quorvex::server {

using namespace ::quorvex::protocol;
namespace {

constexpr const char* kUri = "file:///ws/a.jsonnet";

// An insertion of `text` at 1-based (line, byte column), as the overlay hands it over.
overlay::TextEdit Typed(int line, int column, std::string text) {
  overlay::TextEdit e;
  e.range.start = {line, column, -1};
  e.range.end = {line, column, -1};
  e.newText = std::move(text);
  return e;
}

ParseResultPtr ParseWith(const std::string& text, const overlay::TextEdit* change, bool* ok) {
  auto [data, accepted] = parseJsonnetFn(kUri)(std::make_shared<const std::string>(text), change);
  *ok = accepted;
  return ParseResultOf(data);
}

TEST(ParseCallbackTest, ValidTextGivesTreeWithoutError) {
  bool ok = false;
  auto r = ParseWith("local x = 1; x", nullptr, &ok);
  ASSERT_TRUE(r);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(r->Root);
  EXPECT_FALSE(r->Err);
  EXPECT_EQ(r->Root->FileName(), "/ws/a.jsonnet");
  EXPECT_EQ(r->Root->Source(), "local x = 1; x");
  // The lines of the tree's text come with it, for requests to convert positions against.
  ASSERT_TRUE(r->Lines);
  EXPECT_EQ(r->Lines->Line(0), "local x = 1; x");
}

// Any text has a tree of that very text, whether opened or typed: where it
// does not parse, the tree holds what could be read, and the first error
// is the one the strict parse reports.
TEST(ParseCallbackTest, BrokenTextsHaveATreeOfTheirOwnText) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<overlay::TextEdit> change;
    std::string firstError;
  } cases[] = {
      {"opened, a separator missing", "local x = 1\nx", std::nullopt,
       "/ws/a.jsonnet:2:1-2 expected \",\" or \";\" after a local bind but got identifier x"},
      {"a local's value typed", "local x = 12\nx", Typed(1, 12, "2"), ""},
      {"an object field typed", "{\n  a: 1\n  b: 2,\n}", Typed(2, 6, "1"), ""},
      {"an array element typed", "[1, 2 3]", Typed(1, 5, "2"), ""},
      {"an object local typed", "{ local y = 3 a: y }", Typed(1, 13, "3"), ""},
      {"undefined variable", "local x = 1; y", Typed(1, 14, "y"), "/ws/a.jsonnet:1:14-15 unknown variable y"},
      {"a field without its value", "{ a: }", Typed(1, 5, " "), "/ws/a.jsonnet:1:6-7 unexpected \"}\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    auto r = ParseWith(c.text, c.change ? &*c.change : nullptr, &ok);
    ASSERT_TRUE(r);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(r->Root);
    ASSERT_TRUE(r->Lines);
    EXPECT_EQ(r->Root->Source(), c.text) << "never a repaired text";
    ASSERT_TRUE(r->Err);
    EXPECT_EQ(r->StaticErr(), &*r->Err);
    EXPECT_EQ(r->Err->Text(), r->Root->Errors().front().Text());
    if (!c.firstError.empty()) {
      EXPECT_EQ(r->Err->Text(), c.firstError);
    }
  }
}

TEST(ParseCallbackTest, NonFileURIsParseUnderTheirOwnText) {
  auto [data, ok] = parseJsonnetFn("untitled:Untitled-1")(std::make_shared<const std::string>("{}"), nullptr);
  auto r = ParseResultOf(data);
  ASSERT_TRUE(r && r->Root);
  EXPECT_EQ(r->Root->FileName(), "untitled:Untitled-1");
}

// GCC 12 follows the cast of an empty std::any into the copy it never reaches (-Warray-bounds).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
TEST(ParseResultTest, DataOfAnotherKindIsNoParseResult) {
  EXPECT_EQ(ParseResultOf(std::any()), nullptr);
  EXPECT_EQ(ParseResultOf(std::any(42)), nullptr);
}
#pragma GCC diagnostic pop

TEST(ChangeEventsTest, ConvertsPositionsAndKeepsOrder) {
  std::vector<TextDocumentContentChangeEvent> events(3);
  events[0].range = Range{{3, 7}, {3, 7}};
  events[0].text = ".";
  events[1].range = Range{{0, 0}, {1, 2}};
  events[1].text = "";
  events[2].text = "whole";  // no range: the whole document
  const auto edits = convChangeEvents(events);
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[0].range.start.line, 4);
  EXPECT_EQ(edits[0].range.start.column, 8);
  EXPECT_EQ(edits[0].range.end.line, 4);
  EXPECT_EQ(edits[0].range.end.column, 8);
  EXPECT_EQ(edits[0].range.start.offset, -1);
  EXPECT_EQ(edits[0].newText, ".");
  EXPECT_FALSE(edits[0].wholeText);
  EXPECT_EQ(edits[1].range.end.line, 2);
  EXPECT_EQ(edits[1].range.end.column, 3);
  EXPECT_TRUE(edits[2].wholeText);
  EXPECT_EQ(edits[2].newText, "whole");
}

}  // namespace
}  // namespace quorvex::server

namespace quorvex::server {
namespace {

// With the document's last trees, an edit inside one field is parsed by that
// field from the document's last tree (broken or not, parsed again from the
// whole parse it stems from), and the whole text is parsed when the edit
// reaches beyond one field.
TEST(ParseCallbackTest, EditsStartFromTheDocumentsLastTree) {
  auto last = std::make_shared<LastTrees>();
  const auto parse = [&](const std::string& text, const overlay::TextEdit* change) {
    auto [data, ok] = parseJsonnetFn(kUri, last)(std::make_shared<const std::string>(text), change);
    return ParseResultOf(data);
  };
  auto opened = parse("{\n  a: 1,\n  b: 2,\n}\n", nullptr);
  ASSERT_TRUE(opened && opened->Root);
  EXPECT_FALSE(opened->Root->BaseFile()) << "an opened text is parsed whole";
  ASSERT_TRUE(last->Get(kUri));

  const auto typed = Typed(2, 7, "0");
  auto partial = parse("{\n  a: 10,\n  b: 2,\n}\n", &typed);
  ASSERT_TRUE(partial && partial->Root);
  EXPECT_EQ(partial->Root->BaseFile(), opened->Root->File());
  EXPECT_FALSE(partial->Err);
  ASSERT_TRUE(partial->Lines);
  EXPECT_EQ(partial->Lines->Line(1), "  a: 10,");

  // The field breaks: it alone is parsed again, recovering.
  const auto broken = Typed(2, 8, "+");
  auto breaking = parse("{\n  a: 10+,\n  b: 2,\n}\n", &broken);
  ASSERT_TRUE(breaking && breaking->Root);
  EXPECT_TRUE(breaking->Err);
  EXPECT_EQ(breaking->Root->BaseFile(), opened->Root->File());
  EXPECT_EQ(*last->Get(kUri), *breaking->Root);

  // Both fields now differ from the whole parse the partial one came from.
  const auto other = Typed(3, 7, "0");
  auto whole = parse("{\n  a: 10,\n  b: 20,\n}\n", &other);
  ASSERT_TRUE(whole && whole->Root);
  EXPECT_FALSE(whole->Root->BaseFile());

  last->Forget(kUri);
  EXPECT_FALSE(last->Get(kUri));
}

}  // namespace
}  // namespace quorvex::server
