// The documentation texts of the standard-library catalogue, in Markdown: the
// published descriptions of the Jsonnet standard library. Only
// stdlib_table.cpp reads them. Constant data; any thread.
#pragma once

#include <string_view>

namespace quorvex::analysis::stdlib_docs {

// The original entries, in catalogue order. Texts of functions that the
// reference describes together (the type tests) are made from the shared text.
// The numeric functions abs ... round have no text.
inline constexpr std::string_view kExtVarDoc = R"md(If an external variable with the given name was defined, return its string value. Otherwise, raise an error.)md";
// A catalogue entry becomes a Function record whatever it describes, so the text itself has to say
// that this name is a field and is not called.
inline constexpr std::string_view kThisFileDoc = R"md(Note that this is a field. It contains the current Jsonnet filename as a string.)md";
// Line breaks inside a raw string are part of the text. A single one only continues the Markdown
// paragraph, while the blank line starts a new one, so rewrapping is harmless but removing the
// blank line joins the two parts.
inline constexpr std::string_view kTypeDoc = R"md(Return a string that indicates the type of the value. The possible return values are:
"array", "boolean", "function", "null", "number", "object", and "string".

The following functions are also available and return a boolean:
`std.isArray(v)`, `std.isBoolean(v)`, `std.isFunction(v)`,
`std.isNumber(v)`, `std.isObject(v)`, and
`std.isString(v)`.)md";
// The six type tests from here on differ only in the type name, which occurs in the prose and
// again in the quoted result of std.type; a change of wording in one belongs in all six.
inline constexpr std::string_view kIsObjectDoc = R"md(Returns a boolean: `true` if `x` is an object, otherwise `false`, like `std.type(x) == "object"`.)md";
inline constexpr std::string_view kIsNumberDoc = R"md(Returns a boolean: `true` if `x` is a number, otherwise `false`, like `std.type(x) == "number"`.)md";
inline constexpr std::string_view kIsStringDoc = R"md(Returns a boolean: `true` if `x` is a string, otherwise `false`, like `std.type(x) == "string"`.)md";
inline constexpr std::string_view kIsBooleanDoc = R"md(Returns a boolean: `true` if `x` is a boolean, otherwise `false`, like `std.type(x) == "boolean"`.)md";
inline constexpr std::string_view kIsArrayDoc = R"md(Returns a boolean: `true` if `x` is an array, otherwise `false`, like `std.type(x) == "array"`.)md";
inline constexpr std::string_view kIsFunctionDoc = R"md(Returns a boolean: `true` if `x` is a function, otherwise `false`, like `std.type(x) == "function"`.)md";
// Codepoints are not bytes: "é" has length 1, although std.encodeUTF8 turns it into an array of
// length 2.
inline constexpr std::string_view kLengthDoc = R"md(Depending on the type of the value given, either returns the number of elements in the
array, the number of codepoints in the string, the number of parameters in the function, or
the number of fields in the object. Raises an error if given a primitive value, i.e.
`null`, `true` or `false`.)md";
// For example, std.get({a: 1}, "b", 0) yields 0, where the plain expression {a: 1}.b would raise
// an error.
inline constexpr std::string_view kGetDoc = R"md(Returns the object's field if it exists or default value otherwise.
`inc_hidden` controls whether to include hidden fields.)md";
// With {a:: 1} and "a" the result is false, since the double colon hides the field;
// kObjectHasAllDoc describes the variant that yields true.
inline constexpr std::string_view kObjectHasDoc = R"md(Returns `true` if the given object has the field (given as a string), otherwise
`false`. Raises an error if the arguments are not object and string
respectively. Returns false if the field is hidden.)md";
// The names come in sorted order, not in source order: {b: 1, a: 2} gives ["a", "b"].
inline constexpr std::string_view kObjectFieldsDoc = R"md(Returns an array of strings, each element being a field from the given object. Does not include
hidden fields.)md";
// The values follow the order of the sorted field names, so element i belongs to name i of
// std.objectFields: {b: 1, a: 2} gives [2, 1].
inline constexpr std::string_view kObjectValuesDoc = R"md(Returns an array of the values in the given object. Does not include hidden fields.)md";
// Defined only by its difference from kObjectHasDoc, as the next two are from their own
// counterparts, so a change to the base text also changes what these three mean.
inline constexpr std::string_view kObjectHasAllDoc = R"md(As `std.objectHas` but also includes hidden fields.)md";
inline constexpr std::string_view kObjectFieldsAllDoc = R"md(As `std.objectFields` but also includes hidden fields.)md";
inline constexpr std::string_view kObjectValuesAllDoc = R"md(As `std.objectValues` but also includes hidden fields.)md";
// Removal works from the inside out: in {a: {b: null}} the field b goes first, which leaves a
// empty, so a goes too and the result is {}.
inline constexpr std::string_view kPruneDoc = R"md(Recursively remove all "empty" members of `a`. "Empty" is defined as zero
length `arrays`, zero length `objects`, or `null` values.
The argument `a` may have any type.)md";
// The order of the two parameters matters: for {a: 1} the function is called as func("a", 1).
inline constexpr std::string_view kMapWithKeyDoc = R"md(Apply the given function to all fields of the given object, also passing
the field name. The function `func` is expected to take the
field name as the first parameter and the field value as the second.)md";
// The formula explains the examples: for 7 the inner min(7, 5) gives 5 and max(0, 5) keeps it,
// while for -3 the inner min leaves -3 and max(0, -3) gives 0.
inline constexpr std::string_view kClampDoc = R"md(Clamp a value to fit within the range [`minVal`, `maxVal`].
Equivalent to `std.max(minVal, std.min(x, maxVal))`.

Example: `std.clamp(-3, 0, 5)` yields `0`.

Example: `std.clamp(4, 0, 5)` yields `4`.

