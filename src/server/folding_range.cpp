// textDocument/foldingRange: whole lines of the tree of the text the request
// followed, which need no conversion to UTF-16.
#include "features/folding_range.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Deferred<std::vector<protocol::FoldingRange>> Server::FoldingRanges(const Context&, const FoldingRangeParams& params) {
  using Answer = std::vector<protocol::FoldingRange>;
  return answerAfterParse<Answer>(params.textDocument.uri, [](const RequestSnapshot& at) -> Result<Answer> {
    if (!at.parse) return Answer{};
    const syntax::ReadingTree reading(*at.parse->Root);
    return features::FoldingRanges(*at.parse->Root, *at.parse->Lines);
  });
}

}  // namespace quorvex::server
