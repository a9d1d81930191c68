// Typing replayed on real files: sessions of bursts of keystrokes (characters
// and line breaks typed at the end of a word, characters deleted) at random places, seeded so
// that a failure repeats; every other session starts again from the file's
// own text. The front end's and the linter's partial paths are both checked
// against their whole paths on these keystrokes.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "reference_files.hpp"

namespace quorvex::testutil {

// For each file: `start(file, text)` with its own text (false skips the
// file), then `keystroke(text, restarted)` after every keystroke, where
// `restarted` says that the text went back to the file's own before it.
// False from `keystroke` stops the replay; returns whether it ran to the end.
template <typename Start, typename Keystroke>
bool ReplayTyping(const std::vector<std::filesystem::path>& files, Start&& start, Keystroke&& keystroke) {
  std::mt19937 random(20261215);
  const std::string typed = "abcdefxyz_0123456789 .,:;+()[]{}'\"\n\n";
  for (const auto& file : files) {
    const std::string original = ReadFile(file);
    if (!start(file, original)) continue;
    std::string text = original;
    const int sessions = static_cast<int>(std::min<std::size_t>(60, 2 + original.size() / 400));
    for (int session = 0; session < sessions; ++session) {
      bool restarted = false;
      if (session % 2 == 0) {
        text = original;
        restarted = true;
      }
      if (text.empty()) break;
      std::size_t pos = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
      // Typing happens at the end of words mostly.
      for (std::size_t k = 0; k < 40 && pos < text.size() && !std::isalnum(static_cast<unsigned char>(text[pos])); ++k) ++pos;
      while (pos < text.size() && std::isalnum(static_cast<unsigned char>(text[pos]))) ++pos;
      const int burst = std::uniform_int_distribution<int>(1, 6)(random);
      for (int k = 0; k < burst; ++k) {
        const bool erase = pos > 0 && std::uniform_int_distribution<int>(0, 9)(random) < 3;
        if (erase) {
          text.erase(--pos, 1);
        } else {
          const bool word = std::uniform_int_distribution<int>(0, 9)(random) < 7;
          const std::size_t choices = word ? 20 : typed.size();
          text.insert(pos++, 1, typed[std::uniform_int_distribution<std::size_t>(0, choices - 1)(random)]);
        }
        if (!keystroke(text, restarted)) return false;
        restarted = false;
      }
    }
  }
  return true;
}

}  // namespace quorvex::testutil
