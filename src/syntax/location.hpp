// Positions and ranges in a Jsonnet text: 1-based lines and 1-based byte
// columns; a range's end is exclusive and a begin line of 0 marks an unset
// range (nodes made up by the desugaring). Plain values; any thread.
#pragma once

#include <string>

namespace quorvex::syntax {

struct Location {
  int line = 0;
  int column = 0;  // counts bytes

  bool IsSet() const { return line != 0; }
  friend bool operator==(const Location&, const Location&) = default;
  friend auto operator<=>(const Location&, const Location&) = default;
};

struct LocationRange {
  std::string file;
  Location begin;
  Location end;  // exclusive

  bool IsSet() const { return begin.line != 0; }
  friend bool operator==(const LocationRange&, const LocationRange&) = default;
};

}  // namespace quorvex::syntax