Example: `std.clamp(7, 0, 5)` yields `5`.)md";
inline constexpr std::string_view kAssertEqualDoc = R"md(Ensure that `a == b`. Returns `true` or throws an error message.)md";
// A string argument comes back as it is, without added quotes, which sets this apart from
// std.escapeStringJson.
inline constexpr std::string_view kToStringDoc = R"md(Convert the given argument to a string.)md";
// For example, "a" gives 97, and std.char(97) in the next text gives "a" back.
inline constexpr std::string_view kCodepointDoc = R"md(Returns the positive integer representing the unicode codepoint of the character in the
given single-character string. This function is the inverse of `std.char(n)`.)md";
inline constexpr std::string_view kCharDoc = R"md(Returns a string of length one whose only unicode codepoint has integer id `n`.
This function is the inverse of `std.codepoint(str)`.)md";
// Offsets count from 0, so std.substr("hello", 3, 10) starts at the second l and yields "lo", the
// two codepoints that remain.
inline constexpr std::string_view kSubstrDoc = R"md(Returns a string that is the part of `s` that starts at offset `from`
and is `len` codepoints long. If the string `s` is shorter than
`from+len`, the suffix starting at position `from` will be returned.)md";
// Indexes count from 0: the pattern "a" in "banana" gives [1, 3, 5]. The pattern is the first
// argument and the searched string the second.
inline constexpr std::string_view kFindSubstrDoc = R"md(Returns an array that contains the indexes of all occurrences of `pat` in
`str`.)md";
// The string being tested comes first and the prefix second, and the next text keeps the same
// order for suffixes.
inline constexpr std::string_view kStartsWithDoc = R"md(Returns whether the string a is prefixed by the string b.)md";
inline constexpr std::string_view kEndsWithDoc = R"md(Returns whether the string a is suffixed by the string b.)md";
// The characters form a set, not a sequence. In the last example c, a, c, a go from the front and
// a, a, c, c from the back, until a b stops each side. The runs of spaces in the first example are
// part of the example and must not be collapsed.
inline constexpr std::string_view kStripCharsDoc = R"md(Removes characters `chars` from the beginning and from the end of `str`.

Example: `std.stripChars(" test test test     ", " ")` yields `"test test test"`.

Example: `std.stripChars("aaabbbbcccc", "ac")` yields `"bbbb"`.

Example: `std.stripChars("cacabbbbaacc", "ac")` yields `"bbbb"`.)md";
// Uses the same three inputs as kStripCharsDoc, so a reader can compare the results; here the
// tail, such as "cccc" in the second example, stays.
inline constexpr std::string_view kLstripCharsDoc = R"md(Removes characters `chars` from the beginning of `str`.

Example: `std.lstripChars(" test test test     ", " ")` yields `"test test test     "`.

Example: `std.lstripChars("aaabbbbcccc", "ac")` yields `"bbbbcccc"`.

Example: `std.lstripChars("cacabbbbaacc", "ac")` yields `"bbbbaacc"`.)md";
// The mirror of kLstripCharsDoc with the same inputs: the head stays, so the last example keeps
// its leading "caca".
inline constexpr std::string_view kRstripCharsDoc = R"md(Removes characters `chars` from the end of `str`.

Example: `std.rstripChars(" test test test     ", " ")` yields `" test test test"`.

Example: `std.rstripChars("aaabbbbcccc", "ac")` yields `"aaabbbb"`.

Example: `std.rstripChars("cacabbbbaacc", "ac")` yields `"cacabbbb"`.)md";
// A string with n separators gives n + 1 parts. The second example has two slashes and therefore
// three parts, with empty strings at both edges rather than dropped ones.
inline constexpr std::string_view kSplitDoc = R"md(Split the string `str` into an array of strings, divided by the single character
`c`.

Example: `std.split("foo/bar", "/")` yields `[ "foo", "bar" ]`.

Example: `std.split("/foo/", "/")` yields `[ "", "foo", "" ]`.)md";
// In the second example the one permitted split is spent on the leading slash, so the first part
// is empty and the later slash stays inside "foo/bar".
inline constexpr std::string_view kSplitLimitDoc = R"md(As std.split(str, c) but will stop after `maxsplits` splits, thereby the largest
array it will return has length `maxsplits + 1`.  A limit of -1 means unlimited.

Example: `std.splitLimit("foo/bar", "/", 1)` yields `[ "foo", "bar" ]`.

Example: `std.splitLimit("/foo/bar", "/", 1)` yields `[ "", "foo/bar" ]`.)md";
// The direction matters only when the limit is reached: "/foo/bar" with a limit of 1 gives
// ["/foo", "bar"] here, but ["", "foo/bar"] from the left.
inline constexpr std::string_view kSplitLimitRDoc = R"md(As `std.splitLimit(str, c, maxsplits)` but will split from right to left.)md";
// The example is chosen to show that matching ignores word boundaries, since "skate" is also
// replaced inside "skateboard".
inline constexpr std::string_view kStrReplaceDoc = R"md(Returns a copy of the string in which all occurrences of string `from` have been
replaced with string `to`.

Example: `std.strReplace('I like to skate with my skateboard', 'skate', 'surf')` yields `"I like to surf with my surfboard"`.)md";
// The digits, the space and the exclamation mark of the example pass through unchanged, as would a
// letter outside ASCII such as "é".
inline constexpr std::string_view kAsciiUpperDoc = R"md(Returns a copy of the string in which all ASCII letters are capitalized.

Example: `std.asciiUpper('100 Cats!')` yields `"100 CATS!"`.)md";
inline constexpr std::string_view kAsciiLowerDoc = R"md(Returns a copy of the string in which all ASCII letters are lower cased.

Example: `std.asciiLower('100 Cats!')` yields `"100 cats!"`.)md";
// The result has as many elements as std.length counts in the string, three for "foo".
inline constexpr std::string_view kStringCharsDoc = R"md(Split the string `str` into an array of strings, each containing a single
codepoint.

Example: `std.stringChars("foo")` yields `[ "f", "o", "o" ]`.)md";
// The first two examples are the same call in both spellings, where %03d pads 12 with zeros to a
// width of three. The third takes its values by position from an array, and the fourth by name
// from an object, so the order of the fields does not matter there.
inline constexpr std::string_view kFormatDoc = R"md(Format the string `str` using the values in `vals`. The values can be
an array, an object, or in other cases are treated as if they were provided in a singleton
array. The string formatting follows the same rules as
Python. The `%` operator can be used as a shorthand for this function.

Example: `std.format("Hello %03d", 12)` yields `"Hello 012"`.

