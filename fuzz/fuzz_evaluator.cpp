// Differential fuzz target for the evaluator: the input bytes choose a
// program (a small grammar of the language, so most programs are valid),
// which our evaluator and the Jsonnet library both evaluate. Both must agree
// on success or failure, and when both succeed their outputs must be the
// same bytes. An input starting with '#' is taken as the program itself.
//
// It has the libFuzzer interface, but is built by the project's own compiler
// with a driver of its own (below): Clang 14 cannot compile the evaluator's
// std::expected. The driver runs given files, then random inputs until its
// time is up, and keeps the first input that disagrees.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libjsonnet.h>
}

#include "evaluator/evaluator.hpp"

namespace {

// Reads choices from the input; past its end every choice is 0, which
// always picks a leaf, so every input gives a finite program.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  unsigned Next(unsigned n) { return pos_ < size_ ? data_[pos_++] % n : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

class Generator {
 public:
  explicit Generator(Choices& c) : c_(c) {}

  std::string Expr(int depth) {
    if (depth <= 0) return Leaf();
    switch (c_.Next(17)) {
      case 0: return Leaf();
      case 1:
        // Mostly operands of the types the operator takes, so that most
        // programs get past type errors to their output.
        switch (c_.Next(4)) {
          case 0: return "(" + Expr(depth - 1) + " " + BinaryOp() + " " + Expr(depth - 1) + ")";
          case 1: return "(" + Num(depth - 1) + " " + BinaryOp() + " " + Num(depth - 1) + ")";
          case 2: return "(" + Str(depth - 1) + " + " + Str(depth - 1) + ")";
          default: return "(" + Expr(depth - 1) + (c_.Next(2) ? " == " : " != ") + Expr(depth - 1) + ")";
        }
      case 2: return "[" + List(depth) + "]";
      case 3: return Object(depth);
      case 4: {
        std::string name = NewName();
        std::string bound = Expr(depth - 1);
        vars_.push_back(name);
        std::string body = Expr(depth - 1);
        vars_.pop_back();
        return "(local " + name + " = " + bound + "; " + body + ")";
      }
      case 5: return "(if " + Expr(depth - 1) + " then " + Expr(depth - 1) + " else " + Expr(depth - 1) + ")";
      case 6:
        if (c_.Next(3) == 0) return Expr(depth - 1) + "[" + Expr(depth - 1) + "]";
        return "std.get(" + Object(depth - 1) + ", '" + FieldName() + "', " + Expr(depth - 1) + ")";
      case 15: return Str(depth);
      case 7: return Expr(depth - 1) + "." + FieldName();
      case 8: return StdCall(depth);
      case 9: {
        std::string name = NewName();
        std::string over = Expr(depth - 1);
        vars_.push_back(name);
        std::string each = Expr(depth - 1);
        std::string cond = c_.Next(2) ? " if " + Expr(depth - 1) : "";
        vars_.pop_back();
        return "[" + each + " for " + name + " in " + over + cond + "]";
      }
      case 10: {
        std::string name = NewName();
        vars_.push_back(name);
        std::string body = Expr(depth - 1);
        vars_.pop_back();
        return "(function(" + name + ") " + body + ")(" + Expr(depth - 1) + ")";
      }
      case 11: return std::string(c_.Next(2) ? "!" : "-") + Expr(depth - 1);
      case 12: return "(" + Expr(depth - 1) + " + " + Object(depth - 1) + ")";
      case 13: return c_.Next(4) == 0 ? "error " + Expr(depth - 1) : "(assert " + Expr(depth - 1) + "; " + Expr(depth - 1) + ")";
      case 14: return "'" + FieldName() + "' in " + Expr(depth - 1);
      default: return Num(depth);
    }
  }

