#include "evaluation/worker_evaluation.hpp"

#include <utility>

#include "evaluation/cached_importer.hpp"
#include "evaluator/evaluator.hpp"

namespace quorvex::evaluation {
namespace {

constexpr std::string_view kStaticError = "STATIC ERROR: ";
constexpr std::chrono::milliseconds kLibraryRerunWithin{200};

std::map<std::string, evaluator::External> Externals(const std::map<std::string, std::string>& strings,
                                                     const std::map<std::string, std::string>& code) {
  std::map<std::string, evaluator::External> out;
  for (const auto& [name, value] : strings) out[name] = evaluator::External{value, false};
  for (const auto& [name, value] : code) out[name] = evaluator::External{value, true};
  return out;
}

}  // namespace

WorkerEvaluation::WorkerEvaluation(LibraryVM::ImportFn imports, std::uint64_t memoryBytes, std::size_t stackBytes)
    : imports_(imports), library_(std::move(imports)), memoryBytes_(memoryBytes), stackBytes_(stackBytes) {}

WorkerEvaluation::Answer WorkerEvaluation::Evaluate(const std::string& fileName, const std::string& text,
                                             const ExternalArgs& args, std::chrono::milliseconds timeLimit) {
  evaluator::Options options;
  options.extVars = Externals(args.ExtVars, args.ExtCode);
  options.topLevelArgs = Externals(args.TlaVars, args.TlaCode);
  options.importer = [this](const std::string& from, const std::string& path)
      -> std::expected<evaluator::ImportedFile, std::string> {
    LibraryVM::Imported got = imports_(ImportDirectory(from), path);
    if (!got.ok) return std::unexpected(std::move(got.text));
    return evaluator::ImportedFile{std::move(got.foundAt), std::move(got.text)};
  };
  options.maxStack = kMaxStackFrames;
  options.maxTrace = 0;  // every frame, as the server reads them back
  options.memoryLimit = memoryBytes_;
  options.timeLimit = timeLimit;
  const auto start = std::chrono::steady_clock::now();
  evaluator::Result r = evaluator::EvaluateOnThisThread(fileName, text, options, stackBytes_);
  // The library words static errors as the command does (it finds them
  // before evaluating, so asking it costs a parse), and its traces at the
  // frame limit differ from ours deep down. Such programs usually recurse
  // without end and reach the limit at once; one that worked long before it
  // keeps our error (the same message), as the library would take many
  // times as long to reach it.
  const bool quickFrameLimit = r.frameLimit && std::chrono::steady_clock::now() - start < kLibraryRerunWithin;
  if (!r.ok && (r.text.starts_with(kStaticError) || quickFrameLimit)) {
    LibraryVM::Answer a = library_.Evaluate(fileName, text, args);
    return Answer{a.ok, false, std::move(a.text)};
  }
  return Answer{r.ok, r.timedOut, std::move(r.text)};
}

}  // namespace quorvex::evaluation
