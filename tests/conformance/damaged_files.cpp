// Real files damaged as typing damages them, opened fresh: each valid file
// of the reference package (test_suite/, examples/, stdlib/) and of the
// fixture projects gets, at one seeded place per kind, a deleted ")", "}" or
// "]", a stray "(", a line cut in half, a field without its value, a string
// without its closing quote, an operator without its right operand. The
// damaged text must still have its tree, and away from the damage it must
// answer as the whole file did: hover and definition on every identifier
// three or more lines from the damage (but those whose answer is written on
// the damaged lines, or whose variable is bound there), the top-level
// symbols and folding ranges that do not
// span the damage. The errors must stand near the damage: only the first
// (the strict parse's, which may stand where the text ends) may be far.
//
// Prints the share of each, by kind of damage, and fails below the floors
// the front end reaches; QUORVEX_DAMAGE_DETAILS=1 prints every answer that
// differs.
//
// usage: damaged_files SOURCE_DIR [FIXTURES_DIR]
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../common/reference_files.hpp"
#include "../common/tree_resolver.hpp"
#include "analysis/init_tables.hpp"
#include "analysis/walk.hpp"
#include "features/definition.hpp"
#include "features/document_symbol.hpp"
#include "features/folding_range.hpp"
#include "features/hover.hpp"
#include "protocol/protocol.hpp"
#include "support/log.hpp"
#include "support/uri.hpp"
#include "support/utf16.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parse.hpp"

namespace fs = std::filesystem;
using namespace quorvex;

