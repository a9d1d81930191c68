/*
 * Encodes messages into frames, sends them, and rebuilds them from reads that may split or join
 * frames anywhere. ReceiveMessage asks Next before it reads, so a message already buffered comes
 * out without blocking. One MessageReader must stay with its socket, since after a message it may
 * hold the start of the next.
 */
#include "evaluation/worker_channel.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace quorvex::evaluation {
namespace {

// Far beyond any text or output a worker handles (its memory is capped);
// a larger length can only be a broken frame.
constexpr std::uint64_t kMaxFrameBytes = std::uint64_t{1} << 36;

void PutUint(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller ensures that `at + bytes` lies within `in`. The unsigned cast keeps a byte such as
// 0xFF from being sign-extended.
std::uint64_t GetUint(std::string_view in, size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= std::uint64_t{static_cast<unsigned char>(in[at + i])} << (8 * i);
  return v;
}

bool KnownKind(std::uint8_t k) { return k >= 1 && k <= 5; }

}  // namespace

std::string EncodeMessage(const WorkerMessage& message) {
  // Counts what follows the length prefix: fields "ab" and "" give 5 + 10 + 8 = 23, in a frame of
  // 31 bytes.
  size_t size = 1 + 4;
  for (const auto& f : message.fields) size += 8 + f.size();
  std::string out;
  out.reserve(8 + size);
  PutUint(out, size, 8);
  out.push_back(static_cast<char>(message.kind));
  PutUint(out, message.fields.size(), 4);
  for (const auto& f : message.fields) {
    PutUint(out, f.size(), 8);
    out.append(f);
  }
  return out;
}

void MessageReader::Append(std::string_view bytes) {
  // Drop what was consumed before growing, so the buffer holds at most one
  // message and the bytes read after it.
  if (pos_ > 0 && pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  } else if (pos_ > (1u << 16) && pos_ > buffer_.size() / 2) {
    // Erasing moves the unread tail, so it waits until more than 64 KiB is consumed and the tail
    // is shorter than what is dropped.
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  buffer_.append(bytes);
}

support::Result<std::optional<WorkerMessage>> MessageReader::Next() {
  const std::string_view in = std::string_view(buffer_).substr(pos_);
  if (in.size() < 8) return std::nullopt;
  const std::uint64_t size = GetUint(in, 0, 8);
  // At least 5 bytes keeps the reads of kind and count below in range. Checking before the body
  // arrives makes a bad length fail at once.
  if (size < 5 || size > kMaxFrameBytes) return support::Fail(fmt::format("bad worker frame length {}", size));
  if (in.size() - 8 < size) return std::nullopt;
  const std::string_view body = in.substr(8, size);
  const auto kind = static_cast<std::uint8_t>(body[0]);
  if (!KnownKind(kind)) return support::Fail(fmt::format("unknown worker message kind {}", kind));
  WorkerMessage msg;
  msg.kind = static_cast<MessageKind>(kind);
  const std::uint64_t count = GetUint(body, 1, 4);
  size_t at = 5;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (body.size() - at < 8) return support::Fail("truncated worker message");
    const std::uint64_t len = GetUint(body, at, 8);
    at += 8;
    // `at` never passes the body's end, so the subtraction cannot wrap, while `at + len` could
    // with a huge length.
    if (body.size() - at < len) return support::Fail("truncated worker message");
    msg.fields.emplace_back(body.substr(at, len));
    at += len;
  }
  if (at != body.size()) return support::Fail("trailing bytes in worker message");
  // Reached only by a fully decoded message; after an error the position stays, and Next fails on
  // the same frame again.
  pos_ += 8 + size;
  return msg;
}

support::Status SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return support::Fail("send: timed out");
      return support::Fail(fmt::format("send: {}", std::strerror(errno)));
    }
    // A send may take only part of the bytes; the loop continues with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

support::Result<size_t> ReceiveSome(int fd, MessageReader& reader) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return support::Fail(fmt::format("read: {}", std::strerror(errno)));
    }
    reader.Append(std::string_view(buf, static_cast<size_t>(n)));
    return static_cast<size_t>(n);
  }
}

support::Result<WorkerMessage> ReceiveMessage(int fd, MessageReader& reader) {
  for (;;) {
    auto next = reader.Next();
    if (!next) return support::Fail(next.error());
    if (*next) return std::move(**next);
    auto n = ReceiveSome(fd, reader);
    if (!n) return support::Fail(n.error());
    // Input ending inside a frame gives this same error.
    if (*n == 0) return support::Fail(support::Error::EndOfInput());
  }
}

}  // namespace quorvex::evaluation
