// textDocument/signatureHelp: the request's position against the parsed
// text, then the signature-help feature (its answer holds no positions).
#include "features/signature_help.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Result<protocol::SignatureHelp> Server::SignatureHelp(const Context&, const SignatureHelpParams& params) {
  const std::string& uri = params.textDocument.uri;
  const ParseResultPtr parsed = getCurrentParse(uri);
  if (!parsed) return protocol::SignatureHelp{};
  auto resolver = NewResolver(uri, *parsed->Root);
  return features::SignatureHelp(*resolver, LocationOf(params.position, *parsed->Lines));
}

}  // namespace quorvex::server
