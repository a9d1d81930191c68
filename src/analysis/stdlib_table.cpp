// The standard-library catalogue as constant data: signatures here, texts in
// stdlib_docs.hpp.
#include "analysis/stdlib_table.hpp"

#include "analysis/stdlib_docs.hpp"

namespace quorvex::analysis {
namespace {

namespace doc = stdlib_docs;

// Type names as the value model spells them; "" is any.
constexpr std::string_view kAny = "";
// These spellings are compared or displayed as data, so they must stay exact: "bool" for "boolean"
// would be a different type. The same constants fill both the parameter types here and the result
// column of kTable.
constexpr std::string_view kString = "string";
constexpr std::string_view kNumber = "number";
constexpr std::string_view kBoolean = "boolean";
constexpr std::string_view kArray = "array";
constexpr std::string_view kObject = "object";
// Jsonnet also has a null type, but no constant stands for it here; parameters that accept null
// are either left untyped or marked through their default kind.
constexpr std::string_view kFunction = "function";

// Builds a parameter without a default, which the caller has to supply. Leaving out the type gives
// kAny, so Param("x") becomes {"x", "", kNone, "", ""}. The views are stored, not copied into
// owned text; since the lists are constexpr, the arguments must have static storage, as string
// literals do.
constexpr StdParamEntry Param(std::string_view name, std::string_view type = kAny) {
  return {name, type, StdDefault::kNone, "", ""};
}
// Builds a parameter the caller may omit. For null, true and false the kind alone tells the
// default and value stays empty; value carries text just for StdDefault::kString. An empty value
// therefore does not mean that there is no default: kind must be checked first.
constexpr StdParamEntry Defaulted(std::string_view name, std::string_view type, StdDefault kind,
                                  std::string_view value = "") {
  // The order follows the members of StdParamEntry: name, type, default kind, default text, then a
  // signature hint that both helpers leave empty. Type and value are both string views, so
  // swapping them would still compile.
  return {name, type, kind, value, ""};
}

// Short names for the default kinds used in the lists below. StdDefault::kString has to be written
// in full, because the plain kString in this namespace is already the type name "string".
constexpr auto kNull = StdDefault::kNull;
constexpr auto kTrue = StdDefault::kTrue;
constexpr auto kFalse = StdDefault::kFalse;

// Parameter lists, named after their parameters; shared by every entry of the
// same shape.
constexpr StdParamEntry kX[] = {Param("x")};
// Differs from kX just by its type. The typed and untyped lists are kept apart because type and
// isNumber must accept any value, while extVar takes a string.
constexpr StdParamEntry kXString[] = {Param("x", kString)};
constexpr StdParamEntry kXNumber[] = {Param("x", kNumber)};
// Same type as kXNumber but a different parameter name. Jsonnet allows arguments to be passed by
// name, so std.abs(n=-1) and std.floor(x=1.5) each need their own spelling, and merging the two
// lists would give one of them a wrong name.
constexpr StdParamEntry kNNumber[] = {Param("n", kNumber)};
constexpr StdParamEntry kA[] = {Param("a")};
// Shared by md5 and the sha functions, so a type added here changes all of their signatures at
// once.
constexpr StdParamEntry kS[] = {Param("s")};
constexpr StdParamEntry kV[] = {Param("v")};
constexpr StdParamEntry kValue[] = {Param("value")};
// Untyped on both sides, since assertEqual, equals and primitiveEquals compare values of any type.
// The numeric and string variants below serve functions such as max and startsWith.
constexpr StdParamEntry kAB[] = {Param("a"), Param("b")};
constexpr StdParamEntry kABNumbers[] = {Param("a", kNumber), Param("b", kNumber)};
constexpr StdParamEntry kABStrings[] = {Param("a", kString), Param("b", kString)};
// Base first, exponent second, as pow needs: pow(2, 3) is 8, while the swapped order would give 9.
constexpr StdParamEntry kXNNumbers[] = {Param("x", kNumber), Param("n", kNumber)};
// The y coordinate comes first, as is usual for atan2: atan2(1, 0) is half of pi, but with the
// arguments swapped it is 0.
constexpr StdParamEntry kYXNumbers[] = {Param("y", kNumber), Param("x", kNumber)};
constexpr StdParamEntry kXYBooleans[] = {Param("x", kBoolean), Param("y", kBoolean)};
// The most widely shared list. It fixes the argument only; the result type stands in each kTable
// entry, so codepoint can return a number, stringChars an array and isEmpty a boolean from the
// same list. Renaming or retyping the parameter affects all of these entries.
constexpr StdParamEntry kStr[] = {Param("str", kString)};
// vals is untyped because format accepts an array, an object or a single value to fill in.
constexpr StdParamEntry kStrVals[] = {Param("str", kString), Param("vals")};
constexpr StdParamEntry kStrChars[] = {Param("str", kString), Param("chars", kString)};
constexpr StdParamEntry kStrC[] = {Param("str", kString), Param("c", kString)};
// Serves both splitLimit and splitLimitR, which differ in the end they count from. With "a,b,c",
// "," and 1, the first gives ["a", "b,c"] and the second ["a,b", "c"].
constexpr StdParamEntry kStrCMaxsplits[] = {Param("str", kString), Param("c", kString), Param("maxsplits", kNumber)};
// The third parameter is a length, not an end position: substr("hello", 1, 3) is "ell". Compare
// kSlice, which takes an end index.
constexpr StdParamEntry kStrFromLen[] = {Param("str", kString), Param("from", kNumber), Param("len", kNumber)};
// Here from and to are texts, the one to search for and its replacement. kFromTo uses the same two
// names for the numeric bounds of range, so the lists are not interchangeable.
constexpr StdParamEntry kStrFromTo[] = {Param("str", kString), Param("from", kString), Param("to", kString)};
// rest is untyped because trace returns it unchanged after printing str; the entry's result is
// kAny for the same reason.
constexpr StdParamEntry kStrRest[] = {Param("str", kString), Param("rest")};
constexpr StdParamEntry kStr1Str2[] = {Param("str1", kString), Param("str2", kString)};
// The pattern precedes the text to search, unlike the other string lists here, which put the
// subject string first.
constexpr StdParamEntry kPatStr[] = {Param("pat", kString), Param("str", kString)};
constexpr StdParamEntry kO[] = {Param("o", kObject)};
constexpr StdParamEntry kOF[] = {Param("o", kObject), Param("f", kString)};
// Two required parameters followed by two optional ones, so get(o, f) is a complete call: a
// missing field then yields null and hidden fields are included.
constexpr StdParamEntry kGet[] = {
    Param("o", kObject), Param("f", kString), Defaulted("default", kAny, kNull), Defaulted("inc_hidden", kAny, kTrue)};
constexpr StdParamEntry kObjKey[] = {Param("obj", kObject), Param("key", kString)};
// inc_hidden has no default here or in kObjFIncHidden, so objectFieldsEx and objectHasEx need it
// spelled out, whereas kGet lets the caller omit it.
constexpr StdParamEntry kObjIncHidden[] = {Param("obj", kObject), Param("inc_hidden", kBoolean)};
constexpr StdParamEntry kObjFIncHidden[] = {Param("obj", kObject), Param("f", kString), Param("inc_hidden", kBoolean)};
constexpr StdParamEntry kFuncObj[] = {Param("func", kFunction), Param("obj", kObject)};
// The function comes before the array for map, mapWithIndex, flatMap and filter. The callback's
// own arity is not recorded: mapWithIndex passes an index and an element, map just the element,
// yet both share this list.
constexpr StdParamEntry kFuncArr[] = {Param("func", kFunction), Param("arr", kArray)};
constexpr StdParamEntry kFilterMap[] = {
    Param("filter_func", kFunction), Param("map_func", kFunction), Param("arr", kArray)};
// The first parameter is written as a full initializer because neither helper can set the fifth
// member, the signature hint. The hint shows the callback's argument order, with the accumulator
// first.
constexpr StdParamEntry kFoldl[] = {
    {"func", kFunction, StdDefault::kNone, "", "function(agg, x) -> agg"}, Param("arr", kArray), Param("init")};
// Not shared with kFoldl although names and types agree: foldr calls its function with the element
// first and the accumulator second, so the hint given for foldl would be false here.
constexpr StdParamEntry kFoldr[] = {Param("func", kFunction), Param("arr", kArray), Param("init")};
// The value comes first, then the lower and upper bounds: clamp(-3, 0, 5) is 0 and clamp(9, 0, 5)
// is 5.
constexpr StdParamEntry kXMinValMaxVal[] = {Param("x"), Param("minVal"), Param("maxVal")};
constexpr StdParamEntry kArr[] = {Param("arr", kArray)};
// deepJoin also accepts a plain string, so its parameter keeps the name arr but has no array type.
constexpr StdParamEntry kArrUntyped[] = {Param("arr")};
// Despite the plural name this is one array, the one that reverse turns around.
constexpr StdParamEntry kArrs[] = {Param("arrs", kArray)};
constexpr StdParamEntry kArrX[] = {Param("arr", kArray), Param("x")};
// Same shape as kArrX, but contains and remove call the second parameter elem where member and
// count call it x; calls with named arguments depend on the difference.
constexpr StdParamEntry kArrElem[] = {Param("arr", kArray), Param("elem")};
constexpr StdParamEntry kArrIdx[] = {Param("arr", kArray), Param("idx", kNumber)};
// keyF has type function but defaults to null, so a default need not have the declared type. Code
// that checks or prints defaults must go by the kind and not derive it from the type.
constexpr StdParamEntry kArrKeyF[] = {Param("arr", kArray), Defaulted("keyF", kFunction, kNull)};
// Both optional parameters default to null, and keyF comes first, so passing onEmpty alone
// requires naming it: minArray(arr, onEmpty=0). A lone second argument would be taken as keyF.
constexpr StdParamEntry kArrKeyFOnEmpty[] = {
    Param("arr", kArray), Defaulted("keyF", kFunction, kNull), Defaulted("onEmpty", kAny, kNull)};
constexpr StdParamEntry kSetAB[] = {Param("a", kArray), Param("b", kArray), Defaulted("keyF", kFunction, kNull)};
// The element precedes the array, the reverse of kArrX, so setMember(x, arr) and member(arr, x)
// take their first two arguments in opposite order.
constexpr StdParamEntry kSetMember[] = {Param("x"), Param("arr", kArray), Defaulted("keyF", kFunction, kNull)};
// find takes the value first and the array second, unlike member and count, which is why it cannot
// use kArrX.
constexpr StdParamEntry kValueArr[] = {Param("value"), Param("arr", kArray)};
constexpr StdParamEntry kSzFunc[] = {Param("sz", kNumber), Param("func", kFunction)};
// Both bounds are included in the result: range(5, 8) is [5, 6, 7, 8].
constexpr StdParamEntry kFromTo[] = {Param("from", kNumber), Param("to", kNumber)};
// what is untyped because repeat accepts a string or an array, and the result, being of the same
// type, is kAny in the table.
constexpr StdParamEntry kWhatCount[] = {Param("what"), Param("count", kNumber)};
// indexable may be a string or an array, so it and the result of slice are untyped. The end index
// is exclusive: slice("hello", 1, 4, 1) is "ell".
constexpr StdParamEntry kSlice[] = {
    Param("indexable"), Param("index", kNumber), Param("end", kNumber), Param("step", kNumber)};
constexpr StdParamEntry kSepArr[] = {Param("sep", kString), Param("arr", kArray)};
constexpr StdParamEntry kIni[] = {Param("ini")};
constexpr StdParamEntry kConf[] = {Param("conf")};
constexpr StdParamEntry kInput[] = {Param("input")};
constexpr StdParamEntry kTargetPatch[] = {Param("target"), Param("patch")};
constexpr StdParamEntry kName[] = {Param("name", kString)};
constexpr StdParamEntry kFR[] = {Param("f", kString), Param("r", kString)};
// value and indent are required, the other two optional. This is the one list whose defaults carry
// text, through StdDefault::kString. The default of newline is the single newline character
// itself, not a backslash and an n, so it has to be escaped wherever it is shown as source.
constexpr StdParamEntry kManifestJsonEx[] = {
    Param("value"),
    Param("indent", kString),
    Defaulted("newline", kString, StdDefault::kString, "\n"),
    Defaulted("key_val_sep", kString, StdDefault::kString, ":"),
};
constexpr StdParamEntry kManifestYamlDoc[] = {
    Param("value"), Defaulted("indent_array_in_object", kAny, kFalse), Defaulted("quote_keys", kAny, kTrue)};
// c_document_end sits before quote_keys, so quote_keys is the fourth argument here but the third
// in kManifestYamlDoc. The same positional call means different things to the two functions, and
// the order must not be evened out.
constexpr StdParamEntry kManifestYamlStream[] = {
    Param("value"),
    Defaulted("indent_array_in_object", kAny, kFalse),
    Defaulted("c_document_end", kAny, kFalse),
    Defaulted("quote_keys", kAny, kTrue),
};
// Both parameters are required, so manifestTomlEx cannot be called without an indent; manifestToml
// takes the value alone through kValue.
constexpr StdParamEntry kTomlIndent[] = {Param("toml"), Param("indent", kString)};

// An entry without parameters is a field of `std` holding a value (thisFile,
// pi): every function of the library takes at least one argument.
constexpr StdFunctionEntry kTable[] = {
    // The original catalogue, in its order.
    {"extVar", kXString, kAny, doc::kExtVarDoc},
    {"thisFile", {}, kString, doc::kThisFileDoc},
    {"type", kX, kString, doc::kTypeDoc},
    {"isObject", kX, kBoolean, doc::kIsObjectDoc},
    {"isNumber", kX, kBoolean, doc::kIsNumberDoc},
    {"isString", kX, kBoolean, doc::kIsStringDoc},
    {"isBoolean", kX, kBoolean, doc::kIsBooleanDoc},
    {"isArray", kX, kBoolean, doc::kIsArrayDoc},
    {"isFunction", kX, kBoolean, doc::kIsFunctionDoc},
    {"length", kX, kNumber, doc::kLengthDoc},
    {"get", kGet, kAny, doc::kGetDoc},
    {"objectHas", kOF, kBoolean, doc::kObjectHasDoc},
    {"objectFields", kO, kArray, doc::kObjectFieldsDoc},
    {"objectValues", kO, kArray, doc::kObjectValuesDoc},
    {"objectHasAll", kOF, kBoolean, doc::kObjectHasAllDoc},
    {"objectFieldsAll", kO, kArray, doc::kObjectFieldsAllDoc},
    {"objectValuesAll", kO, kArray, doc::kObjectValuesAllDoc},
    {"prune", kA, kAny, doc::kPruneDoc},
    {"mapWithKey", kFuncObj, kObject, doc::kMapWithKeyDoc},
    {"clamp", kXMinValMaxVal, kAny, doc::kClampDoc},
    {"assertEqual", kAB, kBoolean, doc::kAssertEqualDoc},
    {"toString", kA, kString, doc::kToStringDoc},
    {"codepoint", kStr, kNumber, doc::kCodepointDoc},
    {"char", kNNumber, kString, doc::kCharDoc},
    {"substr", kStrFromLen, kString, doc::kSubstrDoc},
    {"findSubstr", kPatStr, kArray, doc::kFindSubstrDoc},
    {"startsWith", kABStrings, kBoolean, doc::kStartsWithDoc},
    {"endsWith", kABStrings, kBoolean, doc::kEndsWithDoc},
    {"stripChars", kStrChars, kString, doc::kStripCharsDoc},
    {"lstripChars", kStrChars, kString, doc::kLstripCharsDoc},
    {"rstripChars", kStrChars, kString, doc::kRstripCharsDoc},
    {"split", kStrC, kArray, doc::kSplitDoc},
    {"splitLimit", kStrCMaxsplits, kArray, doc::kSplitLimitDoc},
    {"splitLimitR", kStrCMaxsplits, kArray, doc::kSplitLimitRDoc},
    {"strReplace", kStrFromTo, kString, doc::kStrReplaceDoc},
    {"asciiUpper", kStr, kString, doc::kAsciiUpperDoc},
    {"asciiLower", kStr, kString, doc::kAsciiLowerDoc},
    {"stringChars", kStr, kArray, doc::kStringCharsDoc},
    {"format", kStrVals, kString, doc::kFormatDoc},
    {"escapeStringBash", kStr, kString, doc::kEscapeStringBashDoc},
    {"escapeStringDollars", kStr, kString, doc::kEscapeStringDollarsDoc},
    {"escapeStringJson", kStr, kString, doc::kEscapeStringJsonDoc},
    {"escapeStringPython", kStr, kString, doc::kEscapeStringPythonDoc},
    {"parseInt", kStr, kNumber, doc::kParseIntDoc},
    {"parseOctal", kStr, kNumber, doc::kParseOctalDoc},
    {"parseHex", kStr, kNumber, doc::kParseHexDoc},
    {"parseJson", kStr, kAny, doc::kParseJsonDoc},
    {"parseYaml", kStr, kAny, doc::kParseYamlDoc},
    {"encodeUTF8", kStr, kArray, doc::kEncodeUTF8Doc},
    {"decodeUTF8", kArr, kString, doc::kDecodeUTF8Doc},
    {"manifestIni", kIni, kString, doc::kManifestIniDoc},
    {"manifestPython", kV, kString, doc::kManifestPythonDoc},
    {"manifestPythonVars", kConf, kString, doc::kManifestPythonVarsDoc},
    {"manifestJsonEx", kManifestJsonEx, kString, doc::kManifestJsonExDoc},
    {"manifestJsonMinified", kValue, kString, doc::kManifestJsonMinifiedDoc},
    {"manifestYamlDoc", kManifestYamlDoc, kString, doc::kManifestYamlDocDoc},
    {"manifestYamlStream", kManifestYamlStream, kString, doc::kManifestYamlStreamDoc},
    {"manifestXmlJsonml", kValue, kString, doc::kManifestXmlJsonmlDoc},
    {"manifestTomlEx", kTomlIndent, kString, doc::kManifestTomlExDoc},
    {"makeArray", kSzFunc, kArray, doc::kMakeArrayDoc},
    {"member", kArrX, kBoolean, doc::kMemberDoc},
    {"count", kArrX, kNumber, doc::kCountDoc},
    {"find", kValueArr, kArray, doc::kFindDoc},
    {"map", kFuncArr, kArray, doc::kMapDoc},
    {"mapWithIndex", kFuncArr, kArray, doc::kMapWithIndexDoc},
    {"filterMap", kFilterMap, kArray, doc::kFilterMapDoc},
    {"flatMap", kFuncArr, kArray, doc::kFlatMapDoc},
    {"filter", kFuncArr, kArray, doc::kFilterDoc},
    {"foldl", kFoldl, kAny, doc::kFoldlDoc},
    {"foldr", kFoldr, kAny, doc::kFoldrDoc},
    {"range", kFromTo, kArray, doc::kRangeDoc},
    {"repeat", kWhatCount, kAny, doc::kRepeatDoc},
    {"slice", kSlice, kAny, doc::kSliceDoc},
    {"join", kSepArr, kString, doc::kJoinDoc},
    {"lines", kArr, kString, doc::kLinesDoc},
    {"flattenArrays", kArr, kArray, doc::kFlattenArraysDoc},
    {"reverse", kArrs, kArray, doc::kReverseDoc},
    {"sort", kArrKeyF, kArray, doc::kSortDoc},
    {"uniq", kArrKeyF, kArray, doc::kUniqDoc},
    {"all", kArr, kBoolean, doc::kAllDoc},
    {"any", kArr, kBoolean, doc::kAnyDoc},
    {"set", kArrKeyF, kArray, doc::kSetDoc},
    {"setInter", kSetAB, kArray, doc::kSetInterDoc},
    {"setUnion", kSetAB, kArray, doc::kSetUnionDoc},
    {"setDiff", kSetAB, kArray, doc::kSetDiffDoc},
    {"setMember", kSetMember, kBoolean, doc::kSetMemberDoc},
    {"base64", kInput, kString, doc::kBase64Doc},
    {"base64DecodeBytes", kStr, kAny, doc::kBase64DecodeBytesDoc},
    {"base64Decode", kStr, kAny, doc::kBase64DecodeDoc},
    {"md5", kS, kString, doc::kMd5Doc},
    {"mergePatch", kTargetPatch, kAny, doc::kMergePatchDoc},
    {"trace", kStrRest, kAny, doc::kTraceDoc},
    {"abs", kNNumber, kNumber, ""},
    {"sign", kNNumber, kNumber, ""},
    {"max", kABNumbers, kNumber, ""},
    {"min", kABNumbers, kNumber, ""},
    {"mod", kABNumbers, kNumber, ""},
    {"pow", kXNNumbers, kNumber, ""},
    {"exp", kXNumber, kNumber, ""},
    {"log", kXNumber, kNumber, ""},
    {"exponent", kXNumber, kNumber, ""},
    {"mantissa", kXNumber, kNumber, ""},
    {"floor", kXNumber, kNumber, ""},
    {"ceil", kXNumber, kNumber, ""},
    {"sqrt", kXNumber, kNumber, ""},
    {"sin", kXNumber, kNumber, ""},
    {"cos", kXNumber, kNumber, ""},
    {"tan", kXNumber, kNumber, ""},
    {"asin", kXNumber, kNumber, ""},
    {"acos", kXNumber, kNumber, ""},
    {"atan", kXNumber, kNumber, ""},
    {"round", kXNumber, kNumber, ""},

    // Added by later versions of the library, in the order of its reference.
    {"isNull", kX, kBoolean, doc::kIsNullDoc},
    {"log2", kXNumber, kNumber, doc::kLog2Doc},
    {"log10", kXNumber, kNumber, doc::kLog10Doc},
    {"atan2", kYXNumbers, kNumber, doc::kAtan2Doc},
    {"deg2rad", kXNumber, kNumber, doc::kDeg2radDoc},
    {"rad2deg", kXNumber, kNumber, doc::kRad2degDoc},
    {"hypot", kABNumbers, kNumber, doc::kHypotDoc},
    {"isEven", kXNumber, kBoolean, doc::kIsEvenDoc},
    {"isOdd", kXNumber, kBoolean, doc::kIsOddDoc},
    {"isInteger", kXNumber, kBoolean, doc::kIsIntegerDoc},
    {"isDecimal", kXNumber, kBoolean, doc::kIsDecimalDoc},
    {"pi", {}, kNumber, doc::kPiDoc},
    {"isEmpty", kStr, kBoolean, doc::kIsEmptyDoc},
    {"trim", kStr, kString, doc::kTrimDoc},
    {"equalsIgnoreCase", kStr1Str2, kBoolean, doc::kEqualsIgnoreCaseDoc},
    {"escapeStringXml", kStr, kString, doc::kEscapeStringXmlDoc},
    {"manifestJson", kValue, kString, doc::kManifestJsonDoc},
    {"deepJoin", kArrUntyped, kString, doc::kDeepJoinDoc},
    {"flattenDeepArray", kValue, kArray, doc::kFlattenDeepArrayDoc},
    {"sum", kArr, kNumber, doc::kSumDoc},
    {"minArray", kArrKeyFOnEmpty, kAny, doc::kMinArrayDoc},
    {"maxArray", kArrKeyFOnEmpty, kAny, doc::kMaxArrayDoc},
    {"contains", kArrElem, kBoolean, doc::kContainsDoc},
    {"avg", kArr, kNumber, doc::kAvgDoc},
    {"remove", kArrElem, kArray, doc::kRemoveDoc},
    {"removeAt", kArrIdx, kArray, doc::kRemoveAtDoc},
    {"objectKeysValues", kO, kArray, doc::kObjectKeysValuesDoc},
    {"objectKeysValuesAll", kO, kArray, doc::kObjectKeysValuesAllDoc},
    {"objectRemoveKey", kObjKey, kObject, doc::kObjectRemoveKeyDoc},
    {"sha1", kS, kString, doc::kSha1Doc},
    {"sha256", kS, kString, doc::kSha256Doc},
    {"sha512", kS, kString, doc::kSha512Doc},
    {"sha3", kS, kString, doc::kSha3Doc},
    {"xor", kXYBooleans, kBoolean, doc::kXorDoc},
    {"xnor", kXYBooleans, kBoolean, doc::kXnorDoc},

    // In the installed library but in neither reference; parameters as the
    // library itself declares them.
    {"equals", kAB, kBoolean, doc::kEqualsDoc},
    {"manifestToml", kValue, kString, doc::kManifestTomlDoc},
    {"modulo", kABNumbers, kNumber, doc::kModuloDoc},
    {"native", kName, kAny, doc::kNativeDoc},
    {"objectFieldsEx", kObjIncHidden, kArray, doc::kObjectFieldsExDoc},
    {"objectHasEx", kObjFIncHidden, kBoolean, doc::kObjectHasExDoc},
    {"primitiveEquals", kAB, kBoolean, doc::kPrimitiveEqualsDoc},
    {"resolvePath", kFR, kString, doc::kResolvePathDoc},
};

// std.objectFieldsAll(std) of Jsonnet 0.18.0 without the "__" helpers; a test
// compares it with the linked library.
constexpr std::string_view kLibraryFields[] = {
    "abs", "acos", "asciiLower", "asciiUpper", "asin", "assertEqual", "atan", "base64", "base64Decode",
    "base64DecodeBytes", "ceil", "char", "clamp", "codepoint", "cos", "count", "decodeUTF8", "deepJoin",
    "encodeUTF8", "endsWith", "equals", "escapeStringBash", "escapeStringDollars", "escapeStringJson",
    "escapeStringPython", "exp", "exponent", "extVar", "filter", "filterMap", "find", "findSubstr", "flatMap",
    "flattenArrays", "floor", "foldl", "foldr", "format", "get", "isArray", "isBoolean", "isFunction", "isNumber",
    "isObject", "isString", "join", "length", "lines", "log", "lstripChars", "makeArray", "manifestIni",
    "manifestJson", "manifestJsonEx", "manifestJsonMinified", "manifestPython", "manifestPythonVars",
    "manifestToml", "manifestTomlEx", "manifestXmlJsonml", "manifestYamlDoc", "manifestYamlStream", "mantissa",
    "map", "mapWithIndex", "mapWithKey", "max", "md5", "member", "mergePatch", "min", "mod", "modulo", "native",
    "objectFields", "objectFieldsAll", "objectFieldsEx", "objectHas", "objectHasAll", "objectHasEx",
    "objectValues", "objectValuesAll", "parseHex", "parseInt", "parseJson", "parseOctal", "parseYaml", "pow",
    "primitiveEquals", "prune", "range", "repeat", "resolvePath", "reverse", "rstripChars", "set", "setDiff",
    "setInter", "setMember", "setUnion", "sign", "sin", "slice", "sort", "split", "splitLimit", "sqrt",
    "startsWith", "strReplace", "stringChars", "stripChars", "substr", "tan", "thisFile", "toString", "trace",
    "type", "uniq",
};

}  // namespace

// The span takes its length from kTable, so a new entry needs no count elsewhere, and it stays
// valid for the whole run because the array has static storage. Entries are grouped rather than
// sorted, extVar first, so a binary search by name would fail. The documentation text may be
// empty, as it is for abs through round, and callers must allow for that.
std::span<const StdFunctionEntry> StdLibTable() { return kTable; }
// Unlike the table, these names are in byte order, where capitals sort before small letters:
// "strReplace" precedes "stringChars". The two sets differ: trim and sha256 are in the table but
// not here, so a catalogue entry does not prove that the linked library has the function. A
// library upgrade calls for updating this list separately from kTable.
std::span<const std::string_view> StdLibraryFieldNames() { return kLibraryFields; }

}  // namespace quorvex::analysis
