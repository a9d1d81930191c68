// The framing between the server and its workers: messages survive any
// split into reads, and a frame that cannot be a message is refused.
#include "evaluation/worker_channel.hpp"

#include <gtest/gtest.h>

namespace quorvex::evaluation {
namespace {

TEST(WorkerChannelTest, MessagesComeBackWholeHoweverTheBytesArrive) {
  const std::vector<WorkerMessage> messages = {
      {MessageKind::kEvaluate, {"/ws/a.jsonnet", "{ a: 1 }"}},
      {MessageKind::kImportAnswer, {"1", "", std::string("with\0nul", 8)}},
      {MessageKind::kLibraryAnswer, {}},
      {MessageKind::kFormat, {std::string(300000, 'x'), ""}},
  };
  std::string wire;
  for (const auto& m : messages) wire += EncodeMessage(m);
  // One byte at a time splits even the length prefix, 65536 splits the 300000-byte field, and the
  // full size delivers all messages in one append.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{65536}, wire.size()}) {
    MessageReader reader;
    std::vector<WorkerMessage> got;
    for (size_t at = 0; at < wire.size(); at += chunk) {
      reader.Append(std::string_view(wire).substr(at, chunk));
      // One append may complete several messages, so Next is called until it returns an empty
      // optional, meaning more bytes are needed. An error result is something else and stops the
      // test.
      for (;;) {
        auto next = reader.Next();
        ASSERT_TRUE(next) << next.error().message;
        if (!*next) break;
        got.push_back(std::move(**next));
      }
    }
    EXPECT_EQ(got, messages) << "chunk " << chunk;
    EXPECT_FALSE(reader.Pending());
  }
}

TEST(WorkerChannelTest, BrokenFramesAreRefused) {
  // Puts the body's length in front as eight bytes, lowest byte first.
  auto frame = [](std::string body) {
    std::string out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((body.size() >> (8 * i)) & 0xFF));
    return out + body;
  };
  const std::string count1 = std::string("\x01\x00\x00\x00", 4);
  // A body is a kind byte, a four-byte field count, and then an eight-byte length before each
  // field. The fourth case announces 9 bytes but supplies the 3 of "abc".
  struct Case {
    const char* name;
    std::string wire;
  } cases[] = {
      {"length too small", frame("\x01")},
      {"length beyond any message", std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8)},
      {"unknown kind", frame(std::string("\x09\x00\x00\x00\x00", 5))},
      {"field longer than the frame", frame("\x01" + count1 + std::string("\x09\0\0\0\0\0\0\0", 8) + "abc")},
      {"bytes after the fields", frame(std::string("\x01\x00\x00\x00\x00", 5) + "zz")},
  };
  for (const auto& c : cases) {
    MessageReader reader;
    reader.Append(c.wire);
    EXPECT_FALSE(reader.Next()) << c.name;
  }
}

}  // namespace
}  // namespace quorvex::evaluation
