// textDocument/signatureHelp: the request's position against the text it
// followed, and the call around it in that text's tree (the answer holds no
// positions).
#include "features/signature_help.hpp"
#include "server/position_conversion.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Deferred<protocol::SignatureHelp> Server::SignatureHelp(const Context&, const SignatureHelpParams& params) {
  using Answer = protocol::SignatureHelp;
  return answerAfterParse<Answer>(params.textDocument.uri, [this, params](const RequestSnapshot& at) -> Result<Answer> {
    if (!at.parse) return Answer{};
    const syntax::ReadingTree reading(*at.parse->Root);
    auto resolver = NewResolver(params.textDocument.uri, *at.parse->Root);
    return features::SignatureHelp(*resolver, at.parse->Root->Root(), LocationOf(params.position, *at.parse->Lines));
  });
}

}  // namespace quorvex::server
