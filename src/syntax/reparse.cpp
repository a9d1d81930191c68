#include "syntax/reparse.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "syntax/checker.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parser.hpp"

namespace quorvex::syntax {

namespace {

// Where the texts differ: [begin, oldEnd) of the old text became
// [begin, newEnd) of the new one; the old text's line holding `oldEnd` ends
// (before its line break) at byte `lineEnd`.
struct Change {
  std::size_t begin = 0;
  std::size_t oldEnd = 0;
  std::size_t newEnd = 0;
  std::size_t lineEnd = 0;
  long delta = 0;  // bytes that text after the change moved by
};

Change Difference(std::string_view older, std::string_view newer) {
  const std::size_t shorter = std::min(older.size(), newer.size());
  // Whole blocks first (memcmp is much faster than a byte loop on megabytes).
  constexpr std::size_t kBlock = 4096;
  std::size_t prefix = 0;
  while (prefix + kBlock <= shorter && std::memcmp(older.data() + prefix, newer.data() + prefix, kBlock) == 0) {
    prefix += kBlock;
  }
  while (prefix < shorter && older[prefix] == newer[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix + kBlock <= shorter - prefix &&
         std::memcmp(older.data() + older.size() - suffix - kBlock, newer.data() + newer.size() - suffix - kBlock,
                     kBlock) == 0) {
    suffix += kBlock;
  }
  while (suffix < shorter - prefix && older[older.size() - 1 - suffix] == newer[newer.size() - 1 - suffix]) ++suffix;
  Change c;
  c.begin = prefix;
  c.oldEnd = older.size() - suffix;
  c.newEnd = newer.size() - suffix;
  const std::size_t lineBreak = older.find('\n', c.oldEnd);
  c.lineEnd = lineBreak == std::string_view::npos ? older.size() : lineBreak;
  c.delta = static_cast<long>(c.newEnd) - static_cast<long>(c.oldEnd);
  return c;
}

// The change lies inside `e` (of the old text) and after its first byte.
bool Inside(Extent e, const Change& c) { return e.IsSet() && e.begin < c.begin && c.oldEnd <= e.end; }

// An offset of the old text, as it stands in the new one.
std::uint32_t Moved(std::uint32_t offset, const Change& c) {
  return offset >= c.oldEnd ? static_cast<std::uint32_t>(static_cast<long>(offset) + c.delta) : offset;
}
Extent Moved(Extent e, const Change& c) {
  if (!e.IsSet()) return e;
  return {Moved(e.begin, c), Moved(e.end, c)};
}

// One node on the way down from the root to the changed field.
struct Step {
  const Node* node = nullptr;  // a Local or an Object
  // An Object's field holding the change, or a Local's bind; kBody for a
  // Local whose body holds it.
  std::size_t field = 0;
};
constexpr std::size_t kBody = static_cast<std::size_t>(-1);

// A field's or a bind's value the way down may go on through.
bool Descends(const Node* value, const Change& c) {
  return value != nullptr && Inside(value->extent(), c) &&
         (value->kind == NodeKind::kLocal || value->kind == NodeKind::kObject);
}

// How many `(` the text between two offsets holds (comments included, so
// never fewer than the parentheses there): the parse frames they open.
int OpenParens(std::string_view text, std::size_t from, std::size_t to) {
  if (to <= from) return 0;
  return static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from),
                                     text.begin() + static_cast<std::ptrdiff_t>(to), '('));
}

// One step down a local holding the change: into its body, or into a
// bind's value that is again a local or an object holding it. The node
// stepped into, or null when the change lies elsewhere in the local.
const Node* DownALocal(const Local& l, const Change& c, std::vector<Step>& path) {
  if (l.body != nullptr && Inside(l.body->extent(), c)) {
    path.push_back({&l, kBody});
    return l.body;
  }
  const auto bind = std::find_if(l.binds.begin(), l.binds.end(), [&c](const Bind& b) {
    return !b.functionForm && Inside(b.extent, c) && Descends(b.body, c);
  });
  if (bind == l.binds.end()) return nullptr;
  path.push_back({&l, static_cast<std::size_t>(bind - l.binds.begin())});
  return bind->body;
}