namespace {

enum class Kind { kDeleteParen, kDeleteBrace, kDeleteBracket, kStrayParen, kCutLine, kNoValue, kOpenString, kNoOperand };
constexpr Kind kKinds[] = {Kind::kDeleteParen, Kind::kDeleteBrace, Kind::kDeleteBracket, Kind::kStrayParen,
                           Kind::kCutLine,     Kind::kNoValue,     Kind::kOpenString,    Kind::kNoOperand};

const char* NameOf(Kind k) {
  switch (k) {
    case Kind::kDeleteParen: return "deleted )";
    case Kind::kDeleteBrace: return "deleted }";
    case Kind::kDeleteBracket: return "deleted ]";
    case Kind::kStrayParen: return "stray (";
    case Kind::kCutLine: return "line cut in half";
    case Kind::kNoValue: return "field without value";
    case Kind::kOpenString: return "unterminated string";
    case Kind::kNoOperand: return "unfinished operator";
  }
  return "?";
}

struct Tok {
  syntax::TokenKind kind;
  std::string_view text;
  std::size_t begin, end;  // byte offsets
  int line;
};

std::vector<Tok> Tokens(const std::string& text) {
  std::vector<Tok> out;
  syntax::Arena arena;
  syntax::Lexer lexer(text, arena);
  syntax::LineTable lines(text);
  for (;;) {
    syntax::Token t = lexer.Next();
    if (t.kind == syntax::TokenKind::kEndOfFile) break;
    out.push_back(Tok{t.kind, t.text, lines.Offset(t.begin), lines.Offset(t.end), t.begin.line});
  }
  return out;
}

// One damage: [at, at + removed) replaced by `inserted`, never a line break.
struct Damage {
  std::size_t at = 0;
  std::size_t removed = 0;
  std::string inserted;
  int line = 0;  // where it lies, 1-based
};

std::optional<Damage> MakeDamage(Kind kind, const std::string& text, const std::vector<Tok>& toks, std::mt19937& rng) {
  using syntax::TokenKind;
  std::vector<std::size_t> candidates;
  auto pick = [&]() -> std::optional<std::size_t> {
    if (candidates.empty()) return std::nullopt;
    return candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(rng)];
  };
  auto isString = [](TokenKind k) { return k == TokenKind::kStringDouble || k == TokenKind::kStringSingle; };
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Tok& t = toks[i];
    switch (kind) {
      case Kind::kDeleteParen: if (t.kind == TokenKind::kParenR) candidates.push_back(i); break;
      case Kind::kDeleteBrace: if (t.kind == TokenKind::kBraceR) candidates.push_back(i); break;
      case Kind::kDeleteBracket: if (t.kind == TokenKind::kBracketR) candidates.push_back(i); break;
      case Kind::kStrayParen:
        if (t.kind == TokenKind::kIdentifier || t.kind == TokenKind::kNumber || isString(t.kind)) candidates.push_back(i);
        break;
      case Kind::kCutLine:
        // A token in the middle of its line, with more of that line after it.
        if (i > 0 && toks[i - 1].line == t.line && i + 1 < toks.size() && toks[i + 1].line == t.line) candidates.push_back(i);
        break;
      case Kind::kNoValue:
        if (t.kind == TokenKind::kOperator && (t.text == ":" || t.text == "::") && i > 0 &&
            (toks[i - 1].kind == TokenKind::kIdentifier || isString(toks[i - 1].kind)) && i + 1 < toks.size() &&
            toks[i + 1].line == t.line) {
          candidates.push_back(i);
        }
        break;
      case Kind::kOpenString:
        if (isString(t.kind) && text.find('\n', t.begin) >= t.end && t.end - t.begin >= 2) candidates.push_back(i);
        break;
      case Kind::kNoOperand:
        if ((t.kind == TokenKind::kComma || t.kind == TokenKind::kSemicolon) && i > 0 && toks[i - 1].line == t.line) {
          candidates.push_back(i);
        }
        break;
    }
  }
  const auto chosen = pick();
  if (!chosen) return std::nullopt;
  const Tok& t = toks[*chosen];
  Damage d;
  d.line = t.line;
  switch (kind) {
    case Kind::kDeleteParen:
    case Kind::kDeleteBrace:
    case Kind::kDeleteBracket:
      d.at = t.begin;
      d.removed = t.end - t.begin;
      break;
    case Kind::kStrayParen:
      d.at = t.begin;
      d.inserted = "(";
      break;
    case Kind::kCutLine: {
      d.at = t.begin;
      const std::size_t nl = text.find('\n', t.begin);
      d.removed = (nl == std::string::npos ? text.size() : nl) - t.begin;
      break;
    }
    case Kind::kNoValue: {
      // The value: the tokens after the colon up to the comma or closer at
      // its own depth, all on the colon's line.
      int depth = 0;
      std::size_t j = *chosen + 1;
      for (; j < toks.size(); ++j) {
        const TokenKind k = toks[j].kind;
        if (toks[j].line != t.line) return std::nullopt;
        if (k == TokenKind::kParenL || k == TokenKind::kBracketL || k == TokenKind::kBraceL) ++depth;
        if (k == TokenKind::kParenR || k == TokenKind::kBracketR || k == TokenKind::kBraceR) {
          if (depth == 0) break;
          --depth;
        }
        if (k == TokenKind::kComma && depth == 0) break;
      }
      if (j >= toks.size() || j == *chosen + 1) return std::nullopt;
      d.at = t.end;
      d.removed = toks[j].begin - t.end;
      break;
    }
    case Kind::kOpenString:
      d.at = t.end - 1;
      d.removed = 1;
      break;
    case Kind::kNoOperand:
      d.at = t.begin;
      d.inserted = " +";
      break;
  }
  if (text.substr(d.at, d.removed).find('\n') != std::string::npos) return std::nullopt;
  return d;
}

struct Tally {
  int files = 0, withTree = 0;
  int hovers = 0, hoversSame = 0, definitions = 0, definitionsSame = 0;
  int symbols = 0, symbolsKept = 0, folds = 0, foldsKept = 0;
  int errorNear = 0, farErrors = 0, errors = 0;
  int firstAsStrict = 0;
};

double Share(int part, int whole) { return whole == 0 ? 100.0 : 100.0 * part / whole; }

