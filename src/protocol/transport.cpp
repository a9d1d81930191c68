/*
 * Moves whole messages over byte streams. Incoming bytes pass through BufferedReader to
 * ReadFramedBody, are decoded by ReadMessage and handed by Loop to the handler; outgoing messages
 * are encoded, framed and written under one mutex. The buffer and the body string have no lock, so
 * reading must stay on a single thread.
 */
#include "protocol/transport.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "support/go_text.hpp"

namespace quorvex::protocol {

using support::Error;
using support::Fail;
using support::Result;
using support::Status;

// Zero means end of input, also after Close. Callers must ask for at least one byte, or an empty
// read would look like the end.
Result<size_t> FdReader::Read(char* buf, size_t n) {
  if (fd_ < 0) return 0;
  for (;;) {
    const ssize_t r = ::read(fd_, buf, n);
    if (r >= 0) return static_cast<size_t>(r);
    // A signal interrupted the call before any data arrived, so it is simply repeated.
    if (errno == EINTR) continue;
    return Fail(fmt::format("read: {}", std::strerror(errno)));
  }
}

void FdReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second Close harmless: the system may have reused the old descriptor number by then.
  fd_ = -1;
}

Status FdWriter::Write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t r = ::write(fd_, data.data(), data.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail(fmt::format("write: {}", std::strerror(errno)));
    }
    // A write may take only part of the data: if 60 of 100 bytes went out, the loop goes on with
    // the other 40.
    data.remove_prefix(static_cast<size_t>(r));
  }
  return {};
}

Result<size_t> StringReader::Read(char* buf, size_t n) {
  // Ten bytes with maxChunk 4 are handed out as 4, 4, 2 and then 0, the end of input.
  const size_t k = std::min({n, data_.size() - pos_, maxChunk_});
  std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

// Overwrites the buffer, so call it only when the buffered bytes are used up. Emptying it first
// means a failed read leaves no stale bytes behind.
Status BufferedReader::Fill() {
  begin_ = 0;
  end_ = 0;
  auto n = in_.Read(buf_, kBufferSize);
  if (!n) return Fail(n.error());
  if (*n == 0) return Fail(Error::EndOfInput());
  end_ = *n;
  return {};
}

Status BufferedReader::ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    if (begin_ == end_) {
      if (auto s = Fill(); !s) return s;
    }
    const char* start = buf_ + begin_;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    if (nl != nullptr) {
      line.append(start, nl + 1);
      begin_ += static_cast<size_t>(nl + 1 - start);
      return {};
    }
    // Save the partial line before the next Fill overwrites it.
    line.append(start, end_ - begin_);
    begin_ = end_;
  }
}

Status BufferedReader::ReadFull(std::string& out, size_t n) {
  // Grow the destination as data arrives: a header may promise more than
  // will ever come.
  constexpr size_t kChunk = size_t{1} << 20;
  out.clear();
  out.reserve(std::min(n, kChunk));
  while (out.size() < n) {
    const size_t want = n - out.size();
    // Buffered bytes came first on the stream, so they must be used before any direct read.
    if (begin_ < end_) {
      const size_t k = std::min(want, end_ - begin_);
      out.append(buf_ + begin_, k);
      begin_ += k;
      continue;
    }
    // With n = 10000 and 1000 bytes buffered, 9000 are read directly. Should 6000 arrive, the last
    // 3000 go through the buffer, which may also keep the start of the next message.
    if (want >= kBufferSize) {
      // Large remainder: read straight into the destination.
      const size_t k = std::min(want, kChunk);
      const size_t old = out.size();
      Result<size_t> r = 0;
      // Read straight into the string's new tail, without zero-filling it first.
      out.resize_and_overwrite(old + k, [&](char* p, size_t) {
        // The returned value becomes the string's length, so only received bytes are kept. The
        // read result leaves through r.
        r = in_.Read(p + old, k);
        return old + (r ? *r : 0);
      });
      if (!r) return Fail(r.error());
      if (*r == 0) return Fail(old == 0 ? Error::EndOfInput() : Error::UnexpectedEnd());
      continue;
    }
    if (auto s = Fill(); !s) {
      if (s.error().cause == support::ErrorCause::kEndOfInput && !out.empty()) {
        return Fail(Error::UnexpectedEnd());
      }
      return s;
    }
  }
  return {};
}