// The way down and what it ends at: a field of an object holding the
// change, or, when the change lies in no field of the first object reached,
// the place between two of its fields (`gap`), before the second.
struct Way {
  std::vector<Step> path;
  bool gap = false;
};

// The way down: Locals (the change in their body, or in a bind whose value
// is again a local or an object), then objects whose one field holds the
// change, through fields whose value is again a local or an object holding
// it; or, at the first object, the change between two of its fields (or
// before its first), in the fodder before the second and what was typed
// there. Empty when the change is anywhere else.
Way PathTo(const Node* root, const Change& c) {
  Way way;
  std::vector<Step>& path = way.path;
  const Node* n = root;
  for (;;) {
    if (const auto* l = n->As<Local>()) {
      n = DownALocal(*l, c, path);
      if (n == nullptr) break;
      continue;
    }
    const auto* o = n->As<Object>();
    if (o == nullptr || !o->HasRange()) break;
    // Fields are in text order; the first one starting at or after the change.
    const auto next = std::upper_bound(o->fields.begin(), o->fields.end(), c.begin,
                                       [](std::size_t at, const Field& f) { return at <= f.extent.begin; });
    if (next != o->fields.begin() && Inside(std::prev(next)->extent, c)) {
      const Field& f = *std::prev(next);
      path.push_back({n, static_cast<std::size_t>(std::prev(next) - o->fields.begin())});
      if (f.method || !Descends(f.body, c)) return way;
      n = f.body;
      continue;
    }
    // Between two fields of the first object reached (deeper, its field
    // holding the object is parsed again instead).
    const bool firstObject =
        std::none_of(path.begin(), path.end(), [](const Step& s) { return s.node->kind == NodeKind::kObject; });
    const bool afterThePrevious = next == o->fields.begin() || std::prev(next)->extent.end <= c.begin;
    if (firstObject && afterThePrevious && next != o->fields.end() && c.oldEnd <= next->extent.begin &&
        Inside(o->extent(), c)) {
      path.push_back({n, static_cast<std::size_t>(next - o->fields.begin())});
      way.gap = true;
      return way;
    }
    break;
  }
  // Only a field of an object is parsed again: the last object reached, whose
  // field holds the change in something that is no local or object holding it.
  while (!path.empty() && path.back().node->kind != NodeKind::kObject) path.pop_back();
  return way;
}

// The names a field at the end of `path` sees: every local above it and
// its object's own.
std::vector<std::string_view> NamesSeen(const std::vector<Step>& path) {
  std::vector<std::string_view> names;
  for (const Step& s : path) {
    if (const auto* l = s.node->As<Local>()) {
      for (const Bind& b : l->binds) names.push_back(b.name);
    } else {
      for (const Bind& b : static_cast<const Object*>(s.node)->locals) names.push_back(b.name);
    }
  }
  return names;
}

// Members that follow the change on its line would move; they are shared
// as they are, so there must be none (a one-line object is parsed whole).
bool NothingAfterOnItsLine(const std::vector<Step>& path, const Change& c) {
  const auto moves = [&c](Extent e) { return e.IsSet() && c.oldEnd <= e.begin && e.begin <= c.lineEnd; };
  for (const Step& s : path) {
    if (const auto* l = s.node->As<Local>()) {
      if (s.field == kBody) continue;  // its binds all come before its body
      if (s.field + 1 < l->binds.size() && moves(l->binds[s.field + 1].extent)) return false;
      if (l->body != nullptr && moves(l->body->extent())) return false;
      continue;
    }
    const auto* o = static_cast<const Object*>(s.node);
    if (s.field + 1 < o->fields.size() && moves(o->fields[s.field + 1].extent)) return false;
    for (const Bind& b : o->locals) {
      if (moves(b.extent)) return false;
    }
    for (const Node* a : o->asserts) {
      if (moves(a->extent())) return false;
    }
  }
  return true;
}

// The binds or fields of a node copied into the new tree: their extents are
// read through the copy, so those after the change move with the text.
void MoveAll(std::vector<Bind>& binds, const Change& c) {
  for (Bind& b : binds) {
    b.extent = Moved(b.extent, c);
    b.nameExtent = Moved(b.nameExtent, c);
  }
}
void MoveAll(std::vector<Field>& fields, const Change& c) {
  for (Field& f : fields) f.extent = Moved(f.extent, c);
}

