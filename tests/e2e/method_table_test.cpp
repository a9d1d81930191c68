// Routing of every protocol method: which are served, which the fallback
// answers, parameters that do not decode, and the four methods without
// parameters.
#include <gtest/gtest.h>

#include <set>

#include "lsp_process.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// A set drops duplicates, so a name entered twice would show as a count below 22 in
// FiftyNineMethods.
const std::set<std::string> kServed = {
    "initialize",           "initialized",          "shutdown",
    "exit",                 "workspace/didChangeConfiguration",
    "textDocument/didOpen", "textDocument/didChange", "textDocument/didSave",
    "textDocument/didClose", "workspace/executeCommand", "textDocument/completion",
    "textDocument/hover",   "textDocument/signatureHelp", "textDocument/definition",
    "textDocument/documentSymbol", "textDocument/formatting", "textDocument/references",
    "textDocument/documentHighlight", "textDocument/prepareRename", "textDocument/rename",
    "textDocument/codeAction", "textDocument/foldingRange",
};

// The methods the fallback answers; true for notifications.
const std::vector<std::pair<std::string, bool>> kFallback = {
    {"textDocument/codeLens", false},
    {"codeLens/resolve", false},
    {"textDocument/colorPresentation", false},
    {"completionItem/resolve", false},
    {"textDocument/declaration", false},
    {"workspace/didChangeWatchedFiles", true},
    {"workspace/didChangeWorkspaceFolders", true},
    {"workspace/didCreateFiles", true},
    {"workspace/didDeleteFiles", true},
    {"workspace/didRenameFiles", true},
    {"textDocument/documentColor", false},
    {"textDocument/documentLink", false},
    {"documentLink/resolve", false},
    {"textDocument/implementation", false},
    {"callHierarchy/incomingCalls", false},
    {"textDocument/linkedEditingRange", false},
    {"$/logTrace", true},
    {"textDocument/moniker", false},
    {"textDocument/onTypeFormatting", false},
    {"callHierarchy/outgoingCalls", false},
    {"textDocument/prepareCallHierarchy", false},
    {"textDocument/rangeFormatting", false},
    {"textDocument/semanticTokens/full", false},
    {"textDocument/semanticTokens/full/delta", false},
    {"textDocument/semanticTokens/range", false},
    {"$/setTrace", true},
    {"window/showDocument", false},
    {"workspace/symbol", false},
    {"textDocument/typeDefinition", false},
    {"workspace/willCreateFiles", false},
    {"workspace/willDeleteFiles", false},
    {"workspace/willRenameFiles", false},
    {"textDocument/willSave", true},
    {"textDocument/willSaveWaitUntil", false},
    {"window/workDoneProgress/cancel", true},
};

// shutdown and exit are also in kServed; the two refresh methods stand in neither list above,
// which is why the count adds 2 for them and the fallback test calls them separately.
const std::vector<std::string> kParameterless = {"shutdown", "exit", "workspace/codeLens/refresh",
                                                 "workspace/semanticTokens/refresh"};

// Names that are not in the table, including near misses.
const std::vector<std::string> kUnknown = {"$/cancelRequest", "textDocument/Hover", "TEXTDOCUMENT/HOVER",
                                           "", "textDocument/hover/", "workspace/executecommand",
                                           "unknown/method"};

// Compared as a whole object, so a further member such as "data" in the error would fail the
// tests.
const json kNotFound = {{"code", -32601}, {"message", "JSON-RPC method not found"}};
const json kInvalidParams = {{"code", -32602}, {"message", "JSON-RPC invalid params"}};

// One object with the members of several requests. It has to decode for every fallback method,
// since a decoding failure would be answered in place of kNotFound; members a method has no use
// for must not count as an error.
const json kValidParams = {{"textDocument", {{"uri", "file:///nonexistent/a.jsonnet"}}},
                           {"position", {{"line", 0}, {"character", 0}}},
                           {"context", {{"includeDeclaration", true}}}};

// Checks the tables of this file without starting a server: 22 served, 35 in kFallback and the 2
// refresh methods make 59.
TEST(MethodTableTest, FiftyNineMethods) {
  EXPECT_EQ(kServed.size(), 22u);
  EXPECT_EQ(kFallback.size() + 2 /*refresh methods*/, 37u);
}

