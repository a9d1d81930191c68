// The connection over in-memory streams: routing, replies, and the
// cancelled answer once the server is stopping.
#include "protocol/connection.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "protocol/fallback_server.hpp"
#include "protocol/transport.hpp"
#include "replies.hpp"

namespace quorvex::protocol {
namespace {

using nlohmann::json;
using testutil::Replies;

// Serves shutdown and exit only.
class TinyServer : public FallbackServer {
 public:
  explicit TinyServer(Context ctx) : ctx_(std::move(ctx)) {}
  Status Shutdown(const Context&) override {
    ++shutdowns;
    return {};
  }
  Status Exit(const Context&) override {
    ctx_.Cancel();
    return {};
  }
  int shutdowns = 0;

 private:
  Context ctx_;
};

TEST(ConnectionTest, StopsAfterExitAndCancelsLaterRequests) {
  Context ctx;
  TinyServer server(ctx);
  StringReader in(Frame(R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})") + Frame(R"({"jsonrpc":"2.0","method":"exit"})") +
                  Frame(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})"));
  StringWriter out;
  StreamTransport transport(in, out);
  Connection conn(transport, server, ctx);
  ASSERT_TRUE(transport.Loop(conn));  // stopped, not failed
  EXPECT_TRUE(ctx.Cancelled());
  EXPECT_EQ(server.shutdowns, 1);
  auto replies = Replies(out.str());
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["id"], 1);

  // A request that still reaches a stopping connection is answered
  // "cancelled" without calling the operation; a notification is dropped.
  out.clear();
  ASSERT_TRUE(conn.OnCall(ID(3), "shutdown", std::nullopt));
  ASSERT_TRUE(conn.OnNotify("shutdown", std::nullopt));
  EXPECT_EQ(server.shutdowns, 1);
  replies = Replies(out.str());
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], json::parse(R"({"jsonrpc":"2.0","id":3,"error":{"code":-32800,"message":"cancelled JSON-RPC"}})"));
}

TEST(ConnectionTest, ReadFailureEndsTheLoopWithTheError) {
  Context ctx;
  TinyServer server(ctx);
  StringReader in(Frame(R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})") + "Content-Length: 3\r\n\r\n{");
  StringWriter out;
  StreamTransport transport(in, out);
  Connection conn(transport, server, ctx);
  auto st = transport.Loop(conn);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "read full of data: unexpected EOF");
  EXPECT_EQ(Replies(out.str()).size(), 1u);
}

// A writer that always fails, like a client that went away.
class BrokenWriter : public ByteWriter {
 public:
  support::Status Write(std::string_view) override { return support::Fail("write: broken pipe"); }
};

TEST(ConnectionTest, FailedReplyEndsTheLoop) {
  Context ctx;
  TinyServer server(ctx);
  StringReader in(Frame(R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})") +
                  Frame(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})"));
  BrokenWriter out;
  StreamTransport transport(in, out);
  Connection conn(transport, server, ctx);
  auto st = transport.Loop(conn);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "write: broken pipe");
  EXPECT_EQ(server.shutdowns, 1);
}

// Notifications sent from other threads while the loop replies never
// interleave with the replies on the output.
TEST(ConnectionTest, MessagesFromManyThreadsStayWhole) {
  Context ctx;
  TinyServer server(ctx);
  std::string input;
  for (int i = 0; i < 200; ++i) {
    input += Frame(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"shutdown"})");
  }
  StringReader in(input, 64);
  StringWriter out;
  StreamTransport transport(in, out);
  Connection conn(transport, server, ctx);
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&transport, t] {
      for (int i = 0; i < 100; ++i) {
        (void)transport.Notify("window/logMessage", {{"type", 4}, {"message", std::string(100 + t, 'x')}});
      }
    });
  }
  auto st = transport.Loop(conn);
  for (auto& s : senders) s.join();
  ASSERT_FALSE(st);  // the end of input
  auto messages = Replies(out.str());
  EXPECT_EQ(messages.size(), 200u + 400u);
  int replies = 0;
  for (const auto& m : messages) replies += m.contains("id") ? 1 : 0;
  EXPECT_EQ(replies, 200);
}

}  // namespace
}  // namespace quorvex::protocol
