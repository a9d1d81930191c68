// The messages between the server and a Jsonnet worker process, and their
// framing on the socket that joins them. A message is a kind and a list of
// byte strings; on the wire it is the 8-byte little-endian length of what
// follows, the kind byte, the 4-byte field count, and each field as its
// 8-byte length and bytes. Both ends are this program, so the format needs no
// versioning; a malformed frame means a broken peer and ends the exchange.
//
// Conversation: the server sends kEvaluate or kFormat; while evaluating, the
// worker may ask kImport questions, each answered by one kImportAnswer; the
// worker ends with one kLibraryAnswer.
//
// Threads: a MessageReader belongs to one thread; the socket helpers may be
// called on any thread but one reader and one writer per socket at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace quorvex::evaluation {

enum class MessageKind : std::uint8_t {
  kEvaluate = 1,      // server: [file name, text, time limit in ms, external arguments (external_args.hpp's fields)...]
  kFormat = 2,        // server: [file name, text, options (formatter.hpp's encoding)]
  kImport = 3,        // worker: [importing directory or file, import path]
  kImportAnswer = 4,  // server: ["1", found-at path, contents] or ["0", error message]
  kLibraryAnswer = 5, // worker: ["1", output], ["0", the error text] or, past the time limit, [kTimedOut, its text]
};

// The first field of an evaluation's answer when the evaluation stopped
// itself at the time limit.
inline constexpr std::string_view kTimedOut = "T";

struct WorkerMessage {
  MessageKind kind{};
  std::vector<std::string> fields;

  friend bool operator==(const WorkerMessage&, const WorkerMessage&) = default;
};

// The frame of one message.
std::string EncodeMessage(const WorkerMessage& message);

// Collects received bytes and cuts whole messages out of them.
class MessageReader {
 public:
  void Append(std::string_view bytes);
  // The next whole message, none while it is incomplete, or an error for a
  // frame that cannot be a message.
  support::Result<std::optional<WorkerMessage>> Next();
  // Whether bytes of an incomplete message are waiting.
  bool Pending() const { return pos_ < buffer_.size(); }

 private:
  std::string buffer_;
  size_t pos_ = 0;  // start of the first unread message
};

// Writes all of `bytes` to a socket without raising SIGPIPE; fails when the
// peer is gone or the socket's send timeout passes.
support::Status SendAll(int fd, std::string_view bytes);

// Reads from `fd` into `reader` until a whole message is there. Fails at the
// end of input (the peer closed) and on read errors.
support::Result<WorkerMessage> ReceiveMessage(int fd, MessageReader& reader);

// One read of whatever is available (blocking until something is); 0 bytes
// at the end of input.
support::Result<size_t> ReceiveSome(int fd, MessageReader& reader);

}  // namespace quorvex::evaluation