 private:
  std::string Num(int depth) {
    if (depth <= 0) return std::to_string(c_.Next(50)) + (c_.Next(3) == 0 ? ".25" : "");
    switch (c_.Next(8)) {
      case 0: return "(" + Num(depth - 1) + " " + "+-*"[c_.Next(3)] + " " + Num(depth - 1) + ")";
      case 1: return "std.length(" + Str(depth - 1) + ")";
      case 2: return "std.length([" + List(depth) + "])";
      case 3: return "std.floor(" + Num(depth - 1) + " / 3)";
      case 4: return "(if " + Expr(depth - 1) + " == null then " + Num(depth - 1) + " else " + Num(depth - 1) + ")";
      case 5: return "std.foldl(function(a, b) a + b, std.range(0, " + std::to_string(c_.Next(10)) + "), " + Num(depth - 1) + ")";
      case 6: return "std.pow(" + Num(depth - 1) + ", " + std::to_string(c_.Next(4)) + ")";
      default: return Num(0);
    }
  }
  std::string Str(int depth) {
    if (depth <= 0) return Leaf(2);
    switch (c_.Next(9)) {
      case 0: return "(" + Str(depth - 1) + " + " + Str(depth - 1) + ")";
      case 1: return "std.toString(" + Expr(depth - 1) + ")";
      case 2: return "std.join('" + std::string(",;-"+c_.Next(3), 1) + "', [" + Str(depth - 1) + ", " + Str(depth - 1) + "])";
      case 3: return "std.format('%s/%d/%5.2f/%x', [" + Expr(depth - 1) + ", " + Num(depth - 1) + ", " + Num(depth - 1) + ", " + Num(0) + "])";
      case 4: return "std.manifestJsonEx(" + Expr(depth - 1) + ", '" + std::string(c_.Next(3), ' ') + "')";
      case 5: return "std.manifestYamlDoc(" + Expr(depth - 1) + ")";
      case 6: return "std.asciiUpper(" + Str(depth - 1) + ")";
      case 7: return "std.substr(" + Str(depth - 1) + ", " + std::to_string(c_.Next(3)) + ", " + std::to_string(c_.Next(5)) + ")";
      default: return "(" + Num(depth - 1) + " + '')";
    }
  }

