// Deferred answers: given at once or later from another thread, delivered
// exactly once, and answered with an error when their promise is dropped;
// the connection replies to a deferred request after the requests behind it.
#include "protocol/deferred.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "protocol/connection.hpp"
#include "protocol/fallback_server.hpp"
#include "protocol/transport.hpp"
#include "replies.hpp"

namespace quorvex::protocol {
namespace {

using nlohmann::json;
using testutil::Replies;

TEST(DeferredTest, AnAnswerKnownAtOnceIsTakenOrHandedOnAtOnce) {
  Deferred<int> ready(5);
  auto now = ready.TakeIfReady();
  ASSERT_TRUE(now);
  EXPECT_EQ(**now, 5);
  EXPECT_FALSE(ready.TakeIfReady()) << "taken once";

  Deferred<int> failed = support::Fail("no");
  std::optional<support::Result<int>> got;
  std::move(failed).Then([&](support::Result<int> r) { got = std::move(r); });
  ASSERT_TRUE(got);
  ASSERT_FALSE(*got);
  EXPECT_EQ(got->error().message, "no");
}

TEST(DeferredTest, ALaterAnswerReachesTheSinkOnceWhicheverComesFirst) {
  {  // the sink waits for the answer, given on another thread
    auto [later, promise] = Deferred<int>::Make();
    EXPECT_FALSE(later.TakeIfReady());
    int calls = 0, value = 0;
    std::thread::id where;
    std::move(later).Then([&](support::Result<int> r) {
      ++calls;
      value = *r;
      where = std::this_thread::get_id();
    });
    std::thread::id giver;
    std::thread t([&, p = promise] {
      giver = std::this_thread::get_id();
      p.Fulfil(7);
      p.Fulfil(8);  // only the first answer counts
    });
    t.join();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(where, giver);
  }
  {  // the answer waits for the sink
    auto [later, promise] = Deferred<int>::Make();
    promise.Fulfil(3);
    int value = 0;
    std::move(later).Then([&](support::Result<int> r) { value = *r; });
    EXPECT_EQ(value, 3);
  }
}

TEST(DeferredTest, ADroppedPromiseAnswersAnInvariantError) {
  std::optional<support::Result<int>> got;
  {
    auto [later, promise] = Deferred<int>::Make();
    std::move(later).Then([&](support::Result<int> r) { got = std::move(r); });
    auto copy = promise;  // copies share the answer: dropping one answers nothing
  }
  ASSERT_TRUE(got);
  ASSERT_FALSE(*got);
  EXPECT_EQ(got->error().message.rfind("invariant: ", 0), 0u);
}

// Serves the execute command with promises the test fulfils, and shutdown.
class SlowServer : public FallbackServer {
 public:
  Deferred<json> ExecuteCommand(const Context&, const ExecuteCommandParams& params) override {
    if (params.command == "fail") return support::Fail("refused");
    auto [later, promise] = Deferred<json>::Make();
    promises.push_back(promise);
    return std::move(later);
  }
  Status Shutdown(const Context&) override { return {}; }
  std::vector<Promise<json>> promises;
};

TEST(DeferredTest, TheConnectionRepliesWhenTheAnswerComesAndServesTheRestMeanwhile) {
  Context ctx;
  SlowServer server;
  StringReader in(Frame(R"({"jsonrpc":"2.0","id":1,"method":"workspace/executeCommand","params":{"command":"slow"}})") +
                  Frame(R"({"jsonrpc":"2.0","id":2,"method":"workspace/executeCommand","params":{"command":"fail"}})") +
                  Frame(R"({"jsonrpc":"2.0","id":3,"method":"shutdown"})"));
  StringWriter out;
  StreamTransport transport(in, out);
  Connection conn(transport, server, ctx);
  ASSERT_FALSE(transport.Loop(conn));  // the end of input
  auto replies = Replies(out.str());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]["id"], 2);
  EXPECT_EQ(replies[0]["error"]["message"], "refused");
  EXPECT_EQ(replies[1]["id"], 3);

  ASSERT_EQ(server.promises.size(), 1u);
  std::thread([p = server.promises[0]] { p.Fulfil(json{{"output", "done"}}); }).join();
  replies = Replies(out.str());
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[2], json::parse(R"({"jsonrpc":"2.0","id":1,"result":{"output":"done"}})"));
}

}  // namespace
}  // namespace quorvex::protocol