Example: `"Hello %03d" % 12` yields `"Hello 012"`.

Example: `"Hello %s, age %d" % ["Foo", 25]` yields `"Hello Foo, age 25"`.

Example: `"Hello %(name)s, age %(age)d" % {age: 25, name: "Foo"}` yields `"Hello Foo, age 25"`.)md";
// The five-character sequence closes the single-quoted string, adds a quote inside double quotes
// and opens a new single-quoted string. So it's becomes 'it'"'"'s', which bash reads as one word.
inline constexpr std::string_view kEscapeStringBashDoc = R"md(Wrap `str` in single quotes, and escape any single quotes within `str`
by changing them to a sequence '"'"'. This allows injection of arbitrary strings
as arguments of commands in bash scripts.)md";
// For example, "a$b" becomes "a$$b", which such a system then reads back as a plain dollar sign.
inline constexpr std::string_view kEscapeStringDollarsDoc = R"md(Convert $ to $$ in `str`. This allows injection of arbitrary strings into
systems that use $ for string interpolation (like Terraform).)md";
// Escaping happens twice in this example. The string holds one backslash before "path", the
// function makes it two, and showing the result as a quoted string makes it four. The raw literal
// keeps them exactly as typed here, so none may be added for C++.
inline constexpr std::string_view kEscapeStringJsonDoc = R"md(Convert `str` to allow it to be embedded in a JSON representation, within a
string. This adds quotes, escapes backslashes, and escapes unprintable characters.

Example: `local description = "Multiline\nc:\\path";
"{name: %s}" % std.escapeStringJson(description)` yields `"{name: \"Multiline\\nc:\\\\path\"}"`.)md";
inline constexpr std::string_view kEscapeStringPythonDoc = R"md(Convert `str` to allow it to be embedded in Python. This is an alias for
`std.escapeStringJson`.)md";
// The second example is there for the sign, which the octal and hexadecimal parsers in the next
// two texts do not accept.
inline constexpr std::string_view kParseIntDoc = R"md(Parses a signed decimal integer from the input string.

Example: `std.parseInt("123")` yields `123`.

Example: `std.parseInt("-123")` yields `-123`.)md";
// The example works out as 7 * 64 + 5 * 8 + 5 = 493.
inline constexpr std::string_view kParseOctalDoc = R"md(Parses an unsigned octal integer from the input string. Initial zeroes are tolerated.

Example: `std.parseOctal("755")` yields `493`.)md";
// The example works out as 15 * 16 + 15 = 255, and "FF" gives the same.
inline constexpr std::string_view kParseHexDoc = R"md(Parses an unsigned hexadecimal integer, from the input string. Case insensitive.

Example: `std.parseHex("ff")` yields `255`.)md";
// The example uses a single-quoted Jsonnet string so that the double quotes of the JSON need no
// escapes.
inline constexpr std::string_view kParseJsonDoc = R"md(Parses a JSON string.

Example: `std.parseJson('{"foo": "bar"}')` yields `{ "foo": "bar" }`.)md";
// The example has a map at its root, as the paragraph before it asks; its unquoted scalar bar
// becomes a string.
inline constexpr std::string_view kParseYamlDoc = R"md(Parses a YAML string. This is provided as a "best-effort" mechanism and should not be relied on to provide
a fully standards compliant YAML parser. YAML is a superset of JSON, consequently "downcasting" or
manifestation of YAML into JSON or Jsonnet values will only succeed when using the subset of YAML that is
compatible with JSON. The parser does not support YAML documents with scalar values at the root. The
root node of a YAML document must start with either a YAML sequence or map to be successfully parsed.

Example: `std.parseYaml('foo: bar')` yields `{ "foo": "bar" }`.)md";
// For example, "é" gives [195, 169], two bytes for one codepoint, and std.decodeUTF8 in the next
// text turns them back into "é".
inline constexpr std::string_view kEncodeUTF8Doc = R"md(Encode a string using UTF8. Returns an array of numbers
representing bytes.)md";
inline constexpr std::string_view kDecodeUTF8Doc = R"md(Decode an array of numbers representing bytes using UTF8.
Returns a string.)md";
// The fields under main are written first and without a header. The sections then follow in sorted
// order, which is why [empty] precedes [s1] although it comes last in the input. The fences keep
// the line breaks that an ordinary Markdown paragraph would join.
inline constexpr std::string_view kManifestIniDoc = R"md(Convert the given structure to a string in INI format. This
allows using Jsonnet's
object model to build a configuration to be consumed by an application expecting an INI
file. The data is in the form of a set of sections, each containing a key/value mapping.
These examples should make it clear:

```
{
    main: { a: "1", b: "2" },
    sections: {
        s1: {x: "11", y: "22", z: "33"},
        s2: {p: "yes", q: ""},
        empty: {},
    }
}
```

Yields a string containing this INI file:

```
a = 1
b = 2
[empty]
[s1]
x = 11
y = 22
z = 33
[s2]
p = yes
q =
```)md";
// Field c shows true turning into True and field d shows null turning into None. The keys gain
// quotes because a bare name in a Python dict would be read as a variable.
inline constexpr std::string_view kManifestPythonDoc = R"md(Convert the given value to a JSON-like form that is compatible with Python. The chief
differences are True / False / None instead of true / false / null.

```
{
    b: ["foo", "bar"],
    c: true,
    d: null,
    e: { f1: false, f2: 42 },
}
```

Yields a string containing Python code like:

```
{
    "b": ["foo", "bar"],
    "c": True,
    "d": None,
    "e": {"f1": False, "f2": 42}
}
```)md";
// Takes the same input as kManifestPythonDoc so that the outputs can be compared: each top-level
// field becomes an assignment, while the nested object e is still written as a dict.
inline constexpr std::string_view kManifestPythonVarsDoc = R"md(Convert the given object to a JSON-like form that is compatible with Python. The key
difference to `std.manifestPython` is that the top level is represented as a list
of Python global variables.

```
{
    b: ["foo", "bar"],
    c: true,
    d: null,
    e: { f1: false, f2: 42 },
}
```

Yields a string containing this Python code:

