// textDocument/signatureHelp: the call around the request's position is read
// from the text the request followed, its callee from that text's tree (the
// answer holds no positions).
#include "features/signature_help.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Deferred<protocol::SignatureHelp> Server::SignatureHelp(const Context&, const SignatureHelpParams& params) {
  using Answer = protocol::SignatureHelp;
  return answerAfterParse<Answer>(params.textDocument.uri, [this, params](const RequestSnapshot& at) -> Result<Answer> {
    if (!at.parse) return Answer{};
    const std::shared_ptr<const support::TextLines> text = TextLinesOf(at);
    if (!text) return Answer{};
    const syntax::ReadingTree reading(*at.parse->Root);
    auto resolver = NewResolver(params.textDocument.uri, *at.parse->Root);
    const protocol::Position& p = params.position;
    const std::size_t cursor = text->Offset(p.line, text->ByteColumn(p.line, p.character));
    return features::SignatureHelp(*resolver, *text, cursor, *at.parse->Lines);
  });
}

}  // namespace quorvex::server
