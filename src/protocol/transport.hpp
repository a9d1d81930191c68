// The message transport: byte streams, the Content-Length framing of the
// protocol, and the small interface through which the rest of the server
// sends and receives whole messages. Nothing outside this file knows about
// header lines or bytes on the wire.
//
// Threads: Loop runs on one thread (the reader task) and calls the handler
// there, one message at a time. Notify, Call and Reply may be called from
// any thread while Loop reads; each writes one whole message under the
// transport's write mutex, so messages never interleave on the output.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/json_rpc.hpp"
#include "support/error.hpp"

namespace quorvex::protocol {

// A source of bytes. Read returns the number of bytes read, 0 at the end of
// input, or an error.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual support::Result<size_t> Read(char* buf, size_t n) = 0;
  virtual void Close() {}
};

// A sink of bytes; Write writes all of `data` or fails.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual support::Status Write(std::string_view data) = 0;
};

// Reads a file descriptor. Close closes it; later reads see the end of
// input. Read and Close belong to the same thread.
class FdReader : public ByteReader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  support::Result<size_t> Read(char* buf, size_t n) override;
  void Close() override;

 private:
  int fd_;
};

class FdWriter : public ByteWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  support::Status Write(std::string_view data) override;

 private:
  int fd_;
};

// In-memory streams, for tests and benchmarks. StringReader hands out at
// most `maxChunk` bytes per Read, to exercise partial reads.
class StringReader : public ByteReader {
 public:
  explicit StringReader(std::string data, size_t maxChunk = static_cast<size_t>(-1))
      : data_(std::move(data)), maxChunk_(maxChunk) {}
  support::Result<size_t> Read(char* buf, size_t n) override;
  void Rewind() { pos_ = 0; }

 private:
  std::string data_;
  size_t pos_ = 0;
  size_t maxChunk_;
};

class StringWriter : public ByteWriter {
 public:
  support::Status Write(std::string_view data) override {
    out_.append(data);
    return {};
  }
  const std::string& str() const { return out_; }
  void clear() { out_.clear(); }

 private:
  std::string out_;
};

// A 4096-byte buffered reader over a ByteReader.
class BufferedReader {
 public:
  static constexpr size_t kBufferSize = 4096;
  explicit BufferedReader(ByteReader& in) : in_(in) {}

  // Reads up to and including the next line feed into `line`. At the end of
  // input `line` holds what was read and the error is the end of input.
  support::Status ReadLine(std::string& line);
  // Reads exactly `n` bytes into `out`, growing it only as bytes arrive, so
  // that a large `n` costs memory only for data actually received. Fails with
  // the end of input when none arrived, the unexpected end when some did.
  support::Status ReadFull(std::string& out, size_t n);

 private:
  support::Status Fill();

  ByteReader& in_;
  char buf_[kBufferSize];
  size_t begin_ = 0, end_ = 0;
};

// Reads one framed message body: header lines up to an empty line, then
// Content-Length bytes. The error texts are part of the protocol's
// behaviour: "failed reading header line: %w", "invalid header line %q",
// "failed parsing Content-Length: %v: %w", "invalid Content-Length: %v",
// "missing Content-Length header", "read full of data: %w".
support::Status ReadFramedBody(BufferedReader& in, std::string& body);

// "Content-Length: N\r\n\r\n" followed by the JSON text.
std::string Frame(std::string_view json);

// What the transport calls for each incoming message. A returned error ends
// the loop with that error.
class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  virtual support::Status OnNotify(const std::string& method, std::optional<nlohmann::json> params) = 0;
  virtual support::Status OnCall(const ID& id, const std::string& method,
                                 std::optional<nlohmann::json> params) = 0;
  virtual support::Status OnReply(const ID& id, support::Result<nlohmann::json> result) = 0;
  // Checked after every message; true ends the loop without an error.
  virtual bool Stopped() const { return false; }
};

class Transport {
 public:
  virtual ~Transport() = default;
  virtual support::Status Notify(std::string_view method, const nlohmann::json& params) = 0;
  virtual support::Status Call(const ID& id, std::string_view method, const nlohmann::json& params) = 0;
  virtual support::Status Reply(const ID& id, const support::Result<nlohmann::json>& result) = 0;
  // Reads and dispatches messages until reading fails, a handler fails or
  // the handler reports that it stopped.
  virtual support::Status Loop(MessageHandler& handler) = 0;
  // Closes the input. Called on the reader thread once Loop has returned.
  virtual void Close() = 0;
};

// The transport over a byte reader and writer with Content-Length framing.
class StreamTransport : public Transport {
 public:
  StreamTransport(ByteReader& in, ByteWriter& out) : in_(in), reader_(in), out_(out) {}

  support::Status Notify(std::string_view method, const nlohmann::json& params) override;
  support::Status Call(const ID& id, std::string_view method, const nlohmann::json& params) override;
  support::Status Reply(const ID& id, const support::Result<nlohmann::json>& result) override;
  support::Status Loop(MessageHandler& handler) override;
  void Close() override { in_.Close(); }

  // Reads and decodes the next message (exposed for tests and benchmarks).
  support::Result<Message> ReadMessage();

 private:
  support::Status WriteMessage(std::string_view json);

  ByteReader& in_;
  BufferedReader reader_;
  std::string body_;
  std::mutex writeMu_;
  ByteWriter& out_;
};

}  // namespace quorvex::protocol