```
b = ["foo", "bar"]
c = True
d = None
e = {"f1": False, "f2": 42}
```)md";
// The first example indents by four spaces on each level. The second passes an empty indent and a
// space for the newline, so everything lands on one line, with " : " between key and value. In the
// raw literal each \n is a backslash and a letter, which shows the reader an escape and not a line
// break.
inline constexpr std::string_view kManifestJsonExDoc = R"md(Convert the given object to a JSON form. `indent` is a string containing
one or more whitespaces that are used for indentation. `newline` is
by default `\n` and is inserted where a newline would normally be used
to break long lines. `key_val_sep` is used to separate the key and value
of an object field:

Example: `std.manifestJsonEx(
{
x: [1, 2, 3, true, false, null,
"string\nstring"],
y: { a: 1, b: 2, c: [1, 2] },
}, "    ")` yields `"{\n    \"x\": [\n        1,\n        2,\n        3,\n        true,\n        false,\n        null,\n        \"string\\nstring\"\n    ],\n    \"y\": {\n        \"a\": 1,\n        \"b\": 2,\n        \"c\": [\n            1,\n            2\n        ]\n    }\n}"`.

Example: `std.manifestJsonEx(
{
x: [1, 2, "string\nstring"],
y: { a: 1, b: [1, 2] },
}, "", " ", " : ")` yields `"{ \"x\" : [ 1, 2, \"string\\nstring\" ], \"y\" : { \"a\" : 1, \"b\" : [ 1, 2 ] } }"`.)md";
// The input is that of the first kManifestJsonExDoc example, so the two results differ only in
// whitespace. With an empty indent, an empty newline and a bare colon, none is left outside the
// strings.
inline constexpr std::string_view kManifestJsonMinifiedDoc = R"md(Convert the given object to a minified JSON form. Under the covers,
it calls `std.manifestJsonEx(value, '', '', ':')`:

Example: `std.manifestJsonMinified(
{
x: [1, 2, 3, true, false, null,
"string\nstring"],
y: { a: 1, b: 2, c: [1, 2] },
})` yields `"{\"x\":[1,2,3,true,false,null,\"string\\nstring\"],\"y\":{\"a\":1,\"b\":2,\"c\":[1,2]}}"`.)md";
// The last string of x ends in a newline, which is why it is written as a block after the | sign
// and not in quotes. Leading spaces carry the nesting in YAML, so the lines inside the fences must
// keep their indentation when this text is edited.
inline constexpr std::string_view kManifestYamlDocDoc = R"md(Convert the given value to a YAML form. Note that `std.manifestJson` could also
be used for this purpose, because any JSON is also valid YAML. But this function will
produce more canonical-looking YAML.

```
std.manifestYamlDoc(
  {
      x: [1, 2, 3, true, false, null,
          "string\nstring\n"],
      y: { a: 1, b: 2, c: [1, 2] },
  },
  indent_array_in_object=false)
```

Yields a string containing this YAML:

```
"x":
  - 1
  - 2
  - 3
  - true
  - false
  - null
  - |
      string
      string
"y":
  "a": 1
  "b": 2
  "c":
      - 1
      - 2
```

The `indent_array_in_object` param adds additional indentation which some people
may find easier to read.

The `quote_keys` parameter controls whether YAML identifiers are always quoted
or only when necessary.)md";
// Three elements give three documents, each opened by its own --- line. The final ... line is
// there because the call passes c_document_end=true. The meaning of the two shared parameters is
// explained only in kManifestYamlDocDoc.
inline constexpr std::string_view kManifestYamlStreamDoc = R"md(Given an array of values, emit a YAML "stream", which is a sequence of documents separated
by `---` and ending with `...`.

```
std.manifestYamlStream(
  ['a', 1, []],
  indent_array_in_object=false,
  c_document_end=true)
```

Yields this string:

```
---
"a"
---
1
---
[]
...
```

The `indent_array_in_object` and `quote_keys` params are the
same as in `manifestYamlDoc`.

The `c_document_end` param adds the optional terminating `...`.)md";
// In JsonML an array is an element: its first item is the tag name, an object after it holds the
// attributes, and the remaining items are children. The second input adds the strings '\n  ' and
// '\n' as text children, and these put the circle on a line of its own.
inline constexpr std::string_view kManifestXmlJsonmlDoc = R"md(Convert the given JsonML-encoded value to a string
containing the XML.

```
std.manifestXmlJsonml([
    'svg', { height: 100, width: 100 },
    [
        'circle', {
        cx: 50, cy: 50, r: 40,
        stroke: 'black', 'stroke-width': 3,
        fill: 'red',
        }
    ],
])
```

Yields a string containing this XML (all on one line):

```
<svg height="100" width="100">
    <circle cx="50" cy="50" fill="red" r="40"
    stroke="black" stroke-width="3"></circle>;
</svg>;
```

JsonML is designed to preserve "mixed-mode content" (i.e., textual data outside of or next
to elements). This includes the whitespace needed to avoid having all the XML on one line,
which is meaningful in XML. In order to have whitespace in the XML output, it must be
present in the JsonML input:

```
std.manifestXmlJsonml([
    'svg',
    { height: 100, width: 100 },
    '\n  ',
    [
        'circle',
        {
        cx: 50, cy: 50, r: 40, stroke: 'black',
        'stroke-width': 3, fill: 'red',
        }
    ],
    '\n',
])
```)md";
// Plain keys are written before any header, since in TOML a key belongs to the nearest header
// above it. The subsection is indented once more than its parent, and each element of sectionArray
// gets its own double-bracket header. Keys are sorted, so c comes before k in the last one.
inline constexpr std::string_view kManifestTomlExDoc = R"md(Convert the given object to a TOML form. `indent` is a string containing
one or more whitespaces that are used for indentation:

Example: `std.manifestTomlEx({
key1: "value",
key2: 1,
section: {
a: 1,
b: "str",
c: false,
d: [1, "s", [2, 3]],
subsection: {
k: "v",
},
},
sectionArray: [
{ k: "v1", v: 123 },
{ k: "v2", c: "value2" },
],
}, "  ")` yields `"key1 = \"value\"\nkey2 = 1\n\n[section]\n  a = 1\n  b = \"str\"\n  c = false\n  d = [\n    1,\n    \"s\",\n    [ 2, 3 ]\n  ]\n\n  [section.subsection]\n    k = \"v\"\n\n[[sectionArray]]\n  k = \"v1\"\n  v = 123\n\n[[sectionArray]]\n  c = \"value2\"\n  k = \"v2\""`.)md";
// The index starts at 0, so the three calls compute 0 * 0, 1 * 1 and 2 * 2, and no call is made
// for 3.
inline constexpr std::string_view kMakeArrayDoc = R"md(Create a new array of `sz` elements by calling `func(i)` to initialize
each element. Func is expected to be a function that takes a single parameter, the index of
the element it should initialize.