// Copies in `arena` of a local or an object above the change, their binds
// and fields moved with the text and then changed by `edit`; their opening
// fodder is the caller's to set.
template <typename Edit>
Local* CopyMoved(Arena& arena, const Local& l, const Change& c, Edit edit) {
  std::vector<Bind> binds(l.binds.begin(), l.binds.end());
  MoveAll(binds, c);
  edit(binds);
  auto* copy = arena.New<Local>(l);
  copy->binds = arena.Copy(binds);
  copy->SetExtent(Moved(l.extent(), c));
  return copy;
}
template <typename Edit>
Object* CopyMoved(Arena& arena, const Object& o, const Change& c, Edit edit) {
  std::vector<Field> fields(o.fields.begin(), o.fields.end());
  MoveAll(fields, c);
  edit(fields);
  std::vector<Bind> locals(o.locals.begin(), o.locals.end());
  MoveAll(locals, c);
  auto* copy = arena.New<Object>(o);
  copy->fields = arena.Copy(fields);
  copy->locals = arena.CopyCounted<Bind>(locals);
  copy->SetExtent(Moved(o.extent(), c));
  return copy;
}
constexpr auto kUnedited = [](auto&) {};

const LiteralString* LiteralName(const Field& f) {
  return f.name != nullptr ? f.name->As<LiteralString>() : nullptr;
}


StaticError ErrorOfFailure(const std::string& file, const SyntaxFailure& f) {
  StaticError e;
  e.loc.file = file;
  e.loc.begin = f.begin;
  e.loc.end = f.end;
  e.message = f.message;
  return e;
}

// Where the member after `field` in its object begins (locals, fields and
// asserts in the order of the text), or the object's end.
std::uint32_t NextMemberBegin(const Object& o, const Field& field) {
  std::uint32_t next = o.extent().end;
  const auto consider = [&](Extent e) {
    if (e.IsSet() && e.begin >= field.extent.end && e.begin < next) next = e.begin;
  };
  for (const Bind& b : o.locals) consider(b.extent);
  for (const Field& f : o.fields) consider(f.extent);
  for (const Node* a : o.asserts) consider(a->extent());
  return next;
}

// Whether the member of `o` at `at` begins with what the object's loop
// takes for a member where its comma is missing: a name (a field's, not a
// computed one), `local` or `assert`.
bool MemberBeginsThere(const Object& o, std::uint32_t at) {
  for (const Field& f : o.fields) {
    if (f.extent.begin == at) return f.name != nullptr && f.name->As<LiteralString>() != nullptr;
  }
  return true;  // an object local or an assert
}

// The column where the line holding `offset` begins its text.
int IndentAt(std::string_view text, const LineTable& lines, std::uint32_t offset) {
  const Location at = lines.At(offset);
  std::size_t i = lines.Offset(Location{at.line, 1});
  int column = 1;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i, ++column;
  return column;
}
bool BeginsItsLine(std::string_view text, const LineTable& lines, std::uint32_t offset) {
  const Location at = lines.At(offset);
  for (std::size_t i = lines.Offset(Location{at.line, 1}); i < offset; ++i) {
    if (text[i] != ' ' && text[i] != '\t') return false;
  }
  return true;
}

// The first member of `o` in the order of the text that begins before
// `limit` (or at it, with `atLimit`); unset for none.
Extent FirstMember(const Object& o, std::uint32_t limit, bool atLimit) {
  Extent first;
  const auto consider = [&](Extent e) {
    if (!e.IsSet() || e.begin > limit || (e.begin == limit && !atLimit)) return;
    if (!first.IsSet() || e.begin < first.begin) first = e;
  };
  for (const Bind& b : o.locals) consider(b.extent);
  for (const Field& f : o.fields) consider(f.extent);
  for (const Node* a : o.asserts) consider(a->extent());
  return first;
}

