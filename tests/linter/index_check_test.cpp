// Indexing by target type, unknown fields of fully known objects, and where
// each finding is placed.
#include "linter/index_check.hpp"

#include <gtest/gtest.h>

#include "lint_fixture.hpp"

namespace quorvex::linter {
namespace {

using testing::ExpectCases;

TEST(IndexCheck, Objects) {
  ExpectCases({
      {"{a: 1}.b", {"0:0-0:8 2 UnknownField object has no field 'b'"}},
      {"{a: 1}.a", {}},
      {"{a:: 1}.a", {}},
      {"{a: 1}['b']", {"0:0-0:11 2 UnknownField object has no field 'b'"}},
      // A literal reached through a variable counts; a computed name does not.
      {"local k = 'b'; {a: 1}[k]", {"0:15-0:24 2 UnknownField object has no field 'b'"}},
      {"{a: 1}['b' + '']", {}},
      {"{a: 1}[1]", {"0:0-0:9 1 TypeMismatch cannot index object with type 'number' (expected string)"}},
      {"local o = {a: 1}; o[null]", {"0:18-0:25 1 TypeMismatch cannot index object with type 'null' (expected string)"}},
      {"std.nosuchfunction", {"0:0-0:18 2 UnknownField object has no field 'nosuchfunction'"}},
      {"[std.length, std.thisFile, std.manifestJsonEx]", {}},
      // Merged shapes know the fields of both sides.
      {"local o = {a: 1} + {b: 2}; [o.a, o.b, o.c]", {"0:38-0:41 2 UnknownField object has no field 'c'"}},
      {"local o = {a: {x: 1}}; o.a.y", {"0:23-0:28 2 UnknownField object has no field 'y'"}},
  });
}

TEST(IndexCheck, ShapesNotFullyKnownSayNothing) {
  const std::map<std::string, std::string> files = {{"lib.libsonnet", "{ a: 1 }"}};
  ExpectCases(
      {
          {"local o = {[std.toString(1)]: 1, a: 1}; o.b", {}},
          {"local o = {a: {x: 1}} + {a+: {y: 1}}; o.a.z", {}},
          {"{ a: $.nosuch }", {}},
          {"{ a: self.nosuch }", {}},
          {"local base = { x: 1 }; base + { y: self.nosuch, z: super.nosuch }", {}},
          {"{ a: { b: self.nosuch } }", {}},
          {"function(o) o.x", {}},
          {"local l = import 'lib.libsonnet'; l.a", {}},
      },
      files);
  ExpectCases({{"(import 'lib.libsonnet').nope", {"0:0-0:29 2 UnknownField object has no field 'nope'"}}}, files);
}

TEST(IndexCheck, ArraysStringsAndScalars) {
  ExpectCases({
      {"[1, 2]['x']", {"0:0-0:11 1 TypeMismatch cannot index array with type 'string' (expected number)"}},
      {"[1, 2][1]", {}},
      {"'abc'[true]", {"0:0-0:11 1 TypeMismatch cannot index string with type 'boolean' (expected number)"}},
      {"'abc'[0]", {}},
      {"local n = 5; n[0]", {"0:10-0:11 1 TypeMismatch cannot index type 'number'"}},
      {"true.x", {"0:0-0:4 1 TypeMismatch cannot index type 'boolean'"}},
      // A function written in local form has no place of its own: its body's.
      {"local f(x) = x; f.y", {"0:13-0:14 1 TypeMismatch cannot index type 'function'"}},
      {"(function(x) x)[0]", {"0:1-0:14 1 TypeMismatch cannot index type 'function'"}},
      {"null[0]", {}},
      {"null.x", {}},
      {"function(x) [x[0], x.y, [1][x], {}[x]]", {}},
  });
}

}  // namespace
}  // namespace quorvex::linter