  std::string Leaf(int kind = -1) {
    switch (kind >= 0 ? kind : static_cast<int>(c_.Next(10))) {
      case 0: return std::to_string(c_.Next(20));
      case 1: return std::to_string(c_.Next(100)) + "." + std::to_string(c_.Next(100));
      case 2: {
        static const char* const strings[] = {"''", "'a'", "'héllo'", "\"x\\ny\"", "'\\u00e9\\t'", "'%d-%s'", "'a,b,c'", "'{}'"};
        return strings[c_.Next(8)];
      }
      case 3: return c_.Next(2) ? "true" : "false";
      case 4: return "null";
      case 5:
        if (!vars_.empty()) return vars_[c_.Next(static_cast<unsigned>(vars_.size()))];
        return "[]";
      case 6:
        if (objects_ > 0) return c_.Next(2) ? "self." + FieldName() : "super." + FieldName();
        return "{}";
      case 7: return objects_ > 0 ? "$" : "-1";
      case 8: return "1e" + std::to_string(c_.Next(30));
      default: return "std.range(0, " + std::to_string(c_.Next(6)) + ")";
    }
  }
  std::string BinaryOp() {
    static const char* const ops[] = {"+", "-", "*", "/", "%", "==", "!=", "<", "<=", ">", ">=", "&&", "||", "&", "|", "^", "<<", ">>"};
    return ops[c_.Next(18)];
  }
  std::string List(int depth) {
    std::string out;
    for (unsigned n = c_.Next(4), i = 0; i < n; ++i) out += (i ? ", " : "") + Expr(depth - 1);
    return out;
  }
  std::string FieldName() {
    static const char* const names[] = {"a", "b", "c", "d"};
    return names[c_.Next(4)];
  }
  std::string Object(int depth) {
    ++objects_;
    std::string out = "{";
    for (unsigned n = c_.Next(4), i = 0; i < n; ++i) {
      static const char* const seps[] = {":", "::", ":::", "+:"};
      std::string key = c_.Next(5) == 0 ? "[" + Expr(depth - 1) + "]" : FieldName();
      out += (i ? ", " : " ") + key + seps[c_.Next(4)] + " " + Expr(depth - 1);
    }
    if (c_.Next(6) == 0) out += ", local l = " + Expr(depth - 1);
    if (c_.Next(8) == 0) out += ", assert " + Expr(depth - 1);
    --objects_;
    return out + " }";
  }
  std::string StdCall(int depth) {
    struct Fn {
      const char* name;
      int arity;
    };
    static const Fn fns[] = {
        {"length", 1}, {"type", 1}, {"objectFields", 1}, {"objectFieldsAll", 1}, {"join", 2}, {"split", 2},
        {"substr", 3}, {"format", 2}, {"sort", 1}, {"uniq", 1}, {"reverse", 1}, {"flattenArrays", 1},
        {"manifestJsonEx", 2}, {"manifestYamlDoc", 1}, {"manifestPython", 1}, {"escapeStringJson", 1},
        {"equals", 2}, {"max", 2}, {"min", 2}, {"floor", 1}, {"pow", 2}, {"mod", 2}, {"abs", 1},
        {"startsWith", 2}, {"endsWith", 2}, {"stripChars", 2}, {"asciiUpper", 1}, {"repeat", 2},
        {"mergePatch", 2}, {"prune", 1}, {"setUnion", 2}, {"setInter", 2}, {"member", 2}, {"count", 2},
        {"parseInt", 1}, {"md5", 1}, {"base64", 1}, {"toString", 1}, {"codepoint", 1}, {"char", 1},
        {"isString", 1}, {"objectHas", 2}, {"get", 2}, {"lines", 1}, {"splitLimit", 3}, {"strReplace", 3},
        {"makeArray", 2}, {"map", 2}, {"filter", 2}, {"foldl", 3}, {"range", 2}, {"sum", 1}, {"avg", 1},
        {"foldr", 3}, {"mapWithIndex", 2}, {"filterMap", 3}, {"flatMap", 2}, {"objectValues", 1},
        {"objectValuesAll", 1}, {"objectHasAll", 2}, {"mapWithKey", 2}, {"setDiff", 2}, {"setMember", 2},
        {"set", 1}, {"find", 2}, {"findSubstr", 2}, {"lstripChars", 2}, {"rstripChars", 2}, {"stringChars", 1},
        {"escapeStringBash", 1}, {"escapeStringDollars", 1}, {"manifestJsonMinified", 1}, {"manifestJson", 1},
        {"manifestTomlEx", 2}, {"manifestYamlStream", 1}, {"manifestPythonVars", 1}, {"manifestXmlJsonml", 1},
        {"manifestIni", 1}, {"base64", 1}, {"base64Decode", 1}, {"base64DecodeBytes", 1}, {"parseJson", 1},
        {"parseHex", 1}, {"parseOctal", 1}, {"encodeUTF8", 1}, {"decodeUTF8", 1}, {"sign", 1}, {"clamp", 3},
        {"deepJoin", 1}, {"lines", 1}, {"slice", 4}, {"assertEqual", 2}, {"prune", 1}, {"trim", 1},
        {"all", 1}, {"any", 1}, {"contains", 2}, {"isEmpty", 1}, {"sha256", 1}, {"objectKeysValues", 1},
        {"type", 1}, {"toString", 1}, {"exponent", 1}, {"mantissa", 1},
    };
    const Fn& f = fns[c_.Next(sizeof(fns) / sizeof(fns[0]))];
    std::string out = std::string("std.") + f.name + "(";
    for (int i = 0; i < f.arity; ++i) {
      std::string arg = Expr(depth - 1);
      // Function arguments of map, filter, foldl and makeArray.
      if ((i == 0 && (f.name == std::string("map") || f.name == std::string("filter"))) ||
          (i == 1 && f.name == std::string("makeArray")))
        arg = "function(x) " + arg;
      if (i == 0 && (f.name == std::string("foldl") || f.name == std::string("foldr") ||
                     f.name == std::string("mapWithIndex") || f.name == std::string("mapWithKey")))
        arg = "function(x, y) " + arg;
      if ((i == 0 && f.name == std::string("flatMap")) || (i < 2 && f.name == std::string("filterMap")))
        arg = "function(x) " + arg;
      out += (i ? ", " : "") + arg;
    }
    return out + ")";
  }
  std::string NewName() { return "v" + std::to_string(names_++); }

