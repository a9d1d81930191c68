// The recursive-descent parser that turns the tokens of one text straight into
// the core (desugared) tree, with the syntax errors and the duplicate-name and
// argument-order checks. Internal to the front end; one thread per parser.
// Errors are thrown as SyntaxFailure and caught by Parse, unless the parse
// recovers from them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/arena.hpp"
#include "syntax/lexer.hpp"
#include "syntax/node.hpp"
#include "syntax/static_error.hpp"

namespace quorvex::syntax {

// Limits that keep the parser's recursion and every recursive walk over a
// tree far below an ordinary 8 MB thread stack, also in sanitizer builds
// (whose frames are several times larger): at most this many nested
// expressions in the text...
inline constexpr int kMaxNestingDepth = 500;
// ...and at most this many levels in the core tree (left-nested operator
// chains such as a + b + ... and the desugared forms add levels without
// recursion in the parser). Deeper texts are a located error.
inline constexpr int kMaxTreeHeight = 1000;
// A recovering parse notes at most this many errors.
inline constexpr std::size_t kMaxSyntaxErrors = 100;

// Parses the whole text of `source` into nodes allocated in `arena`, their
// opening fodder set in `source.fodders` (for the caller to seal); when
// `ownLineComments` is given, the lines of the `//` and `#` comments that
// stand alone on their line are appended to it in text order. Without
// `errors`, throws SyntaxFailure at the first error; with it, recovers:
// every error (at most kMaxSyntaxErrors) is appended there and the tree
// holds Unparsed nodes where the text did not parse. A recovering parse
// follows the strict parse's failure, `strict` (its place and the brackets
// open there), which the strict parse's SyntaxFailure carries: it reads the
// text as strictly but where it must not, so that what is valid reads alike.
// `guesses`, when given, receives the offsets where the recovering parse
// read the text by its indentation alone (where a valid text could also
// read otherwise).
const Node* ParseTree(SourceFile& source, Arena& arena, std::vector<int>* ownLineComments = nullptr,
                      std::vector<SyntaxFailure>* errors = nullptr, const SyntaxFailure* strict = nullptr,
                      std::vector<std::uint32_t>* guesses = nullptr);

// The errors of a text as a tree keeps them: the strict parse's `first`,
// then those `found` besides (in any order) in the order of the text,
// without a second one where the first stands; at most kMaxSyntaxErrors.
std::vector<StaticError> ErrorList(std::string_view file, StaticError first, std::vector<SyntaxFailure> found);

// One object field on its own, for parsing again the member an edit lies in:
// the field whose first token begins at byte `offset` (the location `at`),
// parsed as the member of an object inside `depth` nested expressions (an
// upper bound, so that the nesting limit is never passed where the whole
// parse would have failed), with `nameFodder` before its name (the text
// before `offset` is not read) and the literal names of the fields before it
// in its object, `earlierNames`, taken (so that a repeat of one fails here as
// it would there). Throws SyntaxFailure where the whole parse would fail
// within the field.
struct FieldParse {
  Field field;
  bool computed = false;  // the name is [e]
  int height = 0;         // the field's height, as the object counts it
  TokenKind next = TokenKind::kEndOfFile;  // the token after the field
  Location nextBegin;
  Location nextEnd;
  std::string nextDescription;  // as messages name it
  bool multiLineStrings = false;  // a string of the field spans lines
  // Recovering: the offset of the last error noted (a second one there is
  // not noted), or none.
  std::size_t lastErrorAt = static_cast<std::size_t>(-1);
};
FieldParse ParseFieldAt(SourceFile& source, Arena& arena, std::size_t offset, Location at, Fodder nameFodder,
                        std::span<const std::string_view> earlierNames, int depth, std::vector<int>* ownLineComments);

// The same field parsed recovering, as the recovering parse of the whole
// text parses it when the text before the field is valid and the strict
// parse fails within it (`strict`, from ParseFieldAt): inside the brackets
// `around` (outermost first, each holding the failure) that the whole parse
// has open where the field begins. Its errors are appended to `errors`.
struct OpenAround {
  TokenKind closer = TokenKind::kBraceR;  // ";" for a bind of a `local`
  TokenKind openerKind = TokenKind::kBraceL;
  Location opener;
  int indent = 1;        // the column where the opener's line begins its text
  int firstColumn = 0;   // an object's first member's, when it begins a line
  bool started = false;  // an object member precedes the field
  bool object = false;
};
FieldParse ParseFieldRecovering(SourceFile& source, Arena& arena, std::size_t offset, Location at, Fodder nameFodder,
                                std::span<const std::string_view> earlierNames, int depth,
                                std::vector<int>* ownLineComments, std::span<const OpenAround> around,
                                const SyntaxFailure& strict, std::vector<SyntaxFailure>& errors,
                                std::vector<std::uint32_t>& guesses);

// The fields typed between two members of an object, where nothing else
// changed: parsed from the `,` (or the `{`) at byte `offset` (the location
// `at`) as the object's own loop parses members, until the token at byte
// `stop`, the next field's first (moved by the edit). `reached` says that
// token was met there after the fields and the commas they need; else (an
// object local, an assert, the object's end or anything past `stop`) only
// the whole parse can tell. Throws SyntaxFailure where the whole parse would
// fail there.
struct GapParse {
  bool reached = false;
  std::vector<Field> fields;  // the new fields, in order
  bool computed = false;      // one of them has a name [e]
  int height = 0;
  Token next;  // the token at `stop`, with its fodder
  // Recovering: the offset of the last error noted, or none.
  std::size_t lastErrorAt = static_cast<std::size_t>(-1);
};
GapParse ParseGapAt(SourceFile& source, Arena& arena, std::size_t offset, Location at, TokenKind opener,
                    std::size_t stop, std::span<const std::string_view> earlierNames, int depth,
                    std::vector<int>* ownLineComments);
// The same recovering, as ParseFieldRecovering parses a field: the fields
// typed there and their errors, the object's loop taking the token at `stop`
// as the next member (its comma noted missing where it is).
GapParse ParseGapRecovering(SourceFile& source, Arena& arena, std::size_t offset, Location at, TokenKind opener,
                            std::size_t stop, std::span<const std::string_view> earlierNames, int depth,
                            std::vector<int>* ownLineComments, std::span<const OpenAround> around,
                            const SyntaxFailure& strict, std::vector<SyntaxFailure>& errors,
                            std::vector<std::uint32_t>& guesses);

}  // namespace quorvex::syntax
