// The lines of the log, newest on top, each stored once: the store behind the
// log box of either window front end.
//
// The text is packed into large blocks of UTF-8 with one 32-bit end offset
// per line, so that a line costs its bytes and four more, adding one costs
// the same however many there are, and nothing is ever laid out here.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tu {

class LogLines {
 public:
  // Adds `entry` on top. Each line break in it (CR LF, a bare CR, a bare LF)
  // starts a new line; its first line ends up on top. An empty entry is one
  // empty line.
  void add(std::string_view entry);

  int64_t count() const { return count_; }
  // Line `row`, counted from the top (the newest line is row 0); valid until
  // the next add. `row` must lie in [0, count()).
  std::string_view row(int64_t row) const;

 private:
  struct Block {
    std::unique_ptr<char[]> text;
    size_t capacity = 0;
    size_t used = 0;
    int64_t first = 0;           // index of its first line, oldest first
    std::vector<uint32_t> ends;  // end of each of its lines in `text`
  };
  void push(std::string_view line);

  std::vector<Block> blocks_;
  int64_t count_ = 0;
};

}  // namespace tu
