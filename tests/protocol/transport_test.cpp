// Framing and message decoding on in-memory streams.
#include "protocol/transport.hpp"

#include <gtest/gtest.h>

#include <string>

#include "protocol/json_rpc.hpp"

namespace quorvex::protocol {
namespace {

using support::ErrorCause;

// One row of the framing table. An empty wantError marks a row whose read must succeed, and then
// only wantBody is compared. Otherwise the message must match in full and wantBody is ignored. The
// trailing members have defaults, so a successful row can stop after its body and a failing one
// after its message.
struct FrameCase {
  std::string name;
  std::string input;
  std::string wantBody = "";   // when the read succeeds
  std::string wantError = "";  // when it fails: the whole message
  ErrorCause cause = ErrorCause::kNone;
  int causeDepth = 0;
};

class FramingTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FramingTest, ReadsOneBody) {
  // Each chunk size gets its own readers over the same input, so a result that depended on how the
  // bytes were split would show up as a failure for one size.
  const FrameCase& c = GetParam();
  // One byte per read: every buffer boundary is crossed.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{1} << 20}) {
    StringReader in(c.input, chunk);
    BufferedReader reader(in);
    std::string body;
    auto st = ReadFramedBody(reader, body);
    if (c.wantError.empty()) {
      ASSERT_TRUE(st) << st.error().message;
      EXPECT_EQ(body, c.wantBody);
    } else {
      ASSERT_FALSE(st) << "chunk " << chunk;
      EXPECT_EQ(st.error().message, c.wantError);
      EXPECT_EQ(st.error().cause, c.cause);
      // The depth counts only for rows that name a cause. The syntax errors leave cause at kNone,
      // and their depth is not compared.
      if (c.cause != ErrorCause::kNone) {
        EXPECT_EQ(st.error().causeDepth, c.causeDepth);
      }
    }
  }
}

// Some rows differ by little. With no body byte after the header block the error is a plain EOF,
// while 2 bytes of a promised 5 give an unexpected EOF. "-4" parses as a number and is refused for
// its value, whereas "1x" fails in parsing. 2147483648 is one more than a signed 32-bit integer
// holds. A name with other case or a blank before the colon is passed over as some other header,
// so the length counts as missing. The row names become test names, so they must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramingTest,
    ::testing::Values(
        FrameCase{"crlf", "Content-Length: 2\r\n\r\n{}", "{}"},
        FrameCase{"bare_lf", "Content-Length: 2\n\n{}", "{}"},
        FrameCase{"other_headers_ignored",
                  "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 2\r\nX: y\r\n\r\n{}", "{}"},
        FrameCase{"blanks_around_value", "  Content-Length:   3  \r\n\r\n{} ", "{} "},
        FrameCase{"plus_sign", "Content-Length: +2\r\n\r\n{}", "{}"},
        FrameCase{"last_length_wins", "Content-Length: 9\r\nContent-Length: 2\r\n\r\n{}", "{}"},
        FrameCase{"eof_before_header", "", "", "failed reading header line: EOF", ErrorCause::kEndOfInput, 1},
        FrameCase{"eof_inside_header_line", "Content-Len", "", "failed reading header line: EOF",
                  ErrorCause::kEndOfInput, 1},
        FrameCase{"eof_after_header_line", "Content-Length: 2\r\n", "", "failed reading header line: EOF",
                  ErrorCause::kEndOfInput, 1},
        FrameCase{"eof_after_header_block", "Content-Length: 2\r\n\r\n", "", "read full of data: EOF",
                  ErrorCause::kEndOfInput, 1},
        FrameCase{"eof_inside_body", "Content-Length: 5\r\n\r\n{}", "", "read full of data: unexpected EOF",
                  ErrorCause::kUnexpectedEnd, 1},
        FrameCase{"no_colon", "Content-Length 2\r\n\r\n{}", "", "invalid header line \"Content-Length 2\""},
        FrameCase{"zero_length", "Content-Length: 0\r\n\r\n", "", "invalid Content-Length: 0"},
        FrameCase{"negative_length", "Content-Length: -4\r\n\r\n", "", "invalid Content-Length: -4"},
        FrameCase{"not_a_number", "Content-Length: 1x\r\n\r\n", "",
                  "failed parsing Content-Length: 1x: parsing \"1x\": invalid syntax"},
        FrameCase{"empty_value", "Content-Length:\r\n\r\n", "",
                  "failed parsing Content-Length: : parsing \"\": invalid syntax"},
        FrameCase{"over_32_bits", "Content-Length: 2147483648\r\n\r\n", "",
                  "failed parsing Content-Length: 2147483648: parsing \"2147483648\": value out of range"},
        FrameCase{"name_case_matters", "content-length: 2\r\n\r\n{}", "", "missing Content-Length header"},
        FrameCase{"blank_before_colon", "Content-Length : 2\r\n\r\n{}", "", "missing Content-Length header"},
        FrameCase{"missing_length", "Content-Type: x\r\n\r\n{}", "", "missing Content-Length header"}),
    [](const auto& info) { return info.param.name; });