// The notification flag is not looked at: names marked true are sent with an id as well, because
// only a request gets an answer that can be checked.
TEST(MethodTableTest, FallbackAnswersMethodNotFound) {
  auto p = LspProcess::Start();
  int id = 0;
  for (const auto& [method, notification] : kFallback) {
    auto r = p->Call(++id, method, kValidParams);
    ASSERT_TRUE(r) << method;
    EXPECT_EQ((*r)["error"], kNotFound) << method;
    EXPECT_FALSE(r->contains("result")) << method;
  }
  // Sent without params, since even an empty object would bring kInvalidParams instead, as
  // MethodsWithoutParameters shows.
  for (const std::string& method : {std::string("workspace/codeLens/refresh"), std::string("workspace/semanticTokens/refresh")}) {
    p->RequestNoParams(++id, method);
    auto r = p->ReadResponse(id);
    ASSERT_TRUE(r) << method;
    EXPECT_EQ((*r)["error"], kNotFound) << method;
  }
  for (const std::string& method : kUnknown) {
    // Params must be present: an unknown name without them gets a parse error, as
    // ParametersThatDoNotDecode shows.
    auto r = p->Call(++id, method, json::object());
    ASSERT_TRUE(r) << method;
    EXPECT_EQ((*r)["error"], kNotFound) << method;
    // Any JSON value reaches the catch-all.
    r = p->Call(++id, method, "text");
    ASSERT_TRUE(r) << method;
    EXPECT_EQ((*r)["error"], kNotFound) << method;
  }
}

// Notifications never get a reply, whatever their handler answered.
TEST(MethodTableTest, NotificationsAreNeverAnswered) {
  auto p = LspProcess::Start();
  // Names that are normally requests go out here too; the missing id is what makes a message a
  // notification.
  for (const auto& [method, notification] : kFallback) p->Notify(method, kValidParams);
  for (const std::string& method : kUnknown) p->Notify(method, json::object());
  // A string fits none of the served methods: shutdown takes no parameters and the others do not
  // decode it, so this loop does not shut the server down. exit follows below with an object.
  for (const std::string& method : kServed) {
    if (method != "exit") p->Notify(method, "not the right shape");
  }
  p->NotifyNoParams("$/cancelRequest");
  p->Notify("exit", json::object());  // parameters given: ignored
  p->NotifyNoParams("workspace/codeLens/refresh");
  // An answer shows that the server read on past everything above, the exit with parameters
  // included. The string id has to come back as a string.
  auto r = p->Call("last", "shutdown", nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (json{{"jsonrpc", "2.0"}, {"id", "last"}, {"result", nullptr}}));
  // No valid exit was sent; after the shutdown, the end of input alone ends the server with status
  // 0.
  p->CloseStdin();
  EXPECT_EQ(p->Wait(), 0);
  EXPECT_EQ(p->DrainStdout(), "");
}

// Decoding comes before the handler: fallback methods answer a parse error here, and kNotFound
// when the parameters fit. The 22 served and 35 fallback names less shutdown and exit leave 55,
// each asked four times.
TEST(MethodTableTest, ParametersThatDoNotDecode) {
  auto p = LspProcess::Start();
  int id = 0;
  std::vector<std::string> methods(kServed.begin(), kServed.end());
  for (const auto& [method, notification] : kFallback) methods.push_back(method);
  for (const std::string& method : methods) {
    if (std::find(kParameterless.begin(), kParameterless.end(), method) != kParameterless.end()) continue;
    for (const json& params : {json("a string"), json(5), json::array()}) {
      auto r = p->Call(++id, method, params);
      ASSERT_TRUE(r) << method;
      // The code is 0, not the -32602 that the parameterless methods give. Only the start of the
      // message is compared.
      EXPECT_EQ((*r)["error"]["code"], 0) << method << " " << params;
      EXPECT_TRUE((*r)["error"]["message"].get<std::string>().starts_with("JSON-RPC parse error: ")) << *r;
    }
    // Absent parameters are a decoding failure too.
    p->RequestNoParams(++id, method);
    auto r = p->ReadResponse(id);
    ASSERT_TRUE(r) << method;
    EXPECT_EQ((*r)["error"]["code"], 0) << method;
    EXPECT_TRUE((*r)["error"]["message"].get<std::string>().starts_with("JSON-RPC parse error: ")) << *r;
  }
  // A name outside the table without parameters: the same parse error.
  p->RequestNoParams(++id, "unknown/method");
  // The same name with the string "text" gets kNotFound in FallbackAnswersMethodNotFound; it is
  // the absence of params that fails here.
  auto r = p->ReadResponse(id);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["error"]["code"], 0);
  EXPECT_TRUE((*r)["error"]["message"].get<std::string>().starts_with("JSON-RPC parse error")) << *r;
}

