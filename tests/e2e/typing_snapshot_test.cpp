// Typing at a fast typist's pace, measured against typing slowly and against
// opening each text afresh. Real call sites and member chains of the
// fixtures' projects are deleted and typed again one character at a time;
// after every keystroke the completion, signature help and hover requests
// follow at once, with no wait for any answer. Each answer must be the one a
// second server gives for exactly that text: the same keystrokes with every
// answer awaited before the next key, and the text opened as a document of
// its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

#include "workspace_session.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

std::string FixturesRoot() { return std::string(QUORVEX_SOURCE_DIR) + "/../shared/fixtures"; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Where typing happens in a file: `span`, the end of `needle`, is deleted
// from its end one character at a time, then typed again.
struct Site {
  std::string needle;
  std::string span;
};

// One keystroke and the text it leaves, with the cursor after it.
struct Keystroke {
  json range;        // what it replaces, in the text before it
  std::string text;  // what it types ("" for a backspace)
  std::string after;
  std::size_t cursor = 0;
};

// The keystrokes of every site in turn; each site leaves the text as it found it.
std::vector<Keystroke> KeystrokesOf(std::string text, const std::vector<Site>& sites) {
  std::vector<Keystroke> out;
  for (const Site& site : sites) {
    const std::size_t found = text.find(site.needle);
    EXPECT_NE(found, std::string::npos) << site.needle;
    EXPECT_TRUE(site.needle.ends_with(site.span)) << site.span;
    if (found == std::string::npos) return out;
    const std::size_t begin = found + site.needle.size() - site.span.size();
    for (std::size_t end = begin + site.span.size(); end > begin; --end) {
      Keystroke k{{{"start", PositionAt(text, end - 1)}, {"end", PositionAt(text, end)}}, ""};
      text.erase(end - 1, 1);
      k.after = text;
      k.cursor = end - 1;
      out.push_back(std::move(k));
    }
    for (std::size_t i = 0; i < site.span.size(); ++i) {
      const std::size_t at = begin + i;
      Keystroke k{{{"start", PositionAt(text, at)}, {"end", PositionAt(text, at)}}, site.span.substr(i, 1)};
      text.insert(at, k.text);
      k.after = text;
      k.cursor = at + 1;
      out.push_back(std::move(k));
    }
  }
  return out;
}

// The three requests after a keystroke, as an editor sends them: completion
// triggered by a "." typed, else invoked; signature help at the cursor;
// hover on the character before it (the member just typed).
struct Asked {
  std::string method;
  json params;
};
std::vector<Asked> RequestsAfter(const Keystroke& k, const std::string& uri) {
  const json doc = {{"uri", uri}};
  const json cursor = PositionAt(k.after, k.cursor);
  const json context = k.text == "." ? json{{"triggerKind", 2}, {"triggerCharacter", "."}} : json{{"triggerKind", 1}};
  return {
      {"textDocument/completion", {{"textDocument", doc}, {"position", cursor}, {"context", context}}},
      {"textDocument/signatureHelp", {{"textDocument", doc}, {"position", cursor}}},
      {"textDocument/hover", {{"textDocument", doc}, {"position", PositionAt(k.after, k.cursor > 0 ? k.cursor - 1 : 0)}}},
  };
}

// A document typed into: where it lives and what is typed there.
struct Typed {
  std::string path;  // of a file of the fixtures
  std::vector<Site> sites;
  // Set by the test.
  std::string uri;       // a document beside the file, never written
  std::string freshUri;  // the same, for the texts opened afresh
  std::string text;
  std::vector<Keystroke> keys;
};

class TypingSnapshotTest : public ::testing::Test {
 protected:
  // A server on `root` (a project of the fixtures).
  static std::unique_ptr<LspProcess> Server(const std::string& root) {
    auto p = LspProcess::Start();
    EXPECT_TRUE(p->Call(1, "initialize", {{"rootUri", "file://" + root}}, 60s));
    return p;
  }
  static void Open(LspProcess& p, const std::string& uri, const std::string& text) {
    p.Notify("textDocument/didOpen",
             {{"textDocument", {{"uri", uri}, {"languageId", "jsonnet"}, {"version", 1}, {"text", text}}}});
  }
  static void Change(LspProcess& p, const std::string& uri, int version, const Keystroke& k) {
    p.Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                         {"contentChanges", json::array({{{"range", k.range}, {"text", k.text}}})}});
  }
  // The diagnostics published for `uri` at `version` (a version 0 stands
  // for the opening's); null when none came.
  static json PublishedFor(LspProcess& p, const std::string& uri, int version) {
    for (;;) {
      auto n = p.ReadNotification("textDocument/publishDiagnostics", 120s);
      if (!n) return nullptr;
      const json& params = (*n)["params"];
      if (params["uri"] == uri && params.value("version", 0) == version) return params["diagnostics"];
    }
  }
  json Ask(LspProcess& p, const Asked& a) {
    auto r = p.Call(++id_, a.method, a.params, 120s);
    EXPECT_TRUE(r && r->contains("result")) << a.method << ": " << (r ? r->dump() : "no answer");
    return r && r->contains("result") ? (*r)["result"] : json();
  }

  // Types into every document in turn, a keystroke each, in `root`'s
  // project; compares every answer, and returns how many of each
  // request's answers were not empty.
  std::map<std::string, int> TypeAndCompare(const std::string& root, std::vector<Typed>& docs) {
    std::map<std::string, int> answered;
    for (std::size_t d = 0; d < docs.size(); ++d) {
      Typed& doc = docs[d];
      const std::filesystem::path file = root + "/" + doc.path;
      doc.uri = "file://" + (file.parent_path() / ("typed-" + std::to_string(d) + file.extension().string())).string();
      doc.freshUri = "file://" + (file.parent_path() / ("fresh-" + std::to_string(d) + file.extension().string())).string();
      doc.text = ReadFile(file.string());
      if (doc.text.empty()) ADD_FAILURE() << "cannot read " << file;
      doc.keys = KeystrokesOf(doc.text, doc.sites);
    }

    // Fast: every keystroke and its requests sent at once, documents taking
    // turns. A thread of its own reads the answers as they come, so that
    // neither side ever waits on a full pipe.
    auto fast = Server(root);
    for (const Typed& doc : docs) {
      Open(*fast, doc.uri, doc.text);
      EXPECT_FALSE(PublishedFor(*fast, doc.uri, 1).is_null());
    }
    using Key = std::tuple<std::size_t, std::size_t, std::size_t>;  // document, keystroke, request
    std::mutex mu;
    std::map<int, Key> asked;  // by id
    std::size_t sent = 0;      // all asked once the last keystroke's requests are out
    bool allSent = false;
    std::map<Key, json> got;
    std::thread reader([&] {
      std::map<int, json> answers;  // by id, until all are asked
      auto heard = std::chrono::steady_clock::now();
      for (;;) {
        {
          std::lock_guard lock(mu);
          if (allSent && answers.size() == sent) break;
        }
        auto m = fast->Read(100ms);
        if (!m) {
          // The count below tells what never came.
          if (std::chrono::steady_clock::now() - heard > 120s) break;
          continue;
        }
        heard = std::chrono::steady_clock::now();
        if (m->contains("method") || !m->contains("id") || !(*m)["id"].is_number()) continue;
        std::lock_guard lock(mu);
        EXPECT_TRUE(m->contains("result")) << m->dump();
        answers[(*m)["id"].get<int>()] = m->value("result", json());
      }
      std::lock_guard lock(mu);
      for (const auto& [id, answer] : answers) got[asked.at(id)] = answer;
    });
    std::size_t longest = 0;
    for (const Typed& doc : docs) longest = std::max(longest, doc.keys.size());
    for (std::size_t k = 0; k < longest; ++k) {
      for (std::size_t d = 0; d < docs.size(); ++d) {
        if (k >= docs[d].keys.size()) continue;
        Change(*fast, docs[d].uri, static_cast<int>(k) + 2, docs[d].keys[k]);
        const std::vector<Asked> requests = RequestsAfter(docs[d].keys[k], docs[d].uri);
        for (std::size_t r = 0; r < requests.size(); ++r) {
          {
            std::lock_guard lock(mu);
            asked[++id_] = {d, k, r};
            ++sent;
          }
          fast->Request(id_, requests[r].method, requests[r].params);
        }
      }
    }
    {
      std::lock_guard lock(mu);
      allSent = true;
    }
    reader.join();
    EXPECT_EQ(got.size(), asked.size()) << "requests left unanswered";

    // Slow, in a second server: each keystroke's list awaited, then each
    // request's answer before the next; and each text opened as a document
    // of its own.
    auto slow = Server(root);
    for (std::size_t d = 0; d < docs.size(); ++d) {
      const Typed& doc = docs[d];
      Open(*slow, doc.uri, doc.text);
      EXPECT_FALSE(PublishedFor(*slow, doc.uri, 1).is_null());
      bool freshOpen = false;
      for (std::size_t k = 0; k < doc.keys.size(); ++k) {
        const Keystroke& key = doc.keys[k];
        const int version = static_cast<int>(k) + 2;
        Change(*slow, doc.uri, version, key);
        const json published = PublishedFor(*slow, doc.uri, version);
        EXPECT_FALSE(published.is_null()) << "no list for version " << version;
        const std::vector<Asked> requests = RequestsAfter(key, doc.uri);
        // Every text, whether it parses or not, has its own tree: a document
        // opened with it answers as the one typed into.
        if (freshOpen) slow->Notify("textDocument/didClose", {{"textDocument", {{"uri", doc.freshUri}}}});
        Open(*slow, doc.freshUri, key.after);
        freshOpen = true;
        EXPECT_FALSE(PublishedFor(*slow, doc.freshUri, 1).is_null());
        for (std::size_t r = 0; r < requests.size(); ++r) {
          const json& fastAnswer = got[{d, k, r}];
          const std::size_t lineStart = key.after.rfind('\n', key.cursor > 0 ? key.cursor - 1 : 0);
          const std::string where = requests[r].method + " after keystroke " + std::to_string(k + 1) + " in " +
                                    doc.path + ", the line typed in reading \"" +
                                    key.after.substr(lineStart + 1, key.after.find('\n', key.cursor) - lineStart - 1) +
                                    "\"";
          EXPECT_EQ(fastAnswer, Ask(*slow, requests[r])) << where << " (typed slowly)";
          Asked fresh = requests[r];
          fresh.params["textDocument"]["uri"] = doc.freshUri;
          EXPECT_EQ(fastAnswer, Ask(*slow, fresh)) << where << " (opened afresh)";
          const bool empty = fastAnswer.is_null() || (fastAnswer.contains("items") && fastAnswer["items"].empty()) ||
                             (fastAnswer.contains("signatures") && fastAnswer["signatures"].empty());
          if (!empty) ++answered[requests[r].method];
          // Right after a ".": the fields of what is before it.
          if (r == 0 && key.text == ".") EXPECT_FALSE(empty) << where;
        }
      }
    }
    for (const auto& [method, n] : answered) std::printf("%s: %d answers not empty\n", method.c_str(), n);
    return answered;
  }

  int id_ = 100;
};