TEST(BufferedReaderTest, PromisedBodyIsNotAllocatedUpFront) {
  // 2 GB promised, 10 bytes delivered: the read fails as an unexpected end
  // and the destination grew only with what arrived.
  StringReader in("Content-Length: 2000000000\r\n\r\n0123456789");
  BufferedReader reader(in);
  std::string body;
  auto st = ReadFramedBody(reader, body);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "read full of data: unexpected EOF");
  // The limit is 4 MiB, or 4194304 bytes: room for growing in steps, yet far below the 2000000000
  // promised, so reserving the announced length would fail here.
  EXPECT_LT(body.capacity(), size_t{4} << 20);
}

TEST(BufferedReaderTest, LargeBodyAcrossManyReads) {
  std::string payload(3 * 1024 * 1024 + 17, 'x');
  // The payload is 3145745 bytes, so at 5000 bytes a read it takes at least 630 reads. The second
  // message follows without a gap, and the read that finishes the first body can also bring in its
  // start.
  StringReader in("Content-Length: " + std::to_string(payload.size()) + "\r\n\r\n" + payload + "Content-Length: 1\r\n\r\n7",
                  5000);
  BufferedReader reader(in);
  std::string body;
  ASSERT_TRUE(ReadFramedBody(reader, body));
  EXPECT_EQ(body, payload);
  // The same reader must hand back any bytes it took beyond the first body, and the reused string
  // must be overwritten, not appended to.
  ASSERT_TRUE(ReadFramedBody(reader, body));
  EXPECT_EQ(body, "7");
}

TEST(DecodeMessageTest, Kinds) {
  auto req = DecodeMessage(R"({"jsonrpc":"2.0","id":7,"method":"m","params":{"a":1}})");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->kind, MessageKind::kRequest);
  EXPECT_EQ(std::get<std::int32_t>(*req->id), 7);
  EXPECT_EQ((*req->params)["a"], 1);

  // A missing "jsonrpc" member is accepted, and a string id stays a string. Absent params give an
  // empty optional, unlike the explicit null in the next message.
  auto strId = DecodeMessage(R"({"id":"x","method":"m"})");
  ASSERT_TRUE(strId);
  EXPECT_EQ(std::get<std::string>(*strId->id), "x");
  EXPECT_FALSE(strId->params.has_value());

  auto note = DecodeMessage(R"({"jsonrpc":"2.0","method":"m","params":null})");
  ASSERT_TRUE(note);
  EXPECT_EQ(note->kind, MessageKind::kNotification);
  ASSERT_TRUE(note->params.has_value());
  EXPECT_TRUE(note->params->is_null());

  // A null id counts as no id, so the message is a notification and expects no reply.
  auto nullId = DecodeMessage(R"({"method":"m","id":null})");
  ASSERT_TRUE(nullId);
  EXPECT_EQ(nullId->kind, MessageKind::kNotification);

  auto resp = DecodeMessage(R"({"jsonrpc":"2.0","id":3,"result":[1]})");
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->kind, MessageKind::kResponse);
}