Example: `std.makeArray(3,function(x) x * x)` yields `[ 0, 1, 4 ]`.)md";
// The array comes first and the element second, the reverse of std.setMember, whose text is
// further down.
inline constexpr std::string_view kMemberDoc = R"md(Returns whether `x` occurs in `arr`.
Argument `arr` may be an array or a string.)md";
inline constexpr std::string_view kCountDoc = R"md(Return the number of times that `x` occurs in `arr`.)md";
// The counterpart of kFindSubstrDoc for arrays: it compares whole elements, so the value 1 in [1,
// 2, 1] gives [0, 2].
inline constexpr std::string_view kFindDoc = R"md(Returns an array that contains the indexes of all occurrences of `value` in
`arr`.)md";
inline constexpr std::string_view kMapDoc = R"md(Apply the given function to every element of the array to form a new array.)md";
// "Above" means std.map, whose text comes just before this one, so the wording depends on that
// order. For ["x"] the function is called as func(0, "x").
inline constexpr std::string_view kMapWithIndexDoc = R"md(Similar to map above, but it also passes to the function the element's
index in the array. The function `func` is expected to take the index as the
first parameter and the element as the second.)md";
// Because filtering comes first, the map function never sees an element that the filter rejects
// and need not handle it.
inline constexpr std::string_view kFilterMapDoc = R"md(It first filters, then maps the given array, using the two functions provided.)md";
// The examples cover more, fewer and no results per element. In the third, 1 gives [3, 2], 2 gives
// nothing and 3 gives [9, 6], which join to [3, 2, 9, 6]. The last one shows the string form,
// where "f" gives "ff" and each "o" gives "oo".
inline constexpr std::string_view kFlatMapDoc = R"md(Apply the given function to every element of `arr` to form a new array then flatten the result.
The argument `arr` must be an array or a string. If `arr` is an array, function `func` must return an array.
If `arr` is a string, function `func` must return an string.

The `std.flatMap` function can be thought of as a generalized `std.map`,
with each element mapped to 0, 1 or more elements.

Example: `std.flatMap(function(x) [x, x], [1, 2, 3])` yields `[ 1, 1, 2, 2, 3, 3 ]`.

Example: `std.flatMap(function(x) if x == 2 then [] else [x], [1, 2, 3])` yields `[ 1, 3 ]`.

Example: `std.flatMap(function(x) if x == 2 then [] else [x * 3, x * 2], [1, 2, 3])` yields `[ 3, 2, 9, 6 ]`.

Example: `std.flatMap(function(x) x+x, "foo")` yields `"ffoooo"`.)md";
inline constexpr std::string_view kFilterDoc = R"md(Return a new array containing all the elements of `arr` for which the
`func` function returns true.)md";
// The running result is the first argument of the function. Subtracting over [1, 2, 3] from 0
// gives ((0 - 1) - 2) - 3 = -6.
inline constexpr std::string_view kFoldlDoc = R"md(Classic foldl function. Calls the function on the result of the previous function call and
each array element, or `init` in the case of the initial element. Traverses the
array from left to right.)md";
// Here the element is the first argument and the running result the second, the other way round
// from foldl. Subtracting over [1, 2, 3] from 0 gives 1 - (2 - (3 - 0)) = 2.
inline constexpr std::string_view kFoldrDoc = R"md(Classic foldr function. Calls the function on the result of the previous function call and
each array element, or `init` in the case of the initial element. Traverses the
array from right to left.)md";
// Both limits are included, so 0 and 3 give four numbers, [0, 1, 2, 3], unlike std.slice, which
// leaves its end out.
inline constexpr std::string_view kRangeDoc = R"md(Return an array of ascending numbers between the two limits, inclusively.)md";
// The copies are joined, not nested: three elements repeated three times give one array of nine.
inline constexpr std::string_view kRepeatDoc = R"md(Repeats an array or a string `what` a number of times specified by an integer `count`.

Example: `std.repeat([1, 2, 3], 3)` yields `[ 1, 2, 3, 1, 2, 3, 1, 2, 3 ]`.

Example: `std.repeat("blah", 2)` yields `"blahblah"`.)md";
// The end index is not included. The second example takes indexes 1, 3 and 5, whose values are 2,
// 4 and 6, and stops before index 6.
inline constexpr std::string_view kSliceDoc = R"md(Selects the elements of an array or a string from `index` to `end` with `step` and returns an array or a string respectively.

Note that it's recommended to use dedicated slicing syntax both for arrays and strings (e.g. `arr[0:4:1]` instead of `std.slice(arr, 0, 4, 1)`).

Example: `std.slice([1, 2, 3, 4, 5, 6], 0, 4, 1)` yields `[ 1, 2, 3, 4 ]`.

Example: `std.slice([1, 2, 3, 4, 5, 6], 1, 6, 2)` yields `[ 2, 4, 6 ]`.

Example: `std.slice("jsonnet", 0, 4, 1)` yields `"json"`.)md";
// The separator goes only between elements, so three strings get two dots and two arrays get one
// [9, 9] between them. A single element comes back without any separator.
inline constexpr std::string_view kJoinDoc = R"md(If `sep` is a string, then `arr` must be an array of strings, in which
case they are concatenated with `sep` used as a delimiter. If `sep`
is an array, then `arr` must be an array of arrays, in which case the arrays are
concatenated in the same way, to produce a single array.

Example: `std.join(".", ["www", "google", "com"])` yields `"www.google.com"`.

