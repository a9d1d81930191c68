// A test fixture: a server started on a scratch workspace and initialised
// with it, the document notifications and requests tests send to it, and
// positions in the protocol's UTF-16 units both ways.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/temp_dir.hpp"
#include "lsp_process.hpp"

namespace quorvex::e2e {

// UTF-16 units of a UTF-8 text: one per character, two for characters
// beyond the Basic Multilingual Plane.
inline std::uint32_t Utf16Units(std::string_view s) {
  std::uint32_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// The protocol position of byte `offset` of `text`.
inline nlohmann::json PositionAt(std::string_view text, std::size_t offset) {
  const std::size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  const std::size_t begin = lineStart == std::string_view::npos || offset == 0 ? 0 : lineStart + 1;
  const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(begin), '\n');
  return {{"line", line}, {"character", Utf16Units(text.substr(begin, offset - begin))}};
}

// The byte offset of a protocol position of `text`.
inline std::size_t OffsetAt(std::string_view text, const nlohmann::json& position) {
  std::size_t at = 0;
  for (int line = position["line"].get<int>(); line > 0; --line) {
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) return text.size();
    at = nl + 1;
  }
  for (std::uint32_t units = position["character"].get<std::uint32_t>(); units > 0 && at < text.size() && text[at] != '\n';) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    units -= std::min<std::uint32_t>(units, c >= 0xF0 ? 2 : 1);
    at += n;
  }
  return at;
}

// The protocol range of the `nth` occurrence of `needle`.
inline nlohmann::json RangeOf(std::string_view text, std::string_view needle, int nth = 0) {
  std::size_t at = text.find(needle);
  for (int i = 0; i < nth && at != std::string_view::npos; ++i) at = text.find(needle, at + 1);
  EXPECT_NE(at, std::string_view::npos) << needle;
  return {{"start", PositionAt(text, at)}, {"end", PositionAt(text, at + needle.size())}};
}

// `text` with the protocol's TextEdits applied (ranges refer to the text
// before any of them, as in one WorkspaceEdit).
inline std::string ApplyEdits(std::string text, const nlohmann::json& edits) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::vector<std::string> texts;
  for (const auto& e : edits) {
    spans.emplace_back(OffsetAt(text, e["range"]["start"]), OffsetAt(text, e["range"]["end"]));
    texts.push_back(e["newText"].get<std::string>());
  }
  std::vector<std::size_t> order(spans.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return spans[a] > spans[b]; });
  for (std::size_t i : order) text.replace(spans[i].first, spans[i].second - spans[i].first, texts[i]);
  return text;
}

// A text with its cursor marked "<|>".
struct Marked {
  std::string text;
  nlohmann::json position;
};
inline Marked Mark(std::string_view marked) {
  const std::size_t at = marked.find("<|>");
  std::string text = std::string(marked.substr(0, at)) + std::string(marked.substr(at + 3));
  nlohmann::json position = PositionAt(text, at);
  return {std::move(text), std::move(position)};
}

class WorkspaceSession : public ::testing::Test {
 protected:
  void SetUp() override {
    p_ = LspProcess::Start();
    ASSERT_TRUE(p_->Call(1, "initialize", {{"rootUri", "file://" + dir_.path()}}));
  }

  std::string Uri(const std::string& name) const { return "file://" + dir_.path() + "/" + name; }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  void Open(const std::string& name, const std::string& text, int version = 1) {
    p_->Notify("textDocument/didOpen", {{"textDocument",
                                         {{"uri", Uri(name)}, {"languageId", "jsonnet"}, {"version", version}, {"text", text}}}});
  }
  // Opens a document and waits until it is parsed.
  void OpenParsed(const std::string& name, const std::string& text) {
    Open(name, text);
    // The list published on closing an earlier document of that name has
    // no version: it says nothing of this one.
    nlohmann::json published;
    do {
      published = Published(name);
    } while (!published.is_null() && !published.contains("version"));
    ASSERT_FALSE(published.is_null());
  }
  // The next published diagnostics of `name` (others' are skipped); null when none came.
  nlohmann::json Published(const std::string& name) {
    for (;;) {
      auto n = p_->ReadNotification("textDocument/publishDiagnostics");
      if (!n) return nlohmann::json();
      if ((*n)["params"]["uri"] == Uri(name)) return (*n)["params"];
    }
  }
  // Opens a document and returns the diagnostics published for it.
  nlohmann::json OpenAndWait(const std::string& name, const std::string& text) {
    Open(name, text);
    nlohmann::json d = Published(name);
    return d.is_null() ? d : d["diagnostics"];
  }

