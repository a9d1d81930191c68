#include "syntax/line_table.hpp"

#include <algorithm>
#include <cstring>

namespace quorvex::syntax {

LineTable::LineTable() {
  static const support::LineStarts kOneLine = std::make_shared<const std::vector<std::uint32_t>>(1, 0);
  starts_ = kOneLine;
}

LineTable::LineTable(std::string_view text)
    : starts_(support::CountLineStarts(text)), size_(static_cast<std::uint32_t>(text.size())) {}

LineTable LineTable::Spliced(std::string_view newer, std::uint32_t begin, std::uint32_t oldEnd,
                             std::uint32_t newEnd) const {
  const std::vector<std::uint32_t>& starts = *starts_;
  auto spliced = std::make_shared<std::vector<std::uint32_t>>();
  // A line starts right after a line break: those at or before `begin` stand
  // where they stood; those of the old span went with it.
  const auto kept = std::upper_bound(starts.begin(), starts.end(), begin);
  const auto after = std::upper_bound(kept, starts.end(), oldEnd);
  spliced->reserve(starts.size() + 8);
  spliced->assign(starts.begin(), kept);
  for (std::uint32_t i = begin; i < newEnd; ++i) {
    if (newer[i] == '\n') spliced->push_back(i + 1);
  }
  const std::int64_t delta = static_cast<std::int64_t>(newEnd) - static_cast<std::int64_t>(oldEnd);
  for (auto it = after; it != starts.end(); ++it) {
    spliced->push_back(static_cast<std::uint32_t>(static_cast<std::int64_t>(*it) + delta));
  }
  LineTable out;
  out.starts_ = std::move(spliced);
  out.size_ = static_cast<std::uint32_t>(newer.size());
  return out;
}

Location LineTable::At(std::uint32_t offset) const {
  // The last line starting at or before the offset: searched from where
  // lines of the average length would put it, widening by doubling steps,
  // since configuration text has lines of much the same length.
  const std::vector<std::uint32_t>& starts = *starts_;
  const std::size_t n = starts.size();
  std::size_t guess = size_ == 0 ? 0 : static_cast<std::size_t>(static_cast<std::uint64_t>(offset) * n / size_);
  if (guess >= n) guess = n - 1;
  std::size_t low = guess;   // a line starting at or before the offset
  std::size_t high = guess;  // one past the lines that do
  if (starts[guess] <= offset) {
    std::size_t step = 1;
    high = guess + 1;
    while (high < n && starts[high] <= offset) {
      low = high;
      high = std::min(n, high + step);
      step *= 2;
    }
  } else {
    std::size_t step = 1;
    while (low > 0 && starts[low] > offset) {
      high = low;
      low = low > step ? low - step : 0;
      step *= 2;
    }
    ++high;
  }
  const auto it = std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(low),
                                   starts.begin() + static_cast<std::ptrdiff_t>(high), offset);
  const auto line = static_cast<std::size_t>(it - starts.begin());
  return {static_cast<int>(line), static_cast<int>(offset - starts[line - 1]) + 1};
}

}  // namespace quorvex::syntax