Example: `std.join([9, 9], [[1], [2, 3]])` yields `[ 1, 9, 9, 2, 3 ]`.)md";
// Unlike std.join with "\n", the last string gets a newline too: ["a", "b"] gives "a\nb\n".
inline constexpr std::string_view kLinesDoc = R"md(Concatenate an array of strings into a text file with newline characters after each string.
This is suitable for constructing bash scripts and the like.)md";
// Only one level is removed. The third element of the example holds two arrays, and these stay
// arrays in the result; kFlattenDeepArrayDoc describes the function that goes all the way down.
inline constexpr std::string_view kFlattenArraysDoc = R"md(Concatenate an array of arrays into a single array.

Example: `std.flattenArrays([[1, 2], [3, 4], [[5, 6], [7, 8]]])` yields `[ 1, 2, 3, 4, [ 5, 6 ], [ 7, 8 ] ]`.)md";
inline constexpr std::string_view kReverseDoc = R"md(Reverses an array.)md";
// The key is used only for comparing and the elements themselves are returned: sorting ["bbb",
// "a"] with keyF=std.length gives ["a", "bbb"], not the lengths.
inline constexpr std::string_view kSortDoc = R"md(Sorts the array using the <= operator.

Optional argument `keyF` is a single argument function used to extract comparison key from each array element.
Default value is identity function `keyF=function(x) x`.)md";
// Only neighbours are compared, so [1, 2, 1] stays as it is, while [1, 1, 2] becomes [1, 2]. This
// is why the text asks for sorted input when all duplicates have to go.
inline constexpr std::string_view kUniqDoc = R"md(Removes successive duplicates. When given a sorted array, removes all duplicates.

Optional argument `keyF` is a single argument function used to extract comparison key from each array element.
Default value is identity function `keyF=function(x) x`.)md";
// The empty array gives true because no element contradicts the claim; std.any in the next text
// gives false because no element supports it.
inline constexpr std::string_view kAllDoc = R"md(Return true if all elements of `arr` is true, false otherwise. `all([])` evaluates to true.

It's an error if 1) `arr` is not an array, or 2) `arr` contains non-boolean values.)md";
inline constexpr std::string_view kAnyDoc = R"md(Return true if any element of `arr` is true, false otherwise. `any([])` evaluates to false.

It's an error if 1) `arr` is not an array, or 2) `arr` contains non-boolean values.)md";
// Sorting has to come first: [2, 1, 2] sorts to [1, 2, 2] and then loses the second 2, whereas
// std.uniq alone would leave the original unchanged.
inline constexpr std::string_view kSetDoc = R"md(Shortcut for std.uniq(std.sort(arr)).)md";
// Both arguments must already be sets, sorted and without duplicates, as std.set makes them; [1,
// 2] and [2, 3] give [2].
inline constexpr std::string_view kSetInterDoc = R"md(Set intersection operation (values in both a and b).)md";
// In the second example both sides have an element with the key "A", and the result keeps the one
// from the first argument, with v equal to 1. The key decides equality, so the 9999 is dropped
// without an error.
inline constexpr std::string_view kSetUnionDoc = R"md(Set union operation (values in any of `a` or `b`). Note that + on sets will simply
concatenate
the arrays, possibly forming an array that is not a set (due to not being ordered without
duplicates).

Example: `std.setUnion([1, 2], [2, 3])` yields `[ 1, 2, 3 ]`.

Example: `std.setUnion([{n:"A", v:1}, {n:"B"}], [{n:"A", v: 9999}, {n:"C"}], keyF=function(x) x.n)` yields `[ { "n": "A", "v": 1 }, { "n": "B" }, { "n": "C" } ]`.)md";
// The order of the arguments matters: [1, 2] minus [2, 3] gives [1], and the other way round gives
// [3].
inline constexpr std::string_view kSetDiffDoc = R"md(Set difference operation (values in a but not b).)md";
// The array has to be a set, that is, sorted and without duplicates; for an arbitrary array
// std.member is the function to use.
inline constexpr std::string_view kSetMemberDoc = R"md(Returns `true` if x is a member of array, otherwise `false`.)md";
// Three bytes become four characters, so a lone "a" gives "YQ==", two characters of data and two
// of padding.
inline constexpr std::string_view kBase64Doc = R"md(Encodes the given value into a base64 string. The encoding sequence is `A-Za-z0-9+/` with
`=`
to pad the output to a multiple of 4 characters. The value can be a string or an array of
numbers, but the codepoints / numbers must be in the 0 to 255 range. The resulting string
has no line breaks.)md";
// The padding is not part of the data: "YQ==" has four characters but decodes to the single byte
// [97].
inline constexpr std::string_view kBase64DecodeBytesDoc = R"md(Decodes the given base64 string into an array of bytes (number values). Currently assumes
the input string has no linebreaks and is padded to a multiple of 4 (with the = character).
In other words, it consumes the output of std.base64().)md";
// Naively means that every byte becomes one codepoint. The UTF-8 bytes 195 and 169 of "é"
// therefore come back as two characters, which is why the notice at the top points to
// std.decodeUTF8.
inline constexpr std::string_view kBase64DecodeDoc = R"md(*Deprecated, use `std.base64DecodeBytes` and decode the string explicitly (e.g. with `std.decodeUTF8`) instead.*

Behaves like std.base64DecodeBytes() except returns a naively encoded string instead of an array of bytes.)md";
// The result is the digest in hexadecimal, 32 digits for its 16 bytes, whatever the length of the
// input.
inline constexpr std::string_view kMd5Doc = R"md(Encodes the given value into an MD5 string.)md";
// In a merge patch null means removal: {a: 1, b: 2} patched with {b: null} gives {a: 1}. A patch
// therefore cannot set a field to null.
inline constexpr std::string_view kMergePatchDoc = R"md(Applies `patch` to `target`
according to RFC7396)md";
// The 3 in the printed line is the line of the first std.trace call in the example, so adding or
// removing a line above it makes the two disagree. The TRACE line goes to stderr and only the
// object below it is the program's output.
inline constexpr std::string_view kTraceDoc = R"md(Outputs the given string `str` to stderr and
returns `rest` as the result.

Example:

```
local conditionalReturn(cond, in1, in2) =
  if (cond) then
      std.trace('cond is true returning '
              + std.toString(in1), in1)
  else
      std.trace('cond is false returning '
              + std.toString(in2), in2);

{
    a: conditionalReturn(true, { b: true }, { c: false }),
}
```

