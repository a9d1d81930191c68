// Imports through the importer, external variables and top-level arguments.
#include "evaluator/interpreter.hpp"

#include <string>

namespace quorvex::evaluator {

// EvaluateSnippet gives the code a file scope of its own, so it sees `std` but none of the
// caller's locals. A parse failure is thrown directly, not through Fail, so the error carries no
// trace.
Value Interpreter::EvaluateSnippet(const std::string& name, const std::string& code) {
  auto parsed = syntax::ParseValid(name, code);
  if (!parsed) {
    RuntimeError e;
    e.message = "STATIC ERROR: " + LibraryLocation(parsed.error().loc) + ": " + parsed.error().message;
    throw e;
  }
  return EvaluateFile(*parsed);
}

Value Interpreter::ExtVar(const Node* where, std::string_view name) {
  std::string key(name);
  auto cached = extVarCache_.find(key);
  // Only finished values are kept, so a code variable is evaluated once and a failed one leaves no
  // entry.
  if (cached != extVarCache_.end()) return cached->second;
  auto it = options_.extVars.find(key);
  if (it == options_.extVars.end()) Fail(where, "undefined external variable: " + key);
  Value v = it->second.isCode ? EvaluateSnippet("<extvar:" + key + ">", it->second.value) : MakeString(it->second.value);
  extVarCache_.emplace(key, v);
  return v;
}

Value Interpreter::Import(const Node* where, syntax::NodeKind kind, std::string_view path) {
  std::string from = where->File()->file;
  std::string p(path);
  // One relative path can name different files from different places, so the lookup pairs it with
  // the importing file. imports_ is keyed by the resolved path instead, so two spellings of one
  // file share its text, tree and value.
  auto key = std::make_pair(from, p);
  auto res = resolved_.find(key);
  ImportEntry* entry = nullptr;
  if (res != resolved_.end()) {
    entry = &imports_[res->second];
  } else {
    if (!options_.importer) Fail(where, "couldn't open import " + Quote(p) + ": no importer");
    auto found = options_.importer(from, p);
    if (!found) Fail(where, "couldn't open import " + Quote(p) + ": " + found.error());
    resolved_[key] = found->path;
    auto [slot, added] = imports_.try_emplace(found->path);
    if (added) {
      slot->second.path = found->path;
      slot->second.text = std::move(found->text);
    }
    entry = &slot->second;
  }
  if (kind == NodeKind::kImportStr) return MakeString(entry->text);
  if (kind == NodeKind::kImportBin) {
    TracedVector<Value> bytes;
    // Read as unsigned, a byte of 0xFF becomes 255 and not a negative number.
    for (unsigned char c : entry->text) bytes.push_back(Value::Number(c));
    return MakeArray(bytes);
  }
  // done is set only after a successful evaluation. A file whose value needs its own import
  // therefore comes through here again, one frame deeper each time, until a limit stops it.
  if (entry->done) return entry->value;
  if (!entry->tree) {
    auto parsed = syntax::ParseValid(entry->path, entry->text);
    if (!parsed) {
      RuntimeError e;
      e.message = "STATIC ERROR: " + LibraryLocation(parsed.error().loc) + ": " + parsed.error().message;
      throw e;
    }
    entry->tree = *parsed;
  }
  PushFrame(where, kThunkFrame, kImportName);
  Value v = EvaluateFile(entry->tree);
  PopFrame();
  entry->value = v;
  entry->done = true;
  return v;
}

Value Interpreter::ApplyTopLevelArgs(Value v) {
  if (v.type != Type::kFunction) return v;
  TracedVector<std::pair<std::string_view, Thunk*>> named;
  for (const auto& [name, ext] : options_.topLevelArgs) {
    if (!ext.isCode) {
      named.emplace_back(name, heap_.Ready(MakeString(ext.value)));
      continue;
    }
    // Code is parsed now and evaluated when the function uses it.
    auto parsed = syntax::ParseValid("<top-level-arg:" + name + ">", ext.value);
    if (!parsed) {
      RuntimeError e;
      e.message = "STATIC ERROR: " + LibraryLocation(parsed.error().loc) + ": " + parsed.error().message;
      throw e;
    }
    // A syntax error above stops the run even if the function ignores the argument. FileScope also
    // keeps the tree, which this thunk points into after `parsed` is gone.
    named.emplace_back(name, heap_.Pending(nullptr, parsed->Root(), FileScope(*parsed), {}));
  }
  Function* f = v.f;
  if (f->native) return CallNative(f, nullptr, {}, named, "Top-level function");
  Env* env = BindCall(f, nullptr, {}, named, "Top-level function");
  PushFrame(nullptr, kCall, "top_level", "Top-level function");
  Value r = Eval(f->node->body, env, f->selfRef);
  PopFrame();
  return r;
}

}  // namespace quorvex::evaluator
