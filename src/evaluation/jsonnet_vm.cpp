/*
 * Runs an evaluation as one exchange with the worker process. Evaluate sends the file name, text,
 * time limit and external arguments; while it waits, the worker's import questions come back
 * through answerImport, which asks the importer and notes the paths found. The final answer is
 * then sorted into JSON text, a time-limit failure or a library error. TakeWorker lets another
 * machine carry on with the same process.
 */
#include "evaluation/jsonnet_vm.hpp"

#include <exception>

#include <fmt/format.h>

#include "evaluation/nul_byte.hpp"

namespace quorvex::evaluation {
namespace {

// The evaluator in the worker stops itself at the time limit and answers;
// the worker is killed only this long after it (the evaluator reads the
// clock between steps, not while it writes out a finished value).
constexpr std::chrono::milliseconds kEvaluationGrace{2000};

// The "0" marks a failure and is followed by its message; a successful answer carries "1", the
// found path and the contents.
WorkerMessage ImportFailed(std::string message) {
  return WorkerMessage{MessageKind::kImportAnswer, {"0", std::move(message)}};
}

}  // namespace

EvaluationError ClassifyLibraryError(std::string_view text) {
  // A text that parses as a runtime error keeps that form; any other becomes a plain message
  // without its final line feed.
  if (auto rt = ParseRuntimeError(text)) return *rt;
  std::string msg(text);
  if (msg.ends_with('\n')) msg.pop_back();
  return support::Error(std::move(msg));
}

JsonnetVM::JsonnetVM(std::shared_ptr<Importer> importer, std::string workerProgram)
    : importer_(std::move(importer)), worker_(std::make_unique<WorkerProcess>(std::move(workerProgram))) {}

JsonnetVM::JsonnetVM(std::shared_ptr<Importer> importer, std::unique_ptr<WorkerProcess> worker)
    : importer_(std::move(importer)), worker_(std::move(worker)) {}

std::unique_ptr<WorkerProcess> JsonnetVM::TakeWorker() {
  // The replacement is built before the exchange, so worker_ stays non-null even if building it
  // throws.
  auto replacement = std::make_unique<WorkerProcess>(worker_->Program());
  return std::exchange(worker_, std::move(replacement));
}

WorkerMessage JsonnetVM::answerImport(const WorkerMessage& question) {
  if (question.kind != MessageKind::kImport || question.fields.size() != 2) {
    return ImportFailed("invariant: malformed import question");
  }
  // An importer's exception becomes the import's error, as any failure would.
  try {
    auto got = importer_->Import(question.fields[0], question.fields[1]);
    if (!got) return ImportFailed(got.error().message);
    // Recorded before the NUL check, so a file that was found but refused is still listed. A file
    // asked for twice is listed twice.
    lastImports_.push_back(got->FoundAt);
    if (auto nul = NulByteProblem(*got->Contents)) {
      return ImportFailed(fmt::format("cannot import {}: it {}", got->FoundAt, *nul));
    }
    return WorkerMessage{MessageKind::kImportAnswer, {"1", got->FoundAt, *got->Contents}};
  } catch (const std::exception& e) {
    return ImportFailed(std::string("invariant: import failed: ") + e.what());
  } catch (...) {
    return ImportFailed("invariant: import failed");
  }
}

std::expected<std::string, EvaluationError> JsonnetVM::Evaluate(const std::string& fileName, const std::string& text,
                                                                const WorkerLimits& limits,
                                                                const WorkerProcess::StopCheck& stop,
                                                                const ExternalArgs& args) {
  // Cleared before the early return below, so a refused text does not leave the previous
  // evaluation's paths behind.
  lastImports_.clear();
  if (auto nul = NulByteProblem(text)) {
    return std::unexpected(support::Error(fmt::format("cannot evaluate {}: it {}", fileName, *nul)));
  }
  WorkerMessage request{MessageKind::kEvaluate, {fileName, text, std::to_string(limits.Time.count())}};
  // The arguments follow the three fixed fields as triples, so one external variable makes a
  // request of six fields.
  for (auto& field : EncodeExternalArgs(args)) request.fields.push_back(std::move(field));
  auto answer = worker_->Exchange(
      std::move(request), limits, "evaluation",
      [this](const WorkerMessage& q) { return answerImport(q); }, stop, kEvaluationGrace);
  if (!answer) return std::unexpected(answer.error());
  if (answer->fields.size() != 2) {
    return std::unexpected(support::Error("invariant: the Jsonnet worker's answer is malformed"));
  }
  // Must come before the test for "1", which would otherwise pass a timeout on as a library error.
  if (answer->fields[0] == kTimedOut) return std::unexpected(TimeLimitFailure("evaluation", limits.Time));
  if (answer->fields[0] != "1") return std::unexpected(ClassifyLibraryError(answer->fields[1]));
  return std::move(answer->fields[1]);
}

}  // namespace quorvex::evaluation
