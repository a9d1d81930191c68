// RunServer: the body of `quorvex lsp`. Reads protocol messages from
// standard input on the calling thread (the reader task), answers them
// through `output`, and returns when the client sends `exit` (the error
// "context canceled") or the input ends (no error for a clean end of input,
// the read error otherwise).
#pragma once

#include <string>

#include "protocol/context.hpp"
#include "support/error.hpp"

namespace quorvex::server {

// `workerProgram` is the binary started for the Jsonnet worker processes
// (this program).
support::Status RunServer(const protocol::Context& ctx, int inputFd, int outputFd, const std::string& workerProgram);

}  // namespace quorvex::server