// The brackets the whole parse has open at the changed field (or, `gapAt`,
// where the fields between two parsed again begin): the objects on the way
// down and the binds of locals there, outermost first (offsets before the
// change, the same in both texts). Every one holds the change.
std::vector<OpenAround> OpensAround(const std::vector<Step>& path, std::string_view text, const LineTable& lines,
                                    std::optional<std::uint32_t> gapAt = std::nullopt) {
  std::vector<OpenAround> out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const Step& s = path[i];
    if (const auto* l = s.node->As<Local>()) {
      if (s.field == kBody) continue;
      // Its bind is open twice: as one of the local's binds and as a bind.
      const Bind& b = l->binds[s.field];
      OpenAround o;
      o.closer = TokenKind::kSemicolon;
      o.openerKind = TokenKind::kIdentifier;
      o.opener = lines.At(b.nameExtent.begin);
      o.indent = IndentAt(text, lines, b.nameExtent.begin);
      out.push_back(o);
      out.push_back(o);
      continue;
    }
    const auto* obj = static_cast<const Object*>(s.node);
    const Field& f = obj->fields[s.field];
    OpenAround o;
    o.closer = TokenKind::kBraceR;
    o.openerKind = TokenKind::kBraceL;
    o.object = true;
    o.opener = lines.At(obj->extent().begin);
    o.indent = IndentAt(text, lines, obj->extent().begin);
    // The loop has taken the members before, and reads its first one's
    // column as it begins it: at the field, or in the gap.
    const bool last = i + 1 == path.size();
    const std::uint32_t limit = last && gapAt ? *gapAt : f.extent.begin;
    const Extent first = FirstMember(*obj, limit, !(last && gapAt));
    if (first.IsSet() && BeginsItsLine(text, lines, first.begin)) o.firstColumn = lines.At(first.begin).column;
    o.started = first.IsSet() && first.begin < limit;
    out.push_back(o);
  }
  return out;
}

}  // namespace

