#include "ui/log_lines.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tu {

namespace {

// Lines go into blocks of this size; a longer line gets a block of its own.
constexpr size_t kBlockSize = size_t{4} << 20;
// The end offsets are 32 bits: a line beyond this is kept cut to it.
constexpr size_t kMaxLine = std::numeric_limits<uint32_t>::max();

}  // namespace

void LogLines::add(std::string_view entry) {
  // The lines are stored oldest first, so an entry's last line goes in
  // first and its first line lands on top.
  size_t end = entry.size();
  for (;;) {
    size_t start = end;
    while (start > 0 && entry[start - 1] != '\r' && entry[start - 1] != '\n') --start;
    push(entry.substr(start, end - start));
    if (start == 0) return;
    // The break before this line: CR LF counts as one.
    end = start - 1;
    if (end > 0 && entry[end] == '\n' && entry[end - 1] == '\r') --end;
  }
}

void LogLines::push(std::string_view line) {
  line = line.substr(0, kMaxLine);
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < line.size()) {
    if (!blocks_.empty()) blocks_.back().ends.shrink_to_fit();
    Block block;
    block.capacity = std::max(kBlockSize, line.size());
    block.text = std::make_unique_for_overwrite<char[]>(block.capacity);
    block.first = count_;
    blocks_.push_back(std::move(block));
  }
  Block& block = blocks_.back();
  if (!line.empty()) std::memcpy(block.text.get() + block.used, line.data(), line.size());
  block.used += line.size();
  block.ends.push_back(static_cast<uint32_t>(block.used));
  ++count_;
}

std::string_view LogLines::row(int64_t row) const {
  const int64_t index = count_ - 1 - row;
  auto after = std::upper_bound(blocks_.begin(), blocks_.end(), index,
                                [](int64_t i, const Block& block) { return i < block.first; });
  const Block& block = *(after - 1);
  const size_t inBlock = static_cast<size_t>(index - block.first);
  const size_t start = inBlock == 0 ? 0 : block.ends[inBlock - 1];
  return std::string_view(block.text.get() + start, block.ends[inBlock] - start);
}

}  // namespace tu
