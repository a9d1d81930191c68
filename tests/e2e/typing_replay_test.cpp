// Typing replayed on two copies of one document: one gets each keystroke as
// an editor sends it (a ranged change, which the server may parse by the
// changed field alone), the other the whole new text (always parsed whole).
// Every published list and a sample of answers must be the same, version by
// version, apart from the document's own name.
#include <algorithm>
#include <string>
#include <vector>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

const std::string kDocument = R"(// Services of the shop.
local port(n) = if n < 1024 then error 'privileged' else n;
local labels(name) = { app: name, tier: 'backend' };
{
  // The front end.
  frontend: {
    local name = 'frontend',
    name: name,
    metadata: { labels: labels(name) },
    spec: {
      replicas: 2,
      ports: [port(8080), port(8443)],
      probe(path='/healthz'):: { path: path, port: 8080 },
      liveness: self.probe(),
    },
  },
  backend: {
    local unused = 1,
    name: 'backend',
    limit: 3,
    spec: { replicas: 3 * 2 },
  },
  count: std.length(self.frontend.spec.ports),
  total: self.backend.limit + 1,
}
)";

const nlohmann::json kDeclarations = {{"context", {{"includeDeclaration", true}}}};

// Where typing happens: after the first `after`, each of `typed`'s
// characters one keystroke, then `erased` backspaces.
struct Burst {
  std::string after;
  std::string typed;
  int erased = 0;
};

class TypingReplayTest : public WorkspaceSession {
 protected:
  // Sends the keystroke to both copies and returns the two lists published
  // for `version`, the other copy's name written as the typed one's.
  std::pair<nlohmann::json, nlohmann::json> Keystroke(int version, const nlohmann::json& range, const std::string& text,
                                                      const std::string& whole) {
    ChangeDoc("typed.jsonnet", version, nlohmann::json::array({{{"range", range}, {"text", text}}}));
    const nlohmann::json a = PublishedFor("typed.jsonnet", version);
    ChangeDoc("whole.jsonnet", version, nlohmann::json::array({{{"text", whole}}}));
    const nlohmann::json b = PublishedFor("whole.jsonnet", version);
    return {a, Renamed(b)};
  }
  nlohmann::json PublishedFor(const std::string& name, int version) {
    for (;;) {
      nlohmann::json p = Published(name);
      if (p.is_null()) return p;
      if (p.value("version", -1) == version) return p["diagnostics"];
    }
  }
  nlohmann::json Renamed(const nlohmann::json& j) {
    std::string s = j.dump();
    const std::string from = Uri("whole.jsonnet"), to = Uri("typed.jsonnet");
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
      s.replace(at, from.size(), to);
    }
    const std::string fromPath = Path("whole.jsonnet"), toPath = Path("typed.jsonnet");
    for (std::size_t at = s.find(fromPath); at != std::string::npos; at = s.find(fromPath, at + toPath.size())) {
      s.replace(at, fromPath.size(), toPath);
    }
    return nlohmann::json::parse(s);
  }
  // The same request on both copies.
  void SameAnswer(const std::string& method, const nlohmann::json& position, const std::string& what,
                  const nlohmann::json& extra = nlohmann::json::object()) {
    const nlohmann::json a = Ask(method, "typed.jsonnet", position, extra);
    const nlohmann::json b = Renamed(Ask(method, "whole.jsonnet", position, extra));
    EXPECT_EQ(a, b) << method << " at " << position.dump() << " " << what;
  }
};

