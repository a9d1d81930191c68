#include "cli/lint_run.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "cli/progress.hpp"
#include "evaluation/overlay_importer.hpp"
#include "evaluation/root_fs.hpp"
#include "overlay/overlay.hpp"
#include "support/regular_file.hpp"
#include "support/uri.hpp"

namespace quorvex::cli {

namespace {

// The importer reads through an overlay; nothing is open on the command
// line, so one empty overlay serves every run.
const overlay::Overlay& noOpenDocuments() {
  // Allocated once and never deleted, so the reference stays valid even while other static objects
  // are destroyed at exit.
  static const auto* empty = new overlay::Overlay();
  return *empty;
}

// The slot of one file: either a problem, when it could not be read, or its findings, possibly
// none.
struct FileOutcome {
  std::vector<Finding> findings;
  std::optional<std::string> problem;
};

// The file's name in the findings: relative to the working directory when it
// lies under it, also when the path reaches it through a symlinked directory
// (a shell's $PWD may name one; getcwd never does).
std::string shownPath(const std::string& path, const std::string& workingDirectory) {
  if (auto under = PathUnder(path, workingDirectory)) return *under;
  const std::filesystem::path named(path);
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::canonical(named.parent_path(), ec);
  if (ec) return path;
  return PathUnder((dir / named.filename()).string(), workingDirectory).value_or(path);
}

}  // namespace

LintWorkspace CurrentWorkspace(const std::vector<std::string>& jpaths, const std::string& workerProgram) {
  const std::string root = support::WorkingDirectory();
  auto fs = std::make_shared<const evaluation::RootFS>(root);
  std::vector<std::string> searchPaths;
  // The server's own search path under the root.
  if (fs->Stat("bazel-bin")) searchPaths.push_back("bazel-bin");
  // The lambda holds its own shared pointer, which keeps the file system object alive for as long
  // as the importer keeps the reader.
  evaluation::RootReader reader = [fs](std::string_view name) { return fs->ReadFile(name); };
  auto importer = std::make_shared<evaluation::OverlayImporter>(noOpenDocuments(), support::PathToURI(root),
                                                               std::move(reader), std::move(searchPaths));
  // The importer tries library paths in order: the right-most first.
  importer->SetJPaths(std::vector<std::string>(jpaths.rbegin(), jpaths.rend()));
  return LintWorkspace{std::move(importer), std::make_shared<evaluation::TreeCache>(), workerProgram};
}

LintResults LintFiles(const std::vector<std::string>& files, const LintSettings& settings,
                      const std::string& workerProgram) {
  const LintWorkspace workspace = CurrentWorkspace(settings.JPaths, workerProgram);
  const std::string workingDirectory = support::WorkingDirectory();
  std::vector<FileOutcome> outcomes(files.size());
  std::atomic<size_t> next{0};
  Progress progress("linting", files.size());
  const auto work = [&] {
    FileLinter linter(workspace, settings.Evaluation);
    for (size_t i = next++; i < files.size(); i = next++) {
      const std::string& path = files[i];
      auto text = support::ReadRegularFile(path, path);
      if (!text) {
        outcomes[i].problem = text.error().message;
      } else {
        // The name the server gives the document of this file.
        const std::string fileName = support::DocumentName(support::PathToURI(path));
        auto diags = linter.Lint(fileName, *text);
        // An evaluation's error may name an imported file by its absolute path.
        for (auto& d : diags) d.message = PathsUnderMadeRelative(d.message, workingDirectory);
        const support::TextLines lines(*text);
        outcomes[i].findings = ToFindings(shownPath(path, workingDirectory), std::move(diags), lines);
      }
      progress.Tick();
    }
  };
  const unsigned jobs = std::max(1u, std::min<unsigned>(settings.Jobs, static_cast<unsigned>(files.size())));
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();

  LintResults results;
  for (auto& o : outcomes) {
    if (o.problem) results.Problems.push_back(std::move(*o.problem));
    std::move(o.findings.begin(), o.findings.end(), std::back_inserter(results.Findings));
  }
  return results;
}

}  // namespace quorvex::cli