  Choices& c_;
  std::vector<std::string> vars_;
  int objects_ = 0;
  int names_ = 0;
};

std::size_t bothSucceeded = 0;  // for the driver's summary
bool compareErrors = false;

// The library's std has the functions of its version (0.18); the
// evaluator's has those the current reference added since, which the
// library finds no field for.
bool OnlyOurs(const std::string& libraryError) {
  const std::string missing = "RUNTIME ERROR: field does not exist: ";
  if (!libraryError.starts_with(missing)) return false;
  std::string name = libraryError.substr(missing.size(), libraryError.find('\n') - missing.size());
  static const std::vector<std::string> added = {
      "isNull", "log2", "log10", "atan2", "deg2rad", "rad2deg", "hypot", "round", "isEven", "isOdd", "isInteger",
      "isDecimal", "pi", "splitLimitR", "isEmpty", "trim", "equalsIgnoreCase", "escapeStringXml", "flattenDeepArray",
      "all", "any", "sum", "minArray", "maxArray", "contains", "avg", "remove", "removeAt", "objectKeysValues",
      "objectKeysValuesAll", "objectRemoveKey", "sha1", "sha256", "sha512", "sha3", "xor", "xnor"};
  return std::find(added.begin(), added.end(), name) != added.end();
}

// Answers the current reference changed since 0.18, which the evaluator
// gives: separators of any length for std.split.
bool ChangedSince(const std::string& libraryError) {
  return libraryError.starts_with("RUNTIME ERROR: std.split second parameter should have length 1, got");
}

std::string LibraryEvaluate(const std::string& program, bool* ok) {
  JsonnetVm* vm = jsonnet_make();
  jsonnet_max_stack(vm, 500);
  int error = 0;
  char* out = jsonnet_evaluate_snippet(vm, "fuzz.jsonnet", program.c_str(), &error);
  std::string text = out;
  jsonnet_realloc(vm, out, 0);
  jsonnet_destroy(vm);
  *ok = error == 0;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string program;
  if (size > 0 && data[0] == '#') {
    program.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The library's own parser recurses without a bound on nesting.
    if (program.find('\0') != std::string::npos || program.size() > 4096) return 0;
  } else {
    Choices choices(data, size);
    program = Generator(choices).Expr(5);
  }
  quorvex::evaluator::Options options;
  // Whatever the program, ours ends: its limits make it fail rather than
  // run on (the library has no such limits, and the grammar keeps sizes small).
  options.memoryLimit = std::size_t{1} << 30;
  options.timeLimit = std::chrono::seconds(20);
  quorvex::evaluator::Result ours = quorvex::evaluator::Evaluate("fuzz.jsonnet", program, options);
  bool libraryOk = false;
  std::string theirs = LibraryEvaluate(program, &libraryOk);
  // The library's desugarer loses `$` in objects inside an array
  // comprehension's body, and in the computed name of a `+:` field of the
  // outermost object: it reports a static error without a place ("Unknown
  // variable: $", "Can't use self outside of an object."). Its other static
  // errors have places.
  if (theirs.starts_with("STATIC ERROR:  ")) return 0;
  // With a place too, when `$` stands in the computed name of an object
  // beside such a `+:` field: the library then takes a `super` inside for
  // one outside any object.
  if (theirs.starts_with("STATIC ERROR: ") && theirs.find("Can't use super outside of an object.") != std::string::npos &&
      program.find("]+:") != std::string::npos && program.find("$") != std::string::npos)
    return 0;
  if (!libraryOk && (OnlyOurs(theirs) || ChangedSince(theirs))) return 0;
  bool agree = ours.ok == libraryOk && (!ours.ok || ours.text == theirs);
  // With -errors, runtime errors must also give the library's message (their
  // first line; traces differ where the library's std differs from ours).
  if (agree && compareErrors && !ours.ok && ours.text.starts_with("RUNTIME ERROR") &&
      theirs.starts_with("RUNTIME ERROR"))
    agree = ours.text.substr(0, ours.text.find('\n')) == theirs.substr(0, theirs.find('\n'));
  if (!agree) {
    std::cerr << "PROGRAM:\n" << program << "\nOURS (" << (ours.ok ? "ok" : "error") << "):\n" << ours.text
              << "\nLIBRARY (" << (libraryOk ? "ok" : "error") << "):\n" << theirs << "\n";
    std::abort();
  }
  bothSucceeded += ours.ok;
  return 0;
}

#ifndef QUORVEX_LIBFUZZER
// fuzz_evaluator [-seconds=N] [-seed=N] [-out=DIR] [-errors] [FILE...]: runs each FILE as
// an input, then random inputs for N seconds (default 60). An input that
// disagrees is left in DIR/disagreement-<seed>-last at the abort.
int main(int argc, char** argv) {
  long seconds = 60;
  std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string out = ".";
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-seconds=", 0) == 0) seconds = std::atol(a.c_str() + 9);
    else if (a.rfind("-seed=", 0) == 0) seed = std::strtoull(a.c_str() + 6, nullptr, 10);
    else if (a.rfind("-out=", 0) == 0) out = a.substr(5);
    else if (a == "-errors") compareErrors = true;
    else files.push_back(a);
  }
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string bytes = ss.str();
    std::cerr << "running " << f << "\n";
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::cerr << "seed " << seed << "\n";
  std::mt19937_64 rng(seed);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::size_t runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<std::uint8_t> input(1 + rng() % 256);
    for (auto& b : input) b = static_cast<std::uint8_t>(rng());
    if (input[0] == '#') input[0] = 0;
    {
      std::ofstream keep(out + "/disagreement-" + std::to_string(seed) + "-last", std::ios::binary);
      keep.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
  }
  std::remove((out + "/disagreement-" + std::to_string(seed) + "-last").c_str());
  std::cerr << runs << " inputs (" << bothSucceeded << " evaluated by both), no disagreement\n";
  return 0;
}
#endif