TEST_F(TypingReplayTest, EveryListAndAnswerIsTheWholeParsesOne) {
  OpenParsed("typed.jsonnet", kDocument);
  OpenParsed("whole.jsonnet", kDocument);
  const std::vector<Burst> bursts = {
      {"replicas: 2", "0"},                             // a number in a nested object
      {"'frontend'", " + '-v2'"},                        // a string grows, with a space (the whole parse)
      {"labels: labels(name)", " + { extra: nam", 0},   // an unknown variable while typing
      {"extra: nam", "e }"},                             // fixed
      {"unused = 1", "", 1},                            // backspace...
      {"unused = ", "2"},                               // ...and the value typed again
      {"3 * 2", " + unusedd", 1},                       // a typo erased
      {"port: 8080 }", ",\n      readiness: self.probe('/ready')"},  // a line break: the whole parse
      {"self.frontend.spec.ports", ")", 1},              // syntax broken, then mended
      {"// The front end", "!!"},                       // a comment above a field
      {"limit: 3", "", 1},                              // a field read elsewhere by name...
      {"limit: ", "true"},                              // ...whose type changes a finding there
      {"limit: true", "", 4},
      {"limit: ", "4"},
      {"port(8080),", "\n       "},                  // a line break in a nested field...
      {"ports: [", "\n", 0},                           // ...another, then erased
      {"ports: [\n", "", 1},
      {"'-v2',", "\n    // its name", 0},           // a comment line added in a field
      {"count: std.length(self.frontend.spec.ports),", "\n"},  // between two fields of the document
      {"count: std.length(self.frontend.spec.ports),\n", "  extra: self.count,"},  // a new field there
      {"// The front end!!.", " Its doc"},              // the comment above the first field
  };
  std::string text = kDocument;
  int version = 1;
  for (const Burst& burst : bursts) {
    std::size_t at = text.find(burst.after);
    ASSERT_NE(at, std::string::npos) << burst.after;
    at += burst.after.size();
    const auto step = [&](std::size_t from, std::size_t to, const std::string& insert) {
      const nlohmann::json range = {{"start", PositionAt(text, from)}, {"end", PositionAt(text, to)}};
      text.replace(from, to - from, insert);
      ++version;
      const auto [typed, whole] = Keystroke(version, range, insert, text);
      ASSERT_FALSE(typed.is_null()) << "no list for version " << version;
      EXPECT_EQ(typed, whole) << "version " << version << " after typing at " << burst.after;
      // Broken or not, the copy typed into answers as the one sent whole.
      const nlohmann::json cursor = PositionAt(text, from + insert.size());
      SameAnswer("textDocument/hover", cursor, burst.after);
      SameAnswer("textDocument/definition", cursor, burst.after);
      SameAnswer("textDocument/completion", cursor, burst.after);
      // Elsewhere in the document, in fields the keystroke did not touch.
      const std::size_t elsewhere = text.find("self.probe()");
      if (elsewhere != std::string::npos) {
        SameAnswer("textDocument/hover", PositionAt(text, elsewhere + 6), "self.probe");
        SameAnswer("textDocument/definition", PositionAt(text, elsewhere + 6), "self.probe");
        SameAnswer("textDocument/signatureHelp", PositionAt(text, elsewhere + 11), "self.probe(");
      }
      const std::size_t use = text.find("labels(name)");
      if (use != std::string::npos) SameAnswer("textDocument/definition", PositionAt(text, use + 2), "labels");
      // Lines after a line break typed move: every range read there must too.
      const std::size_t total = text.find("self.backend.limit");
      if (total != std::string::npos) {
        SameAnswer("textDocument/hover", PositionAt(text, total + 14), "self.backend.limit");
        SameAnswer("textDocument/references", PositionAt(text, total + 14), "self.backend.limit", kDeclarations);
      }
      const std::size_t local = text.find("local name");
      if (local != std::string::npos) {
        SameAnswer("textDocument/references", PositionAt(text, local + 7), "local name", kDeclarations);
        SameAnswer("textDocument/documentHighlight", PositionAt(text, local + 7), "local name");
      }
      const auto document = [&](const std::string& method, const std::string& name) {
        return Request(method, {{"textDocument", {{"uri", Uri(name)}}}})["result"];
      };
      EXPECT_EQ(document("textDocument/foldingRange", "typed.jsonnet"),
                Renamed(document("textDocument/foldingRange", "whole.jsonnet")))
          << "version " << version;
    };
    for (char c : burst.typed) {
      step(at, at, std::string(1, c));
      ++at;
    }
    for (int k = 0; k < burst.erased; ++k) {
      step(at - 1, at, "");
      --at;
    }
  }
  // Symbols of the whole document at the end.
  const auto symbols = [&](const std::string& name) {
    return Request("textDocument/documentSymbol", {{"textDocument", {{"uri", Uri(name)}}}})["result"];
  };
  EXPECT_EQ(symbols("typed.jsonnet"), Renamed(symbols("whole.jsonnet")));
}

}  // namespace
}  // namespace quorvex::e2e
