// Framing of the protocol stream over a real pipe: how input that ends or
// breaks at every place ends the process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "lsp_process.hpp"

namespace quorvex::e2e {
namespace {

using nlohmann::json;

// Writes raw bytes to the server's standard input and checks the replies, the messages on standard
// error and the exit status. Most cases about ending input begin with a complete `shutdown`
// request, whose reply shows that messages before the break are still answered. The later tests
// keep a process running and exchange whole messages with it instead.
const std::string kShutdown = Framed(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "shutdown"}});
// The exact bytes of the reply: one header, an empty line, the JSON text.
const std::string kShutdownReply = "Content-Length: 38\r\n\r\n" R"({"jsonrpc":"2.0","id":1,"result":null})";
// The same request without a header, for the case that frames it by hand with bare line feeds.
const std::string kShutdownBody = R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})";

struct Case {
  const char* name;
  std::string input;
  int status;
  std::string err;  // the whole of standard error
  std::string out = "";
};

TEST(FramingTest, EndsOfInputAndBrokenFrames) {
  // Where the input ends decides the status. Inside the headers, or right after them with no byte
  // of the body read, it counts as a normal end: 0. Once part of the body has arrived, as with the
  // 5 bytes of a promised 10, it is an error: 1. A header or body that is complete but invalid
  // also gives 1.
  const Case cases[] = {
      {"empty_input", "", 0, ""},
      {"eof_between_messages", kShutdown, 0, "", kShutdownReply},
      {"eof_inside_header_line", kShutdown + "Content-Len", 0, "", kShutdownReply},
      {"eof_inside_header_block", kShutdown + "Content-Length: 10\r\n", 0, "", kShutdownReply},
      {"eof_after_header_block", kShutdown + "Content-Length: 10\r\n\r\n", 0, "", kShutdownReply},
      {"eof_inside_body", kShutdown + "Content-Length: 10\r\n\r\n{\"id\"", 1,
       "error: read full of data: unexpected EOF\n", kShutdownReply},
      {"promise_of_2gb", "Content-Length: 2000000000\r\n\r\n{\"jsonrpc\":", 1,
       "error: read full of data: unexpected EOF\n"},
      {"invalid_header_line", "Content-Length 2\r\n\r\n{}", 1, "error: invalid header line \"Content-Length 2\"\n"},
      {"missing_length", "Content-Type: application/json\r\n\r\n{}", 1, "error: missing Content-Length header\n"},
      {"zero_length", "Content-Length: 0\r\n\r\n", 1, "error: invalid Content-Length: 0\n"},
      {"bad_length", "Content-Length: ten\r\n\r\n", 1,
       "error: failed parsing Content-Length: ten: parsing \"ten\": invalid syntax\n"},
      {"bare_lf_headers", "Content-Length: " + std::to_string(kShutdownBody.size()) + "\n\n" + kShutdownBody, 0, "",
       kShutdownReply},
      {"content_type_ignored",
       "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n" + kShutdown, 0, "", kShutdownReply},
      {"body_not_json", "Content-Length: 3\r\n\r\nabc", 1, "error: unmarshaling jsonrpc message: "},
      {"neither_method_nor_id", FramedText(R"({"jsonrpc":"2.0"})"), 1,
       "error: JSON-RPC invalid request\n"},
      {"nested_too_deep",
       FramedText(R"({"jsonrpc":"2.0","method":"m","params":)" + std::string(100000, '[') +
                  std::string(100000, ']') + "}"),
       1, "error: unmarshaling jsonrpc message: exceeded max depth\n"},
      {"wrong_version", FramedText(R"({"jsonrpc":"1.0","id":1,"method":"shutdown"})"), 1,
       "error: unmarshaling jsonrpc message: invalid RPC version \"1.0\"\n"},
  };
  for (const Case& c : cases) {
    RunResult r = RunWithInput({"lsp"}, c.input);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    // An expected text that ends in a newline, or is empty, is the whole of standard error. Any
    // other is only its beginning, as for `body_not_json`, where the wording of the parser's
    // message is left open.
    if (c.err.ends_with('\n') || c.err.empty()) {
      EXPECT_EQ(r.err, c.err) << c.name;
    } else {
      EXPECT_TRUE(r.err.starts_with(c.err)) << c.name << ": " << r.err;
    }
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// A header's promise is not an allocation. Under AddressSanitizer the
// process may not allocate more than 256 MB at once, so reserving the
// promised 2 GB up front would abort it.
TEST(FramingTest, PromisedLengthIsNotReservedUpFront) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The limit is added after whatever options are already set, so those stay in force. In a build
  // without AddressSanitizer the variable has no effect, and only the exit and its message are
  // checked.
  std::string options = std::string(asan != nullptr ? asan : "") + ":max_allocation_size_mb=256";
  auto p = LspProcess::Start(LspProcess::Options{{"lsp"}, "", {"ASAN_OPTIONS=" + options}});
  // Sends a small part of the promised body, so that the server is already reading it when the
  // input closes.
  p->WriteRaw("Content-Length: 2000000000\r\n\r\n" + std::string(100000, ' '));
  p->CloseStdin();
  EXPECT_EQ(p->Wait(), 1);
  EXPECT_EQ(p->Stderr(), "error: read full of data: unexpected EOF\n");
}

TEST(FramingTest, IdsAreEchoedInKind) {
  auto p = LspProcess::Start();
  // The number 7 and the string "7" are different ids, and a client matches replies by id, so the
  // type has to survive as well as the value. A negative number, a string with a space and the
  // largest 32-bit integer are also covered.
  for (const json& id : {json(7), json("7"), json(-3), json("x y"), json(2147483647)}) {
    auto r = p->Call(id, "shutdown", nullptr);
    ASSERT_TRUE(r) << id;
    EXPECT_EQ(*r, (json{{"jsonrpc", "2.0"}, {"id", id}, {"result", nullptr}}));
  }
}

TEST(FramingTest, ResponsesFromTheClientAreIgnored) {
  auto p = LspProcess::Start();
  p->Send({{"jsonrpc", "2.0"}, {"id", 99}, {"result", {1, 2}}});
  p->Send({{"jsonrpc", "2.0"}, {"id", "r"}, {"error", {{"code", 1}, {"message", "m"}}}});
  // Neither a result nor an error may end the process or draw a reply that takes the place of this
  // one.
  auto r = p->Call(1, "shutdown", nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["id"], 1);
}

}  // namespace
}  // namespace quorvex::e2e