std::optional<Tree> Reparse(const Tree& earlier, std::shared_ptr<const std::string> text) {
  if (!earlier.data_ || !earlier.data_->root || !text) return std::nullopt;
  const std::shared_ptr<const Tree::Data> whole = earlier.data_->base ? earlier.data_->base : earlier.data_;
  const std::string& older = *whole->source.text;
  const std::string& newer = *text;
  if (newer.size() >= Extent::kUnset) return std::nullopt;
  const Change c = Difference(older, newer);
  if (c.begin == c.oldEnd && c.begin == c.newEnd) return Tree(whole);  // the same text

  // The new tree's data: its text and lines, its nodes read through the
  // whole parse's where they are shared, moved with the text.
  const auto newData = [&] {
    auto data = std::make_shared<Tree::Data>();
    data->source.file = whole->source.file;
    data->source.text = std::move(text);
    data->source.lines = whole->source.lines.Spliced(newer, static_cast<std::uint32_t>(c.begin),
                                                     static_cast<std::uint32_t>(c.oldEnd),
                                                     static_cast<std::uint32_t>(c.newEnd));
    data->source.base = &whole->source;
    data->source.baseMovedFrom = static_cast<std::uint32_t>(c.oldEnd);
    data->source.baseDelta = c.delta;
    data->base = whole;
    data->arena.SetOwner(&data->source);
    return data;
  };

  // Before the first token: blanks, line breaks or comments typed above a
  // document that opens with its `local` or `{`, whose fodder its root
  // keeps. The root is copied, its opening fodder lexed again; nothing else
  // is parsed.
  const Node* root = whole->root;
  const bool valid = whole->errors.empty();
  if (valid && root->HasRange() && c.oldEnd <= root->extent().begin &&
      (root->kind == NodeKind::kLocal || root->kind == NodeKind::kObject)) {
    auto data = newData();
    Arena& arena = data->arena;
    std::vector<int> comments;
    Token first;
    try {
      Lexer lexer(newer, arena);
      lexer.RecordOwnLineComments(&comments);
      first = lexer.Next();
    } catch (SyntaxFailure&) {
      return std::nullopt;  // an open comment or string: the whole parse tells
    } catch (const std::exception&) {
      return std::nullopt;
    }
    // What was typed is fodder only: the first token is the root's, moved.
    if (first.text.data() != newer.data() + Moved(root->extent().begin, c)) return std::nullopt;
    Node* copy = nullptr;
    if (const auto* l = root->As<Local>()) {
      copy = CopyMoved(arena, *l, c, kUnedited);
    } else {
      copy = CopyMoved(arena, *static_cast<const Object*>(root), c, kUnedited);
    }
    copy->hasOpeningFodder = !first.fodder.empty();
    data->source.fodders.Set(copy, first.fodder);
    data->source.fodders.Seal();
    data->root = copy;
    data->onlyLeadingFodder = true;
    // The own-line comments before the first token are those lexed now;
    // those after it move with the line breaks typed or deleted.
    const int firstLine = static_cast<int>(whole->source.lines.At(root->extent().begin).line);
    const long lineDelta =
        static_cast<long>(data->source.lines.Lines()) - static_cast<long>(whole->source.lines.Lines());
    data->ownLineComments = std::move(comments);
    for (int line : whole->ownLineComments) {
      if (line > firstLine) data->ownLineComments.push_back(line + static_cast<int>(lineDelta));
    }
    return std::optional<Tree>(Tree(std::shared_ptr<const Tree::Data>(std::move(data))));
  }

  const auto [path, gap] = PathTo(whole->root, c);
  if (path.empty() || (!gap && !NothingAfterOnItsLine(path, c))) return std::nullopt;
  const auto* target = static_cast<const Object*>(path.back().node);
  const Field& old = target->fields[path.back().field];
  const LiteralString* oldName = LiteralName(old);
  if (oldName == nullptr) return std::nullopt;

  // Upper bounds of the parse frames open at the field (for the nesting
  // limit) and of the height the path adds (for the height limit). Every
  // offset read here lies before the change, the same in both texts.
  int parens = OpenParens(newer, 0, whole->root->extent().begin);
  int depth = 1 + parens;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const Node* child = nullptr;
    std::size_t from = 0;
    if (const auto* l = path[i].node->As<Local>(); l != nullptr && path[i].field == kBody) {
      child = l->body;
      from = l->binds.empty() ? l->extent().begin : l->binds.back().extent.end;
    } else if (l != nullptr) {
      const Bind& b = l->binds[path[i].field];
      child = b.body;
      from = b.extent.begin;
    } else {
      const Field& f = static_cast<const Object*>(path[i].node)->fields[path[i].field];
      child = f.body;
      from = f.extent.begin;
    }
    const int opened = OpenParens(newer, from, child->extent().begin);
    parens += opened;
    depth += 1 + opened;
  }
  if (depth >= kMaxNestingDepth) return std::nullopt;
  // Parentheses around the way down are brackets the recovering parse has
  // open there too, which the field alone does not know of.
  const bool aroundKnown = parens == 0;

  auto data = newData();
  // Line breaks typed or deleted: every line after the change moved by this.
  const long lineDelta =
      static_cast<long>(data->source.lines.Lines()) - static_cast<long>(whole->source.lines.Lines());
  Arena& arena = data->arena;

  // The tree: `replaced` in `old`'s place, copies of the path above it,
  // everything else shared; `comments` are the lines of the own-line
  // comments read again, which replace those of old lines `first` to `last`.
  const auto finish = [&](Field replaced, std::span<const Field> inserted, int first, int last,
                          const std::vector<int>& comments) {
    // Copies of the path, bottom up, in the new arena; everything else shared.
    // A copy reads its binds and fields through the new text, so they are
    // copied too, moved with it.
    const Node* child = nullptr;
    for (std::size_t i = path.size(); i-- > 0;) {
      const Node* n = path[i].node;
      const std::size_t at = path[i].field;
      if (const auto* l = n->As<Local>()) {
        Local* copy = CopyMoved(arena, *l, c, [&](std::vector<Bind>& binds) {
          if (at != kBody) binds[at].body = child;
        });
        if (at == kBody) copy->body = child;
        data->source.fodders.Set(copy, l->OpeningFodder());
        child = copy;
        continue;
      }
      const auto* o = static_cast<const Object*>(n);
      if (i + 1 < path.size()) {
        replaced = o->fields[at];
        replaced.body = child;
        replaced.extent = Moved(replaced.extent, c);
      }
      const bool bottom = i + 1 == path.size();
      Object* copy = CopyMoved(arena, *o, c, [&](std::vector<Field>& fields) {
        fields[at] = replaced;
        if (bottom) fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
      });
      data->source.fodders.Set(copy, o->OpeningFodder());
      if (bottom) {
        data->replaced = {&old, &copy->fields[at + inserted.size()],
                          std::span<const Field>(copy->fields.data() + at, inserted.size())};
      }
      child = copy;
    }
    data->root = child;
    data->source.fodders.Seal();

    // The comment lines of `first` to `last` come from the new parse (the
    // lexer may have read on past it); those before stay, those after move
    // with the line breaks typed or deleted.
    const int lastNow = last + static_cast<int>(lineDelta);
    for (int line : whole->ownLineComments) {
      if (line < first) data->ownLineComments.push_back(line);
      if (line > last) data->ownLineComments.push_back(line + static_cast<int>(lineDelta));
    }
    for (int line : comments) {
      if (line >= first && line <= lastNow) data->ownLineComments.push_back(line);
    }
    std::sort(data->ownLineComments.begin(), data->ownLineComments.end());
    return std::optional<Tree>(Tree(std::shared_ptr<const Tree::Data>(std::move(data))));
  };

  std::vector<std::string_view> earlierNames;
  for (std::size_t i = 0; i < path.back().field; ++i) {
    const Field& f = target->fields[i];
    // Literal names only: `[e]` names are not checked for repeats.
    const LiteralString* name = LiteralName(f);
    if (name != nullptr && (!name->HasRange() || name->extent().begin == f.extent.begin)) {
      earlierNames.push_back(name->value());
    }
  }
  if (gap) {
    // Only in a text that is valid otherwise: the fields typed there, and
    // what breaks among them, are all its errors.
    if (!valid) return std::nullopt;
    // Between two fields: what lies there, from the `,` (or the `{`) before
    // the second field to its name, is parsed again as the object's loop
    // parses it: fields typed there join the object, and the second field
    // takes its fodder anew. Its name must stand where it stood, moved. A
    // quoted or computed name keeps the fodder in a node of its own: left
    // to the whole parse.
    if (old.name->HasRange()) return std::nullopt;
    const std::size_t index = path.back().field;
    const std::size_t from = index == 0 ? target->extent().begin : target->fields[index - 1].extent.end;
    const Location at = whole->source.lines.At(static_cast<std::uint32_t>(from));
    const TokenKind opener = index == 0 ? TokenKind::kBraceL : TokenKind::kComma;
    const std::size_t stop = Moved(old.extent.begin, c);
    std::vector<int> comments;
    GapParse members;
    std::optional<SyntaxFailure> strictFailure;
    try {
      members = ParseGapAt(data->source, arena, from, at, opener, stop, earlierNames, depth, &comments);
    } catch (SyntaxFailure& f) {
      strictFailure = std::move(f);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    std::vector<SyntaxFailure> found;
    if (strictFailure) {
      // It fails where the whole parse does (the text before is the
      // earlier one, valid), which then recovers as this does.
      if (!aroundKnown || strictFailure->message == kNestedTooDeeply) return std::nullopt;
      const std::vector<OpenAround> around =
          OpensAround(path, newer, whole->source.lines, static_cast<std::uint32_t>(from));
      std::vector<std::uint32_t> guesses;
      comments.clear();
      try {
        members = ParseGapRecovering(data->source, arena, from, at, opener, stop, earlierNames, depth, &comments,
                                     around, *strictFailure, found, guesses);
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
    if (!members.reached || members.computed || members.next.kind != TokenKind::kIdentifier ||
        members.next.value != oldName->value()) {
      return std::nullopt;
    }
    // A new name again later: the whole parse fails there.
    for (const Field& f : members.fields) {
      const std::string_view name = LiteralName(f)->value();
      for (std::size_t i = index; i < target->fields.size(); ++i) {
        const LiteralString* later = LiteralName(target->fields[i]);
        if (later == nullptr || later->value() == name) return std::nullopt;
      }
    }
    if (members.height + 3 * static_cast<int>(path.size()) + 3 > kMaxTreeHeight) return std::nullopt;
    // The rest parses as before, so the whole parse's checks would find
    // nothing but in the new fields.
    try {
      const std::vector<std::string_view> names = NamesSeen(path);
      for (const Field& f : members.fields) CheckInScope(f.body, true, names, found, kMaxSyntaxErrors);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if (strictFailure) {
      data->errors = ErrorList(data->source.file, ErrorOfFailure(data->source.file, *strictFailure), std::move(found));
      data->recovered = true;
    } else if (!found.empty()) {
      StaticError first = ErrorOfFailure(data->source.file, found.front());
      found.erase(found.begin());
      data->errors = ErrorList(data->source.file, std::move(first), std::move(found));
    }
    Field replaced = old;
    replaced.nameFodder = members.next.fodder;
    replaced.extent = Moved(old.extent, c);
    return finish(replaced, members.fields, at.line, whole->source.lines.At(old.extent.begin).line, comments);
  }

  // The earlier errors against the field: those outside it stand in the new
  // text moved; those within it go with it. None may lie where the field's
  // change may be seen: from its start to the next member's first token.
  const std::uint32_t nextMember = NextMemberBegin(*target, old);
  bool firstWithin = false;
  std::vector<StaticError> kept;
  for (std::size_t i = 0; i < whole->errors.size(); ++i) {
    const StaticError& e = whole->errors[i];
    if (!e.loc.begin.IsSet() || !e.loc.end.IsSet()) return std::nullopt;
    const std::uint32_t b = whole->source.lines.Offset(e.loc.begin);
    const std::uint32_t en = whole->source.lines.Offset(e.loc.end);
    if (b >= old.extent.begin && b <= old.extent.end) {
      if (i == 0) firstWithin = true;
      continue;
    }
    if (b >= old.extent.begin && b <= nextMember) return std::nullopt;
    if ((b > c.begin && b < c.oldEnd) || (en > c.begin && en < c.oldEnd)) return std::nullopt;
    StaticError m = e;
    m.loc.begin = data->source.lines.At(Moved(b, c));
    m.loc.end = data->source.lines.At(Moved(en, c));
    kept.push_back(std::move(m));
  }
  // Where the recovering parse read by indentation alone, the field may
  // change how: only inside the field.
  for (std::uint32_t at : whole->guesses) {
    if (at < old.extent.begin || at > old.extent.end) {
      if (!kept.empty()) return std::nullopt;
    }
  }
  const bool elsewhere = !kept.empty();  // errors stand outside the field
  if (elsewhere && firstWithin) return std::nullopt;  // where the strict parse now fails is not known

  FieldParse parsed;
  std::vector<int> comments;
  const Range oldRange = whole->source.RangeOf(old.extent);
  std::optional<SyntaxFailure> strictFailure;
  try {
    parsed = ParseFieldAt(data->source, arena, old.extent.begin, oldRange.begin, old.nameFodder, earlierNames, depth,
                          &comments);
  } catch (SyntaxFailure& f) {
    strictFailure = std::move(f);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::vector<SyntaxFailure> found;
  std::vector<std::uint32_t> guesses;
  if (strictFailure) {
    // The field fails where the whole parse does, the text before it being
    // the earlier one, valid (nothing else holds an error). The nesting and
    // height limits are only bounds here: the whole parse tells.
    if (elsewhere || !aroundKnown || strictFailure->message == kNestedTooDeeply) return std::nullopt;
    const std::vector<OpenAround> around = OpensAround(path, newer, whole->source.lines);
    comments.clear();
    try {
      parsed = ParseFieldRecovering(data->source, arena, old.extent.begin, oldRange.begin, old.nameFodder,
                                    earlierNames, depth, &comments, around, *strictFailure, found, guesses);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  } else if (elsewhere) {
    if (!aroundKnown) return std::nullopt;
    // A valid field in a text with errors elsewhere: the whole parse
    // recovers, and reads this field as strictly only if it reads nothing
    // in it otherwise; so it is read recovering too, which must find
    // nothing to recover from.
    const std::vector<OpenAround> around = OpensAround(path, newer, whole->source.lines);
    SyntaxFailure at;
    at.begin = kept.front().loc.begin;
    at.end = kept.front().loc.end;
    std::vector<int> again;
    FieldParse recovering;
    try {
      recovering = ParseFieldRecovering(data->source, arena, old.extent.begin, oldRange.begin, old.nameFodder,
                                        earlierNames, depth, &again, around, at, found, guesses);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if (!found.empty() || !guesses.empty() || parsed.multiLineStrings) return std::nullopt;
  }
  const Field& now = parsed.field;
  const LiteralString* newName = LiteralName(now);
  // Blanks or line breaks typed right after the value, straight before its
  // `,` or `}`: the field ends where it ended, and no fodder the tree keeps
  // changes (that of a `,` is not kept; a `}` keeps its line breaks).
  const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; };
  const std::string_view typed(newer.data() + c.begin, c.newEnd - c.begin);
  const bool blanksAfter = c.begin == c.oldEnd && c.begin == old.extent.end && c.newEnd < newer.size() &&
                           (newer[c.newEnd] == ',' ||
                            (newer[c.newEnd] == '}' && typed.find('\n') == std::string_view::npos)) &&
                           std::all_of(newer.begin() + static_cast<std::ptrdiff_t>(c.begin),
                                       newer.begin() + static_cast<std::ptrdiff_t>(c.newEnd), blank);
  const std::uint32_t end = blanksAfter ? old.extent.end : Moved(old.extent.end, c);
  // The same name (so no new duplicate), followed by what followed it:
  // ending where the old one ends in the new text, before its `,` or `}`;
  // or, a field that broke, before the next member, its comma taken in.
  if (parsed.computed || newName == nullptr || newName->value() != oldName->value() ||
      newName->style() != oldName->style()) {
    return std::nullopt;
  }
  const bool ends = now.extent.end == end && (parsed.next == TokenKind::kComma || parsed.next == TokenKind::kBraceR);
  bool meets = false;
  if (!ends) {
    if (!strictFailure || nextMember >= target->extent().end) return std::nullopt;
    // The object's loop, meeting the next member where the comma should
    // stand, goes on with it as before unless it is less indented than the
    // object's members (which would tell that the object was left open).
    const std::vector<OpenAround> around = OpensAround(path, newer, whole->source.lines);
    const OpenAround& object = around.back();
    const int column = whole->source.lines.At(nextMember).column;
    const bool outdented = BeginsItsLine(older, whole->source.lines, nextMember) &&
                           (object.firstColumn > 0 ? column < object.firstColumn : column <= object.indent);
    meets = data->source.lines.Offset(parsed.nextBegin) == Moved(nextMember, c) && !outdented &&
            MemberBeginsThere(*target, nextMember);
    if (!meets) return std::nullopt;
  }
  if (parsed.height + 3 * static_cast<int>(path.size()) + 3 > kMaxTreeHeight) return std::nullopt;
  // The rest of the text parses as before, so the whole parse's checks
  // would find nothing new but in this field.
  try {
    CheckInScope(now.body, true, NamesSeen(path), found, kMaxSyntaxErrors);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (meets && parsed.lastErrorAt != data->source.lines.Offset(parsed.nextBegin)) {
    // The object's own loop finds no comma before the next member.
    found.push_back(SyntaxFailure{parsed.nextBegin, parsed.nextEnd,
                                  "expected \",\" before the next object member but got " + parsed.nextDescription, {}});
  }
  if (strictFailure) {
    data->errors = ErrorList(data->source.file, ErrorOfFailure(data->source.file, *strictFailure), std::move(found));
    data->recovered = true;
  } else if (elsewhere) {
    StaticError first = std::move(kept.front());
    for (std::size_t i = 1; i < kept.size(); ++i) {
      found.push_back(SyntaxFailure{kept[i].loc.begin, kept[i].loc.end, std::move(kept[i].message), {}});
    }
    data->errors = ErrorList(data->source.file, std::move(first), std::move(found));
    data->recovered = whole->recovered;
  } else if (!found.empty()) {
    StaticError first = ErrorOfFailure(data->source.file, found.front());
    found.erase(found.begin());
    data->errors = ErrorList(data->source.file, std::move(first), std::move(found));
  }
  return finish(now, {}, oldRange.begin.line, oldRange.end.line, comments);
}

}  // namespace quorvex::syntax
