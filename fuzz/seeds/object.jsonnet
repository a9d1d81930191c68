local lib = import "lib.libsonnet";
local f(x, y=2) = x * y;
{
  // comment
  a: f(1) tailstrict,
  b:: [x for x in [1, 2] if x > 1],
  [std.toString(1)]+: { c: $.a, d: self.a, e: super.z },
  s: @"v""x" + '\\u00e9',
  t: |||
    text
  |||,
  assert self.a == 2 : "m",
}
