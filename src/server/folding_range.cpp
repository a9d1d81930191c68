// textDocument/foldingRange: whole lines of the document's newest parsed
// tree, which need no conversion to UTF-16.
#include "features/folding_range.hpp"
#include "server/server.hpp"

namespace quorvex::server {

Result<std::vector<protocol::FoldingRange>> Server::FoldingRanges(const Context&, const FoldingRangeParams& params) {
  const ParseResultPtr parsed = getCurrentParse(params.textDocument.uri);
  if (!parsed) return std::vector<protocol::FoldingRange>{};
  const syntax::ReadingTree reading(*parsed->Root);
  return features::FoldingRanges(*parsed->Root, *parsed->Lines);
}

}  // namespace quorvex::server
