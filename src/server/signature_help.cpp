// textDocument/signatureHelp: the call around the request's position is read
// from the document's text as typed, its callee from the newest parsed tree
// (the answer holds no positions).
#include "features/signature_help.hpp"
#include "server/server.hpp"
#include "server/typed_text.hpp"

namespace quorvex::server {

Result<protocol::SignatureHelp> Server::SignatureHelp(const Context&, const SignatureHelpParams& params) {
  const std::string& uri = params.textDocument.uri;
  const ParseResultPtr parsed = getCurrentParse(uri);
  if (!parsed) return protocol::SignatureHelp{};
  const syntax::ReadingTree reading(*parsed->Root);
  const std::optional<TypedText> typed = typedText(*overlay, uri, parsed);
  if (!typed) return protocol::SignatureHelp{};
  auto resolver = NewResolver(uri, *parsed->Root);
  return features::SignatureHelp(*resolver, *typed->lines, typed->Offset(params.position), *parsed->Lines);
}

}  // namespace quorvex::server