namespace {

// The result is a view into s. A bare "\r\n" becomes empty, which is how the end of the headers is
// recognised.
std::string_view TrimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  const size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

constexpr std::string_view kContentLength = "Content-Length";

// A decimal 32-bit signed integer with an optional sign.
Result<std::int64_t> ParseInt32(std::string_view s) {
  const std::string quoted = support::Quote(s);
  std::string_view digits = s;
  bool neg = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    neg = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return Fail(fmt::format("parsing {}: invalid syntax", quoted));
  std::int64_t v = 0;
  bool range = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return Fail(fmt::format("parsing {}: invalid syntax", quoted));
    if (!range) {
      v = v * 10 + (c - '0');
      // Stops accumulating before v can overflow, yet keeps checking digits, so "99999999999x" is
      // a syntax error, not a range error. The extra 1 admits 2147483648, valid only after a minus
      // sign.
      if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) range = true;
    }
  }
  if (neg) v = -v;
  if (range || v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min()) {
    return Fail(fmt::format("parsing {}: value out of range", quoted));
  }
  return v;
}

}  // namespace

Status ReadFramedBody(BufferedReader& in, std::string& body) {
  // Zero means no length seen yet; that works because an explicit 0 is rejected below. If the
  // header is repeated, the last value counts.
  std::int64_t length = 0;
  std::string raw;
  for (;;) {
    if (auto s = in.ReadLine(raw); !s) return Fail(s.error().Wrap("failed reading header line: "));
    const std::string_view line = TrimSpace(raw);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      return Fail(fmt::format("invalid header line {}", support::Quote(line)));
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = TrimSpace(line.substr(colon + 1));
    if (name == kContentLength) {
      auto n = ParseInt32(value);
      if (!n) return Fail(n.error().Wrap(fmt::format("failed parsing {}: {}: ", kContentLength, value)));
      length = *n;
      if (length <= 0) return Fail(fmt::format("invalid {}: {}", kContentLength, length));
    }
    // Every other header is ignored.
  }
  if (length == 0) return Fail(fmt::format("missing {} header", kContentLength));
  if (auto s = in.ReadFull(body, static_cast<size_t>(length)); !s) {
    return Fail(s.error().Wrap("read full of data: "));
  }
  return {};
}

// The length counts bytes, not characters: "{}" gives "Content-Length: 2", a blank line, then
// "{}".
std::string Frame(std::string_view json) {
  std::string out = fmt::format("{}: {}\r\n\r\n", kContentLength, json.size());
  out.append(json);
  return out;
}

Result<Message> StreamTransport::ReadMessage() {
  if (auto s = ReadFramedBody(reader_, body_); !s) return Fail(s.error());
  return DecodeMessage(body_);
}

Status StreamTransport::WriteMessage(std::string_view json) {
  // Framed before locking, so the mutex is held only for the write.
  const std::string framed = Frame(json);
  std::lock_guard<std::mutex> lock(writeMu_);
  return out_.Write(framed);
}

Status StreamTransport::Notify(std::string_view method, const nlohmann::json& params) {
  return WriteMessage(EncodeNotification(method, params));
}

// Returns once the request is written; the answer arrives later through Loop and OnReply.
Status StreamTransport::Call(const ID& id, std::string_view method, const nlohmann::json& params) {
  return WriteMessage(EncodeRequest(id, method, params));
}

Status StreamTransport::Reply(const ID& id, const Result<nlohmann::json>& result) {
  return WriteMessage(EncodeResponse(id, result));
}

Status StreamTransport::Loop(MessageHandler& handler) {
  for (;;) {
    auto msg = ReadMessage();
    // End of input also comes out here as an error; only Stopped ends the loop with success.
    if (!msg) return Fail(msg.error());
    Status s;
    switch (msg->kind) {
      case MessageKind::kRequest:
        // Requests and responses are dereferenced for their id unchecked, so DecodeMessage must
        // have set it.
        s = handler.OnCall(*msg->id, msg->method, std::move(msg->params));
        break;
      case MessageKind::kNotification:
        s = handler.OnNotify(msg->method, std::move(msg->params));
        break;
      case MessageKind::kResponse:
        if (msg->error) {
          // An error sent by the peer is a result for the handler and does not itself end the
          // loop.
          s = handler.OnReply(*msg->id, Fail(*msg->error));
        } else {
          s = handler.OnReply(*msg->id, std::move(msg->result));
        }
        break;
    }
    if (!s) return s;
    if (handler.Stopped()) return {};
  }
}

}  // namespace quorvex::protocol