  // One change event replacing a range given in 0-based positions.
  static nlohmann::json ChangeEvent(int line, int ch, int endLine, int endCh, const std::string& text) {
    return {{"range", {{"start", {{"line", line}, {"character", ch}}}, {"end", {{"line", endLine}, {"character", endCh}}}}},
            {"text", text}};
  }
  void ChangeDoc(const std::string& name, int version, const nlohmann::json& events) {
    p_->Notify("textDocument/didChange", {{"textDocument", {{"uri", Uri(name)}, {"version", version}}},
                                          {"contentChanges", events}});
  }
  void Close(const std::string& name) { p_->Notify("textDocument/didClose", {{"textDocument", {{"uri", Uri(name)}}}}); }
  void Configure(const nlohmann::json& settings) {
    p_->Notify("workspace/didChangeConfiguration", {{"settings", settings}});
  }

  // The result of a request about a position of a document (a failing
  // expectation when an error came back).
  nlohmann::json Ask(const std::string& method, const std::string& name, const nlohmann::json& position,
                     nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json params = {{"textDocument", {{"uri", Uri(name)}}}, {"position", position}};
    params.update(extra);
    auto r = p_->Call(++id_, method, params);
    EXPECT_TRUE(r && r->contains("result")) << (r ? r->dump() : "no answer");
    return r && r->contains("result") ? (*r)["result"] : nlohmann::json();
  }
  // The whole response of a request.
  nlohmann::json Request(const std::string& method, const nlohmann::json& params) {
    auto r = p_->Call(++id_, method, params);
    return r ? *r : nlohmann::json();
  }

  // The response of the evaluate command.
  nlohmann::json Command(const std::string& command, const nlohmann::json& arguments) {
    auto r = p_->Call(++id_, "workspace/executeCommand", {{"command", command}, {"arguments", arguments}});
    return r ? *r : nlohmann::json();
  }
  nlohmann::json Evaluate(const std::string& name) {
    return Command("quorvex.evaluate", EvaluateArguments(name));
  }
  nlohmann::json EvaluateArguments(const std::string& name) const {
    return nlohmann::json::array({nlohmann::json{{"textDocument", {{"uri", Uri(name)}}}}.dump()});
  }
  // The evaluate command's output text ("" when it answered an error).
  std::string Output(const std::string& name) {
    const nlohmann::json r = Evaluate(name);
    EXPECT_TRUE(r.contains("result")) << r.dump();
    return r.contains("result") ? r["result"].value("output", "") : "";
  }
  // Sends a request without waiting for its answer; returns its id.
  int Send(const std::string& method, const nlohmann::json& params) {
    p_->Request(++id_, method, params);
    return id_;
  }
  nlohmann::json Format(const std::string& name, int tabSize = 2) {
    auto r = p_->Call(++id_, "textDocument/formatting",
                      {{"textDocument", {{"uri", Uri(name)}}}, {"options", {{"tabSize", tabSize}, {"insertSpaces", true}}}});
    return r ? *r : nlohmann::json();
  }

  // The server's child processes (its Jsonnet workers) still running.
  std::vector<pid_t> Children() const {
    std::vector<pid_t> out;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return out;
    while (dirent* e = ::readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      const size_t close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 1));
      std::string state;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid == p_->pid() && state != "Z") out.push_back(pid);
    }
    ::closedir(proc);
    return out;
  }

  testutil::TempDir dir_;
  std::unique_ptr<LspProcess> p_;
  int id_ = 100;
};

}  // namespace quorvex::e2e