Prints:

```
TRACE: test.jsonnet:3 cond is true returning {"b": true}
{
    "a": {
        "b": true
    }
}
```)md";

// Functions and fields of the current library that the original entries lack.
// Each text begins with the version that introduced it.
inline constexpr std::string_view kIsNullDoc = R"md(Available since version 0.22.0.

Returns true if the given value is null, false otherwise.)md";
// For example, 8 gives 3, as 2 * 2 * 2 = 8.
inline constexpr std::string_view kLog2Doc = R"md(Available since version 0.21.0.

Returns the base-2 logarithm of `x`.)md";
inline constexpr std::string_view kLog10Doc = R"md(Available since version 0.21.0.

Returns the base-10 logarithm of `x`.)md";
// The y argument comes first. For y = 1 and x = -1 the result is three quarters of pi, while the
// arc tangent of the bare quotient -1 would be minus a quarter of pi.
inline constexpr std::string_view kAtan2Doc = R"md(Available since version 0.21.0.

Returns the arc tangent of `y / x`, using the signs of both to choose the quadrant of the
result.)md";
// 180 degrees give pi, and std.rad2deg in the next text turns pi back into 180.
inline constexpr std::string_view kDeg2radDoc = R"md(Available since version 0.21.0.

Converts the angle `x` from degrees to radians.)md";
inline constexpr std::string_view kRad2degDoc = R"md(Available since version 0.21.0.

Converts the angle `x` from radians to degrees.)md";
// The sides 3 and 4 give 5, from the square root of 9 + 16.
inline constexpr std::string_view kHypotDoc = R"md(Available since version 0.21.0.

Returns the length of the hypotenuse of a right triangle whose other sides are `a` and `b`,
`std.sqrt(a * a + b * b)`.)md";
// The fraction is ignored, so 2.5 counts as even because of its 2, and 3.7 is odd under the next
// text because of its 3.
inline constexpr std::string_view kIsEvenDoc = R"md(Available since version 0.21.0.

Returns `true` if the integral part of the number `x` is even, otherwise `false`.)md";
inline constexpr std::string_view kIsOddDoc = R"md(Available since version 0.21.0.

Returns `true` if the integral part of the number `x` is odd, otherwise `false`.)md";
// The opposite of std.isDecimal below: 2.0 is whole and 2.5 is not.
inline constexpr std::string_view kIsIntegerDoc = R"md(Available since version 0.21.0.

Returns `true` if the number `x` is a whole number, otherwise `false`.)md";
inline constexpr std::string_view kIsDecimalDoc = R"md(Available since version 0.21.0.

Returns `true` if the number `x` has a fractional part, otherwise `false`.)md";
// As with kThisFileDoc, the text has to say that this name is read as std.pi, without parentheses.
inline constexpr std::string_view kPiDoc = R"md(Available since version 0.21.0.

Note that this is a field. It holds the mathematical constant π as a number.)md";
inline constexpr std::string_view kIsEmptyDoc = R"md(Available since version 0.20.0.

Returns true if the given string is of zero length.)md";
// Takes no list of characters, unlike std.stripChars, and leaves whitespace between words alone: "
// a b " gives "a b".
inline constexpr std::string_view kTrimDoc = R"md(Available since version 0.21.0.

Returns a copy of string after eliminating leading and trailing whitespaces.)md";
inline constexpr std::string_view kEqualsIgnoreCaseDoc = R"md(Available since version 0.21.0.

Returns true if the the given `str1` is equal to `str2` by doing case insensitive comparison, false otherwise.)md";
// The table is in a code fence because Markdown would otherwise turn an entity such as &lt; back
// into the character it stands for, and both columns would look the same.
inline constexpr std::string_view kEscapeStringXmlDoc = R"md(Available since version 0.10.0.

Convert `str` to allow it to be embedded in XML (or HTML). The following replacements are made:

```
{
  "<": "&lt;",
  ">": "&gt;",
  "&": "&amp;",
  "\"": "&quot;",
  "'": "&apos;",
}
```)md";
// The layout is that of the first example in kManifestJsonExDoc, which passes the same four
// spaces.
inline constexpr std::string_view kManifestJsonDoc = R"md(Available since version 0.10.0.

Convert the given object to a JSON form. Under the covers,
it calls `std.manifestJsonEx` with a 4-space indent.)md";
// The nesting depth does not matter: ["a", ["b", ["c"]]] gives "abc".
inline constexpr std::string_view kDeepJoinDoc = R"md(Available since version 0.10.0.

Concatenate an array containing strings and arrays to form a single string. If `arr` is
a string, it is returned unchanged. If it is an array, it is flattened and the string elements are
concatenated together with no separator.)md";
// Where std.flattenArrays removes one level, this removes all of them: [1, [2, [3]]] gives [1, 2,
// 3], and plain values may stand beside arrays.
inline constexpr std::string_view kFlattenDeepArrayDoc = R"md(Available since version 0.21.0.

Concatenate an array containing values and arrays into a single flattened array.)md";
inline constexpr std::string_view kSumDoc = R"md(Available since version 0.20.0.

Return sum of all element in `arr`.)md";
// The element is returned, not its key: for ["abc", "d"] with keyF=std.length the keys are 3 and
// 1, and the result is "d".
inline constexpr std::string_view kMinArrayDoc = R"md(Available since version 0.21.0.

Return the minimum of all elements in `arr`. If `keyF` is provided, it is called on each element
of the array and should return a comparator value, and in this case `minArray` will return an element
with the minimum comparator value. If `onEmpty` is provided, and `arr` is empty, then
`minArray` will return the provided `onEmpty` value. If `onEmpty` is not provided,
then an empty `arr` will raise an error.)md";
// Worded like kMinArrayDoc apart from the direction, so the two should be edited together; its
// example ["abc", "d"] with keyF=std.length gives "abc" here.
inline constexpr std::string_view kMaxArrayDoc = R"md(Available since version 0.21.0.

Return the maximum of all elements in `arr`. If `keyF` is provided, it is called on each element
of the array and should return a comparator value, and in this case `maxArray` will return an element
with the maximum comparator value. If `onEmpty` is provided, and `arr` is empty, then
`maxArray` will return the provided `onEmpty` value. If `onEmpty` is not provided,
then an empty `arr` will raise an error.)md";
inline constexpr std::string_view kContainsDoc = R"md(Available since version 0.21.0.