TEST(DecodeMessageTest, Failures) {
  struct Case {
    const char* body;
    const char* prefix;
    // Empty when the body could not be decoded at all. It is set only for the last row, which is
    // well-formed JSON-RPC 2.0 but has neither a method nor a result.
    std::optional<int> code;
  };
  // Ids must be strings or 32-bit integers: 1.5 and true have the wrong type, and 4294967296 is 2
  // to the power 32.
  const Case cases[] = {
      {"not json", "unmarshaling jsonrpc message: ", std::nullopt},
      {"[1,2]", "unmarshaling jsonrpc message: ", std::nullopt},
      {R"({"jsonrpc":"1.0","id":1,"method":"m"})", "unmarshaling jsonrpc message: invalid RPC version", std::nullopt},
      {R"({"id":1.5,"method":"m"})", "unmarshaling jsonrpc message: ", std::nullopt},
      {R"({"id":4294967296,"method":"m"})", "unmarshaling jsonrpc message: ", std::nullopt},
      {R"({"id":true,"method":"m"})", "unmarshaling jsonrpc message: ", std::nullopt},
      {R"({"method":5})", "unmarshaling jsonrpc message: ", std::nullopt},
      {R"({"jsonrpc":"2.0"})", "JSON-RPC invalid request", -32600},
  };
  for (const Case& c : cases) {
    auto m = DecodeMessage(c.body);
    ASSERT_FALSE(m) << c.body;
    EXPECT_TRUE(m.error().message.starts_with(c.prefix)) << c.body << " -> " << m.error().message;
    EXPECT_EQ(m.error().code, c.code) << c.body;
  }
}

TEST(DecodeMessageTest, BytesThatAreNotUTF8ReadAsReplacementCharacters) {
  // E9 opens a three-byte sequence, but a space follows, so that one byte becomes EF BF BD
  // (U+FFFD) and the space survives. The four bytes from F0 are valid UTF-8 and must pass
  // unchanged.
  auto m = DecodeMessage("{\"method\":\"m\",\"params\":{\"text\":\"caf\xE9 \xF0\x9F\x98\x80\"}}");
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ((*m->params)["text"], "caf\xEF\xBF\xBD \xF0\x9F\x98\x80");
  // Outside a string such a byte is still not JSON.
  EXPECT_FALSE(DecodeMessage("{\"method\":\"m\",\"params\":\xE9}"));
}

// Copying, printing and decoding recurse per level: a deeply nested body is
// refused whole instead of overflowing the stack later.
TEST(DecodeMessageTest, NestingDepthIsBounded) {
  // The two enclosing objects add to the depth: 500 arrays make 502 levels and pass, 600 make 602
  // and are refused.
  auto nested = [](int depth) {
    return R"({"method":"m","params":{"settings":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
  };
  EXPECT_TRUE(DecodeMessage(nested(500)));
  for (int depth : {600, 200000}) {
    auto m = DecodeMessage(nested(depth));
    ASSERT_FALSE(m) << depth;
    EXPECT_EQ(m.error().message, "unmarshaling jsonrpc message: exceeded max depth");
  }
}

TEST(EncodeTest, ResponsesEchoTheIdAndMapErrors) {
  using nlohmann::json;
  // Comparing parsed values keeps member order out of the test. A null result must still be
  // written as a "result" member.
  EXPECT_EQ(json::parse(EncodeResponse(ID(5), json(nullptr))),
            json::parse(R"({"jsonrpc":"2.0","id":5,"result":null})"));
  // The id keeps its type: the string "5" must not come back as the number 5.
  EXPECT_EQ(json::parse(EncodeResponse(ID(std::string("5")), json::array())),
            json::parse(R"({"jsonrpc":"2.0","id":"5","result":[]})"));
  EXPECT_EQ(json::parse(EncodeResponse(ID(1), support::Fail(ErrMethodNotFound()))),
            json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"JSON-RPC method not found"}})"));
  // An error without a code of its own goes out with code 0.
  EXPECT_EQ(json::parse(EncodeResponse(ID(1), support::Fail(support::Error("boom")))),
            json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":0,"message":"boom"}})"));
  EXPECT_EQ(Frame("{}"), "Content-Length: 2\r\n\r\n{}");
}

}  // namespace
}  // namespace quorvex::protocol
