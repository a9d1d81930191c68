// The command line: usage text, unknown subcommands, exit statuses, and the
// protocol stream carrying nothing but protocol messages.
#include <gtest/gtest.h>

#include "lsp_process.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// Compared byte for byte with standard output, so rewording a subcommand's description means
// changing this text too.
const char* const kUsage =
    "usage:\n"
    "    help - show this help message\n"
    "    fmt - Format Jsonnet files as jsonnetfmt does (see quorvex fmt --help).\n"
    "    lint - Report the language server's diagnostics for Jsonnet files (see quorvex lint --help).\n"
    "    lsp - Run the jsonnet language server. Uses stdin/stdout for communication.\n";

TEST(CommandLineTest, UsageAndUnknownSubcommands) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // Usage goes to standard output with status 0, errors to standard error with status 1. Names are
  // case-sensitive, words after help are ignored, and an empty argument is an unknown subcommand,
  // unlike no argument at all.
  const Case cases[] = {
      {{}, 0, kUsage, ""},
      {{"help"}, 0, kUsage, ""},
      {{"--help"}, 0, kUsage, ""},
      {{"-h"}, 0, kUsage, ""},
      {{"help", "lsp", "extra"}, 0, kUsage, ""},
      {{"HELP"}, 1, "", "error: unknown subcommand HELP\n"},
      {{"-H"}, 1, "", "error: unknown subcommand -H\n"},
      {{"serve"}, 1, "", "error: unknown subcommand serve\n"},
      {{""}, 1, "", "error: unknown subcommand \n"},
  };
  for (const Case& c : cases) {
    RunResult r = RunWithInput(c.args, "");
    // As JSON the label tells no arguments, [], from one empty argument, [""].
    const std::string label = json(c.args).dump();
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_EQ(r.out, c.out) << label;
    EXPECT_EQ(r.err, c.err) << label;
  }
}

TEST(CommandLineTest, LspEndsCleanlyAtEndOfInputWhateverFollowsIt) {
  // The first element spells out its type because the loop's list type cannot be deduced from a
  // bare braced list.
  for (std::vector<std::string> args : {std::vector<std::string>{"lsp"}, {"lsp", "--stdio", "x"}}) {
    // No exit notification is sent: the input just ends after the shutdown request, and that must
    // give status 0.
    RunResult r = RunWithInput(args, Framed(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "shutdown"}}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The body from brace to brace is 38 bytes. The exact match also shows that no greeting is
    // written before an initialize request.
    EXPECT_EQ(r.out, "Content-Length: 38\r\n\r\n" R"({"jsonrpc":"2.0","id":1,"result":null})");
  }
}

// An exit without a shutdown before it counts as a failure: status 1 and an error line, where the
// same exit after shutdown gives 0.
TEST(CommandLineTest, ExitNotificationEndsWithContextCanceled) {
  auto p = LspProcess::Start();
  ASSERT_TRUE(p->NotifyNoParams("exit"));
  auto st = p->Wait();
  ASSERT_TRUE(st);
  EXPECT_EQ(*st, 1);
  EXPECT_EQ(p->Stderr(), "error: context canceled\n");
  EXPECT_EQ(p->DrainStdout(), "");
}

TEST(CommandLineTest, ExitAfterShutdownEndsCleanly) {
  auto p = LspProcess::Start();
  ASSERT_TRUE(p->Call(1, "shutdown", nullptr));
  ASSERT_TRUE(p->NotifyNoParams("exit"));
  EXPECT_EQ(p->Wait(), 0);
  EXPECT_EQ(p->Stderr(), "");
}

TEST(CommandLineTest, MessagesAfterExitAreNotRead) {
  auto p = LspProcess::Start();
  // Both messages go in one write, so the shutdown is sent before the server can act on the exit.
  // Had it been read, its reply would show up on standard output.
  ASSERT_TRUE(p->WriteRaw(Framed(json{{"jsonrpc", "2.0"}, {"method", "exit"}}) +
                          Framed(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "shutdown"}})));
  EXPECT_EQ(p->Wait(), 1);
  EXPECT_EQ(p->DrainStdout(), "");
}

// Everything on standard output is a well-framed message, even in a
// session full of bad input; the log lines go to standard error.
TEST(CommandLineTest, StandardOutputCarriesOnlyProtocolMessages) {
  auto p = LspProcess::Start();
  p->Request(1, "initialize", {{"rootUri", "file:///nonexistent-quorvex-root"}});
  p->Notify("workspace/didChangeConfiguration", {{"settings", {{"diag", {{"linter", "yes"}}}}}});
  p->Request(2, "textDocument/hover", "not an object");
  p->Request(3, "no/such/method", json::object());
  // The cancelled request must still get its reply, since id 2 is expected below.
  p->Notify("$/cancelRequest", {{"id", 2}});
  p->RequestNoParams(4, "shutdown");
  p->CloseStdin();
  ASSERT_EQ(p->Wait(), 0);
  std::vector<json> messages;
  while (auto m = p->Read(1s)) messages.push_back(*m);
  EXPECT_EQ(p->DrainStdout(), "");  // nothing between or after the messages
  ASSERT_EQ(messages.size(), 5u);   // greeting and four replies
  EXPECT_EQ(messages[0]["method"], "window/logMessage");
  // The greeting holds index 0, so the message at index i must carry id i: replies come in request
  // order, for the malformed and unknown requests too.
  for (size_t i = 1; i < messages.size(); ++i) EXPECT_EQ(messages[i]["id"], static_cast<int>(i)) << messages[i];
  const std::string err = p->Stderr();
  // The leading bracket closes the timestamp, which pins the text to the start of a log message.
  EXPECT_NE(err.find("]no bazel-bin dir: "), std::string::npos) << err;
  EXPECT_NE(err.find("]failed to parse new configuration: "), std::string::npos) << err;
}

// Log lines: "I" + "ddmm hh:mm:ss.fffff" + "]" + message, one per line.
TEST(CommandLineTest, LogLineFormat) {
  auto p = LspProcess::Start();
  p->Notify("workspace/didChangeConfiguration", {{"settings", {{"jpaths", {"/x"}}}}});
  // End of input alone ends the server with status 0, even without initialize or shutdown.
  p->CloseStdin();
  ASSERT_EQ(p->Wait(), 0);
  const std::string err = p->Stderr();
  ASSERT_FALSE(err.empty());
  const std::string line = err.substr(0, err.find('\n'));
  // Asserted before the indexing below: 1 + 19 + 1 + 36 makes 57 characters.
  ASSERT_EQ(line.size(), 1 + 19 + 1 + std::string(R"(did change config: {"jpaths":["/x"]})").size()) << line;
  EXPECT_EQ(line[0], 'I');
  // These are the digit positions: 1 to 4 for ddmm, then pairs from 6, 9 and 12, and the
  // five-digit fraction from 15 to 19. The separators between them are checked next.
  for (size_t i : {1, 2, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 17, 18, 19}) EXPECT_TRUE(std::isdigit(line[i])) << line;
  EXPECT_EQ(line[5], ' ');
  EXPECT_EQ(line[8], ':');
  EXPECT_EQ(line[11], ':');
  EXPECT_EQ(line[14], '.');
  EXPECT_EQ(line.substr(20), R"(]did change config: {"jpaths":["/x"]})");
}

}  // namespace
}  // namespace quorvex::e2e