Return true if given `elem` is present in `arr`, false otherwise.)md";
// The sum divided by the number of elements, so [1, 2, 6] gives 9 / 3 = 3.
inline constexpr std::string_view kAvgDoc = R"md(Available since version 0.21.0.

Return average of all element in `arr`.)md";
// Later duplicates stay: removing 1 from [1, 2, 1] gives [2, 1].
inline constexpr std::string_view kRemoveDoc = R"md(Available since version 0.21.0.

Remove first occurrence of `elem` from `arr`.)md";
// The index counts from 0, so index 1 of [1, 2, 3] removes the 2 and gives [1, 3].
inline constexpr std::string_view kRemoveAtDoc = R"md(Available since version 0.21.0.

Remove element at `idx` index from `arr`.)md";
inline constexpr std::string_view kObjectKeysValuesDoc = R"md(Available since version 0.20.0.

Returns an array of objects from the given object, each object having two fields:
`key` (string) and `value` (object). Does not include hidden fields.)md";
inline constexpr std::string_view kObjectKeysValuesAllDoc = R"md(Available since version 0.20.0.

As `std.objectKeysValues` but also includes hidden fields.)md";
// Jsonnet values never change, so the object passed in still has the key afterwards.
inline constexpr std::string_view kObjectRemoveKeyDoc = R"md(Available since version 0.21.0.

Returns a new object after removing the given key from object.)md";
// The digest is written in hexadecimal, 40 digits for SHA1, 64 for SHA-256 and 128 for SHA-512.
// The closing sentence about availability is repeated in each hash text because every entry is
// read on its own.
inline constexpr std::string_view kSha1Doc = R"md(Available since version 0.21.0.

Encodes the given value into an SHA1 string.

This function is only available in Go version of jsonnet.)md";
inline constexpr std::string_view kSha256Doc = R"md(Available since version 0.21.0.

Encodes the given value into an SHA256 string.

This function is only available in Go version of jsonnet.)md";
inline constexpr std::string_view kSha512Doc = R"md(Available since version 0.21.0.

Encodes the given value into an SHA512 string.

This function is only available in Go version of jsonnet.)md";
inline constexpr std::string_view kSha3Doc = R"md(Available since version 0.21.0.

Encodes the given value into an SHA3 string.

This function is only available in Go version of jsonnet.)md";
// True when exactly one argument is true; for two booleans this is the same as a != b.
inline constexpr std::string_view kXorDoc = R"md(Available since version 0.20.0.

Returns the xor of the two given booleans.)md";
// The negation of std.xor, so two false arguments give true, the same as a == b.
inline constexpr std::string_view kXnorDoc = R"md(Available since version 0.20.0.

Returns the xnor of the two given booleans.)md";

// Functions of the library installed with this project (0.18.0) that neither
// reference describes; their texts follow the library's own definitions.
inline constexpr std::string_view kEqualsDoc = R"md(Part of the standard library of Jsonnet 0.18.0, but not described in its reference.

What the `==` operator is desugared to: `true` if `a` and `b` are equal, otherwise `false`.
Arrays are compared element by element and objects field by field, visible fields only.)md";
// Indenting is the only choice it makes for the caller, and the example in kManifestTomlExDoc,
// which also passes two spaces, shows the layout.
inline constexpr std::string_view kManifestTomlDoc = R"md(Part of the standard library of Jsonnet 0.18.0, but not described in its reference.

Convert the given object to a TOML form, indented by two spaces: the same as
`std.manifestTomlEx(value, '  ')`.)md";
// The sign rule shows with negative numbers: -5 and 3 give -2, not 1.
inline constexpr std::string_view kModuloDoc = R"md(Part of the standard library of Jsonnet 0.18.0, but not described in its reference.

Returns the remainder of the number `a` divided by the number `b`, with the sign of `a`.
`std.mod(a, b)`, to which the `%` operator is desugared, calls it when both are numbers.)md";
inline constexpr std::string_view kNativeDoc = R"md(Part of the standard library of Jsonnet 0.18.0, but not described in its reference.

Returns the native function registered under `name` by the program that runs Jsonnet (a
custom execution environment), or `null` when there is none.)md";
// For {b: 1, a:: 2} the result is ["b"] when inc_hidden is false and ["a", "b"] when it is true.
inline constexpr std::string_view kObjectFieldsExDoc = R"md(Part of the standard library of Jsonnet 0.18.0, but not described in its reference.

Returns the names of the fields of `obj` as a sorted array of strings, including hidden fields
only when `inc_hidden` is `true`. `std.objectFields` and `std.objectFieldsAll` call it.)md";
// For {a:: 1} and "a" the last argument alone decides between false and true.
inline constexpr std::string_view kObjectHasExDoc = R"md(Part of the standard library of Jsonnet 0.18.0, but not described in its reference.

Returns `true` if the object `obj` has the field `f`, otherwise `false`; a hidden field counts
only when `inc_hidden` is `true`. `std.objectHas` and `std.objectHasAll` call it, and the `in`
operator is desugared to it.)md";
// Values of different types are simply unequal, so 1 and "1" give false without an error. Arrays
// and objects are left to std.equals, which walks through their contents.
inline constexpr std::string_view kPrimitiveEqualsDoc = R"md(Part of the standard library of Jsonnet 0.18.0, but not described in its reference.

Returns `true` if `a` and `b` are the same string, number, boolean or `null`, otherwise `false`.
Raises an error when both are arrays, objects or functions.)md";
// Only the part after the last slash changes. A path without a slash has a single part, so
// 'c.jsonnet' with 'd.jsonnet' gives "d.jsonnet".
inline constexpr std::string_view kResolvePathDoc = R"md(Part of the standard library of Jsonnet 0.18.0, but not described in its reference.

Replaces the last `/`-separated part of the path `f` with `r`.

Example: `std.resolvePath('a/b/c.jsonnet', 'd.jsonnet')` yields `"a/b/d.jsonnet"`.)md";

}  // namespace quorvex::analysis::stdlib_docs