// The params are objects here and the mismatch lies in a member inside them, so the message has to
// go on with "cannot unmarshal".
TEST(MethodTableTest, MembersOfTheWrongTypeDoNotDecode) {
  auto p = LspProcess::Start();
  struct Case {
    const char* method;
    json params;
  };
  // A line must be a whole number from 0 up, so -1 and 1.5 both fail, and the string "2" is not
  // converted to a tab size.
  const Case cases[] = {
      {"textDocument/hover", {{"textDocument", {{"uri", 5}}}, {"position", {{"line", 0}, {"character", 0}}}}},
      {"textDocument/hover", {{"textDocument", {{"uri", "file:///a"}}}, {"position", {{"line", -1}, {"character", 0}}}}},
      {"textDocument/completion", {{"textDocument", {{"uri", "file:///a"}}}, {"position", {{"line", 1.5}}}}},
      {"textDocument/formatting", {{"textDocument", {{"uri", "file:///a"}}}, {"options", {{"tabSize", "2"}}}}},
      {"initialize", {{"rootUri", true}}},
      {"initialize", {{"workspaceFolders", {{{"uri", 1}}}}}},
      {"workspace/executeCommand", {{"command", "quorvex.evaluate"}, {"arguments", "not a list"}}},
  };
  int id = 0;
  for (const Case& c : cases) {
    auto r = p->Call(++id, c.method, c.params);
    ASSERT_TRUE(r) << c.method;
    EXPECT_EQ((*r)["error"]["code"], 0) << c.params;
    EXPECT_TRUE((*r)["error"]["message"].get<std::string>().starts_with("JSON-RPC parse error: cannot unmarshal"))
        << *r;
  }
}

// Absent and null are the accepted forms; even an empty object gives kInvalidParams. That check
// precedes the fallback, for the refresh methods get the same error, and an exit refused this way
// leaves the server running for the next request.
TEST(MethodTableTest, MethodsWithoutParameters) {
  auto p = LspProcess::Start();
  int id = 0;
  for (const std::string& method : kParameterless) {
    for (const json& params : {json::object(), json::array(), json(0), json("")}) {
      auto r = p->Call(++id, method, params);
      ASSERT_TRUE(r) << method;
      EXPECT_EQ((*r)["error"], kInvalidParams) << method << " " << params;
    }
  }
  // Without parameters or with null: shutdown answers null.
  p->RequestNoParams(++id, "shutdown");
  auto r = p->ReadResponse(id);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (json{{"jsonrpc", "2.0"}, {"id", id}, {"result", nullptr}}));
  // nullptr sends "params": null, and a second shutdown is answered like the first.
  r = p->Call(++id, "shutdown", nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (json{{"jsonrpc", "2.0"}, {"id", id}, {"result", nullptr}}));
  // The server keeps serving after shutdown; only exit stops it.
  r = p->Call(++id, "textDocument/declaration", kValidParams);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["error"], kNotFound);
  // exit with null parameters is exit; after the shutdown it is the orderly end.
  p->Send({{"jsonrpc", "2.0"}, {"method", "exit"}, {"params", nullptr}});
  EXPECT_EQ(p->Wait(), 0);
  // Wait has joined the stderr reader by now, so this covers everything the server wrote there.
  EXPECT_EQ(p->Stderr(), "");
}

}  // namespace
}  // namespace quorvex::e2e
