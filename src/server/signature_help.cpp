// textDocument/signatureHelp: the request's position against the parsed
// text, then the signature-help feature (its answer holds no positions).
#include "features/signature_help.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Result<protocol::SignatureHelp> Server::SignatureHelp(const Context&, const SignatureHelpParams& params) {
  auto resolver = NewResolver(params.textDocument.uri);
  if (!resolver) return protocol::SignatureHelp{};
  const support::TextLines lines(resolver->RootTree().Source());
  return features::SignatureHelp(*resolver, LocationOf(params.position, lines));
}

}  // namespace quorvex::server