bool Details() {
  const char* v = std::getenv("QUORVEX_DAMAGE_DETAILS");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

std::string HoverText(const std::optional<protocol::Hover>& h) {
  if (!h) return "null";
  std::string out = h->contents.value;
  if (h->range) {
    out += " @" + std::to_string(h->range->start.line) + ":" + std::to_string(h->range->start.character) + "-" +
           std::to_string(h->range->end.line) + ":" + std::to_string(h->range->end.character);
  }
  return out;
}

std::string DefinitionText(const std::vector<protocol::Location>& locs) {
  std::string out;
  for (const auto& l : locs) {
    out += l.uri + "@" + std::to_string(l.range.start.line) + ":" + std::to_string(l.range.start.character) + "-" +
           std::to_string(l.range.end.line) + ":" + std::to_string(l.range.end.character) + " ";
  }
  return out;
}

// Whether 0-based line `line` lies within `margin` lines of the damage.
bool NearDamage(std::uint32_t line, const Damage& d, int margin) {
  const int l = static_cast<int>(line) + 1;
  return l >= d.line - margin && l <= d.line + margin;
}

// An identifier of a tree: where it stands, and the variable its value is
// reached from (itself, or the start of a chain `a.b.c`).
struct Identifier {
  syntax::Location at;
  const syntax::Var* root = nullptr;
};

const syntax::Var* RootVar(const syntax::Node* n) {
  while (n != nullptr) {
    if (const auto* v = n->As<syntax::Var>()) return v;
    const auto* i = n->As<syntax::Index>();
    if (i == nullptr) return nullptr;
    n = i->target;
  }
  return nullptr;
}

// The identifiers of a tree: variables, and the field names of `a.b`.
std::vector<Identifier> Identifiers(const syntax::Tree& tree, std::mt19937& rng, std::size_t most) {
  std::vector<Identifier> out;
  analysis::WalkStack(tree.Root(), [&](const syntax::Node* n, const analysis::ScopeStack&) {
    if (n == nullptr || !n->HasRange()) return true;
    if (const auto* v = n->As<syntax::Var>()) {
      const syntax::Range r = v->range();
      out.push_back({{r.begin.line, r.begin.column}, v});
    } else if (const auto* i = n->As<syntax::Index>()) {
      const auto* name = i->index != nullptr ? i->index->As<syntax::LiteralString>() : nullptr;
      if (name != nullptr && !name->HasRange() && !name->value().empty()) {
        const syntax::Range r = i->range();
        if (r.end.column > static_cast<int>(name->value().size())) {
          out.push_back({{r.end.line, r.end.column - static_cast<int>(name->value().size())}, RootVar(i->target)});
        }
      }
    }
    return true;
  });
  std::shuffle(out.begin(), out.end(), rng);
  if (out.size() > most) out.resize(most);
  return out;
}

void Check(const fs::path& file, const std::string& text, const syntax::Tree& whole, Kind kind, std::mt19937& rng,
           Tally& tally) {
  const std::vector<Tok> toks = Tokens(text);
  const std::optional<Damage> damage = MakeDamage(kind, text, toks, rng);
  if (!damage) return;
  std::string damaged = text;
  damaged.replace(damage->at, damage->removed, damage->inserted);
  // A damage the text survives (a line cut where it still parses) is none.
  if (syntax::ParseValid(file.string(), damaged)) return;
  ++tally.files;
  const syntax::Tree tree = syntax::Parse(file.string(), damaged);
  if (!tree) return;
  ++tally.withTree;
  // The first error is the one the strict parse reports.
  auto strict = syntax::ParseValid(file.string(), damaged);
  if (!strict && !tree.Errors().empty() && tree.Errors().front().Text() == strict.error().Text()) ++tally.firstAsStrict;
  const bool details = Details();
  const std::string where = file.string() + ":" + std::to_string(damage->line) + " (" + NameOf(kind) + ")";
  if (details) {
    // The damaged line as it reads now, to find the damage again.
    const std::size_t begin = damaged.rfind('\n', damage->at == 0 ? 0 : damage->at - 1);
    const std::size_t from = begin == std::string::npos || damage->at == 0 ? 0 : begin + 1;
    const std::size_t end = damaged.find('\n', damage->at);
    std::cout << "damaged " << where << ": " << damaged.substr(from, (end == std::string::npos ? damaged.size() : end) - from)
              << "\n";
  }

  // The errors: one near the damage, none far but the first.
  const auto errors = tree.Errors();
  bool near = false;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const int line = errors[i].loc.begin.line;
    const bool close = line >= damage->line - 2 && line <= damage->line + 12;
    near = near || close;
    // The place that opened a bracket left open may be anywhere before.
    const bool opener = errors[i].message.ends_with(" is not closed");
    if (i > 0 && !close && !opener) {
      ++tally.farErrors;
      if (details) std::cout << "far error " << where << ": " << errors[i].Text() << "\n";
    }
  }
  tally.errors += static_cast<int>(errors.size());
  if (near) ++tally.errorNear;
  else if (details) std::cout << "no error near " << where << (errors.empty() ? "" : ": " + errors[0].Text()) << "\n";

  testutil::TreeResolver before(whole, testutil::ReadBeside);
  testutil::TreeResolver after(tree, testutil::ReadBeside);
  for (const Identifier& id : Identifiers(whole, rng, 40)) {
    const syntax::Location at = id.at;
    if (std::abs(at.line - damage->line) < 3) continue;
    // A variable bound on the damaged line: what it is reads that line.
    if (id.root != nullptr) {
      if (const auto bound = before.Lookup(*id.root); bound && bound->Loc.IsSet() &&
                                                       bound->Loc.source == whole.File() &&
                                                       bound->Loc.begin().line <= damage->line &&
                                                       bound->Loc.end().line >= damage->line) {
        continue;
      }
    }
    // Inside the identifier, as a user hovers it.
    const syntax::Location inside{at.line, at.column + 1};
    const auto defBefore = features::Definition(before, inside);
    const auto defAfter = features::Definition(after, inside);
    const auto onDamage = [&](const std::vector<protocol::Location>& locs) {
      for (const auto& l : locs) {
        // The fixtures' paths hold "./", which a URI's path has not.
        if (fs::path(support::URIToPath(l.uri).value_or("")).lexically_normal() == file.lexically_normal() &&
            (NearDamage(l.range.start.line, *damage, 0) || NearDamage(l.range.end.line, *damage, 0) ||
             (static_cast<int>(l.range.start.line) + 1 < damage->line && static_cast<int>(l.range.end.line) + 1 > damage->line))) {
          return true;
        }
      }
      return false;
    };
    // An answer written on the damaged lines reads them.
    if (onDamage(defBefore) || onDamage(defAfter)) continue;
    ++tally.definitions;
    if (DefinitionText(defBefore) == DefinitionText(defAfter)) {
      ++tally.definitionsSame;
    } else if (details) {
      std::cout << "definition " << where << " at " << at.line << ":" << at.column << "\n  whole:   "
                << DefinitionText(defBefore) << "\n  damaged: " << DefinitionText(defAfter) << "\n";
    }
    ++tally.hovers;
    const std::string hoverBefore = HoverText(features::Hover(before, inside));
    const std::string hoverAfter = HoverText(features::Hover(after, inside));
    if (hoverBefore == hoverAfter) {
      ++tally.hoversSame;
    } else if (details) {
      std::cout << "hover " << where << " at " << at.line << ":" << at.column << "\n  whole:   " << hoverBefore
                << "\n  damaged: " << hoverAfter << "\n";
    }
  }

  // Symbols and folds that do not span the damaged line stay.
  const auto spans = [&](std::uint32_t start, std::uint32_t end) {
    const int s = static_cast<int>(start) + 1, e = static_cast<int>(end) + 1;
    return s <= damage->line && e >= damage->line;
  };
  const auto symbolsAfter = features::DocumentSymbol(tree.Root());
  for (const auto& s : features::DocumentSymbol(whole.Root())) {
    if (spans(s.range.start.line, s.range.end.line)) continue;
    ++tally.symbols;
    const bool kept = std::any_of(symbolsAfter.begin(), symbolsAfter.end(), [&](const protocol::DocumentSymbol& t) {
      return t.name == s.name && t.selectionRange == s.selectionRange;
    });
    if (kept) ++tally.symbolsKept;
    else if (details) std::cout << "symbol lost " << where << ": " << s.name << "\n";
  }
  const support::TextLines linesBefore(text), linesAfter(damaged);
  const auto foldsAfter = features::FoldingRanges(tree, linesAfter);
  for (const auto& f : features::FoldingRanges(whole, linesBefore)) {
    if (spans(f.startLine, f.endLine + 1)) continue;
    ++tally.folds;
    const bool kept = std::any_of(foldsAfter.begin(), foldsAfter.end(), [&](const protocol::FoldingRange& g) {
      return g.startLine == f.startLine && g.endLine == f.endLine;
    });
    if (kept) ++tally.foldsKept;
    else if (details) std::cout << "fold lost " << where << ": " << f.startLine << "-" << f.endLine << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: damaged_files SOURCE_DIR [FIXTURES_DIR]\n";
    return 2;
  }
  analysis::InitTables();
  support::SetLogLines(false);  // the analysis notes what it cannot infer
  std::vector<fs::path> files = testutil::JsonnetFiles(argv[1], {"test_suite", "examples", "stdlib"});
  if (argc > 2 && fs::is_directory(argv[2])) {
    // The fixture projects' own files and one copy of what they vendor.
    for (const char* project : {"grafonnet-dashboard", "node-mixin"}) {
      for (const fs::path& f : testutil::JsonnetFiles(fs::path(argv[2]) / project, {"."})) {
        const std::string s = f.string();
        if (std::string(project) == "node-mixin" && s.find("/vendor/") != std::string::npos) continue;
        if (s.find("/vendor/grafonnet-latest/") != std::string::npos || s.find("/vendor/doc-util/") != std::string::npos ||
            s.find("/vendor/xtd/") != std::string::npos) {
          continue;  // the links jb makes, to the same files
        }
        files.push_back(f);
      }
    }
  } else {
    std::cout << "(no fixtures directory: the reference package's files alone)\n";
  }
  std::map<Kind, Tally> tallies;
  std::mt19937 rng(20270105);
  for (const fs::path& file : files) {
    const std::string text = testutil::ReadFile(file);
    auto whole = syntax::ParseValid(file.string(), text);
    if (!whole) continue;  // files meant to fail
    for (Kind kind : kKinds) Check(file, text, *whole, kind, rng, tallies[kind]);
  }
  Tally all;
  std::printf("%-22s %6s %8s %8s %8s %8s %8s %8s\n", "damage", "files", "hover%", "defin%", "symbol%", "fold%",
              "errnear%", "far");
  for (Kind kind : kKinds) {
    const Tally& t = tallies[kind];
    std::printf("%-22s %6d %8.2f %8.2f %8.2f %8.2f %8.2f %8d\n", NameOf(kind), t.files, Share(t.hoversSame, t.hovers),
                Share(t.definitionsSame, t.definitions), Share(t.symbolsKept, t.symbols), Share(t.foldsKept, t.folds),
                Share(t.errorNear, t.files), t.farErrors);
    all.files += t.files;
    all.withTree += t.withTree;
    all.hovers += t.hovers;
    all.hoversSame += t.hoversSame;
    all.definitions += t.definitions;
    all.definitionsSame += t.definitionsSame;
    all.symbols += t.symbols;
    all.symbolsKept += t.symbolsKept;
    all.folds += t.folds;
    all.foldsKept += t.foldsKept;
    all.errorNear += t.errorNear;
    all.farErrors += t.farErrors;
    all.errors += t.errors;
    all.firstAsStrict += t.firstAsStrict;
  }
  std::printf("%-22s %6d %8.2f %8.2f %8.2f %8.2f %8.2f %8d\n", "all", all.files, Share(all.hoversSame, all.hovers),
              Share(all.definitionsSame, all.definitions), Share(all.symbolsKept, all.symbols),
              Share(all.foldsKept, all.folds), Share(all.errorNear, all.files), all.farErrors);
  std::printf("hovers %d, definitions %d, symbols %d, folds %d, errors %d\n", all.hovers, all.definitions, all.symbols,
              all.folds, all.errors);
  // Floors the front end reaches (a few points below what it measured on
  // the reference files alone and with the fixtures), so that a change that
  // answers worse away from the damage shows.
  bool ok = true;
  const auto floor = [&ok](const char* what, double share, double least) {
    if (share >= least) return;
    std::cout << "FAILED: " << what << " " << share << "% below " << least << "%\n";
    ok = false;
  };
  if (all.withTree != all.files) {
    std::cout << "FAILED: " << all.files - all.withTree << " damaged files without a tree\n";
    ok = false;
  }
  floor("first errors as the strict parse's", Share(all.firstAsStrict, all.withTree), 100.0);
  floor("hovers as the whole file's", Share(all.hoversSame, all.hovers), 99.3);
  floor("definitions as the whole file's", Share(all.definitionsSame, all.definitions), 99.0);
  floor("top-level symbols kept", Share(all.symbolsKept, all.symbols), 99.0);
  floor("folding ranges kept", Share(all.foldsKept, all.folds), 99.0);
  floor("damages with an error near", Share(all.errorNear, all.files), 99.5);
  floor("errors near the damage (the first and the openers aside)", 100.0 - Share(all.farErrors, all.errors), 90.0);
  return ok ? 0 : 1;
}