TEST_F(TypingSnapshotTest, AMemberChainAndACallOfAGeneratedLibrary) {
  const std::string root = FixturesRoot() + "/grafonnet-dashboard";
  if (!std::filesystem::exists(root + "/g.libsonnet")) GTEST_SKIP() << "no grafonnet fixture at " << root;
  std::vector<Typed> docs = {{"main.libsonnet", {{"+ g.dashboard.withPanels(", "dashboard.withPanels("}}}};
  auto answered = TypeAndCompare(root, docs);
  EXPECT_GT(answered["textDocument/completion"], 0);
  EXPECT_GT(answered["textDocument/signatureHelp"], 0);
  EXPECT_GT(answered["textDocument/hover"], 0);
}

// A mixin's dashboards: a large document whose lint follows every panel
// into the generated library, so the keystrokes come faster than its lists.
TEST_F(TypingSnapshotTest, ACallInAMixinsDashboards) {
  const std::string root = FixturesRoot() + "/node-mixin";
  if (!std::filesystem::exists(root + "/lib/prom-mixin.libsonnet")) GTEST_SKIP() << "no node-mixin fixture at " << root;
  std::vector<Typed> docs = {{"lib/prom-mixin.libsonnet", {{"+ dashboard.withRefresh(", "dashboard.withRefresh("}}}};
  auto answered = TypeAndCompare(root, docs);
  EXPECT_GT(answered["textDocument/completion"], 0);
  EXPECT_GT(answered["textDocument/signatureHelp"], 0);
  EXPECT_GT(answered["textDocument/hover"], 0);
}

// Two documents typed into by turns: what is typed in one (a "." among
// it) changes nothing of the other's answers.
TEST_F(TypingSnapshotTest, CallsOfStdAndDocUtilInTwoDocumentsByTurns) {
  const std::string root = FixturesRoot() + "/grafonnet-dashboard";
  const std::string xtd = "vendor/github.com/jsonnet-libs/xtd/";
  if (!std::filesystem::exists(root + "/" + xtd + "url.libsonnet")) GTEST_SKIP() << "no xtd fixture under " << root;
  std::vector<Typed> docs = {
      {xtd + "url.libsonnet", {{"    std.join(", "std.join("}, {"'#encodeQuery': d.fn(", "d.fn("}}},
      {xtd + "ascii.libsonnet", {{"isStringNumeric(str): std.all(std.map(self.isNumber", "std.map(self.isNumber"}}},
  };
  auto answered = TypeAndCompare(root, docs);
  EXPECT_GT(answered["textDocument/completion"], 0);
  EXPECT_GT(answered["textDocument/signatureHelp"], 0);
  EXPECT_GT(answered["textDocument/hover"], 0);
}

}  // namespace
}  // namespace quorvex::e2e
