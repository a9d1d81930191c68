// workspace/executeCommand: the `quorvex.evaluate` command evaluates an open
// document with the current evaluation machine and answers its JSON output or
// the text of its runtime error. The evaluation runs on a background thread
// and the reply is sent when it ends; the reader thread serves the messages
// behind it meanwhile.
#include "server/evaluate_command.hpp"

#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "evaluation/runtime_error.hpp"
#include "evaluation/vm_cache.hpp"
#include "overlay/overlay.hpp"
#include "server/external_args_options.hpp"
#include "server/parse_document.hpp"
#include "server/server.hpp"
#include "server/worker_limits_options.hpp"
#include "support/uri.hpp"

namespace quorvex::server {
namespace {

using nlohmann::json;

support::Error InvalidParams() { return support::Error::JsonRpc(-32602, "JSON-RPC invalid params"); }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The member named `name`: the exact match, else one that differs in case only.
const json* Member(const json& object, std::string_view name) {
  if (auto it = object.find(name); it != object.end()) return &*it;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (SameLetters(it.key(), name)) return &it.value();
  }
  return nullptr;
}

}  // namespace

support::Result<EvaluateParams> DecodeEvaluateParams(std::string_view text) {
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return support::Fail("invalid JSON");
  EvaluateParams params;
  if (value.is_null()) return params;
  if (!value.is_object()) return support::Fail("parameters are not an object");
  const json* doc = Member(value, "textDocument");
  if (doc == nullptr || doc->is_null()) return params;
  if (!doc->is_object()) return support::Fail("textDocument is not an object");
  TextDocumentIdentifier id;
  if (const json* uri = Member(*doc, "uri"); uri != nullptr && !uri->is_null()) {
    if (!uri->is_string()) return support::Fail("uri is not a string");
    id.uri = uri->get<std::string>();
  }
  params.TextDocument = std::move(id);
  return params;
}

Deferred<nlohmann::json> Server::ExecuteCommand(const Context& ctx, const ExecuteCommandParams& params) {
  if (params.arguments.size() != 1 || !params.arguments[0].is_string()) return support::Fail(InvalidParams());
  if (params.command != kEvaluateCommand) {
    return support::Fail(support::Error::JsonRpc(-32601, "JSON-RPC method not found"));
  }
  auto decoded = DecodeEvaluateParams(params.arguments[0].get_ref<const std::string&>());
  if (!decoded || !decoded->TextDocument) return support::Fail(InvalidParams());
  auto [reply, promise] = Deferred<json>::Make();
  Evaluate(*decoded).Then([promise](Result<EvaluateResult> result) {
    if (!result) {
      promise.Fulfil(support::Fail(result.error()));
    } else {
      promise.Fulfil(json{{"output", std::move(result->Output)}});
    }
  });
  return std::move(reply);
}

Deferred<EvaluateResult> Server::Evaluate(const EvaluateParams& params) {
  const std::string uri = params.TextDocument->uri;
  // The document becomes the current one here, in the order of the messages.
  auto vm = getVM(uri);
  const auto mark = overlay->MarkQueued(uri);
  auto [reply, promise] = Deferred<EvaluateResult>::Make();
  runInBackground([this, uri, vm, promise, mark] {
    // Evaluate what the editor showed when it asked: not an older text, nor
    // a later one. A text with syntax errors is evaluated too: the worker
    // answers its static error as the command words it.
    const RequestSnapshot at = SnapshotAt(overlay->WaitFor(mark));
    const std::optional<syntax::Tree> tree =
        at.parse ? std::optional<syntax::Tree>(*at.parse->Root) : std::nullopt;
    if (!tree) {
      promise.Fulfil(support::Fail(fmt::format("cannot get jsonnet VM for file '{}'", support::DocumentName(uri))));
      return;
    }
    const auto config = Config();
    auto out = vm->Evaluate(*tree, WorkerLimitsOptions(config->Diag), {}, ExternalArgsOptions(*config));
    if (!out) {
      promise.Fulfil(EvaluateResult{formatRuntimeError(out.error())});
    } else {
      promise.Fulfil(EvaluateResult{std::move(*out)});
    }
  });
  return std::move(reply);
}

}  // namespace quorvex::server
