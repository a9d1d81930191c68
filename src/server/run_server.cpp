#include "server/run_server.hpp"

#include <memory>

#include "analysis/init_tables.hpp"
#include "features/stdlib_completion.hpp"
#include "overlay/overlay.hpp"
#include "protocol/connection.hpp"
#include "protocol/notifier.hpp"
#include "protocol/transport.hpp"
#include "server/server.hpp"
#include "support/freed_memory.hpp"

namespace quorvex::server {

using support::ErrorCause;
using support::Status;

namespace {

// Everything the running server uses. It is never destroyed: overlay
// workers may still publish through the transport when RunServer returns,
// and the process then ends without joining them.
struct Process {
  Process(const Context& ctx, int inputFd, int outputFd, const std::string& workerProgram)
      : in(inputFd),
        out(outputFd),
        transport(in, out),
        server(std::shared_ptr<overlay::Overlay>(overlay::NewOverlay()), ctx, Notifier(&transport), workerProgram),
        conn(transport, server, ctx) {}
  FdReader in;
  FdWriter out;
  StreamTransport transport;
  Server server;
  Connection conn;
};

Process* running = nullptr;

}  // namespace

Status RunServer(const Context& parent, int inputFd, int outputFd, const std::string& workerProgram) {
  // The analysis tables are read by every worker: build them before any
  // message can start one.
  analysis::InitTables();
  support::ReturnFreedMemoryPromptly();
  features::InitCompletionItems();
  const Context ctx = parent;
  running = new Process(ctx, inputFd, outputFd, workerProgram);
  StreamTransport& transport = running->transport;

  const Status st = transport.Loop(running->conn);
  if (ctx.Cancelled()) {
    transport.Close();
    // `exit` after `shutdown` is the orderly end the client asked for; an
    // `exit` out of the blue still reports the cancellation.
    if (st && !running->server.shutdownRequested) return support::Fail(Context::Canceled());
    return {};
  }
  if (st) return {};
  const support::Error& err = st.error();
  // A read that failed at the end of input (between messages, inside or
  // right after a header block) is a clean end.
  if (err.cause == ErrorCause::kEndOfInput && err.causeDepth == 1) return {};
  transport.Close();
  return st;
}

}  // namespace quorvex::server
