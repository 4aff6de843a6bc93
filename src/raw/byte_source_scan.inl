// Template bodies of scanTags and collectTags; included by byte_source.h.
#include <algorithm>
#include <cstring>
#include <exception>
#include <span>
#include <system_error>
#include <thread>

#include "base/usable_cores.h"
#include "raw/reader_error_util.h"

namespace quillon::raw::detail {

inline bool tagBoundary(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

inline const char* findText(const char* begin, const char* end, std::string_view needle) {
  if (needle.size() == 1) return static_cast<const char*>(std::memchr(begin, needle[0], end - begin));
  auto* hit = memmem(begin, static_cast<std::size_t>(end - begin), needle.data(), needle.size());
  return static_cast<const char*>(hit);
}

}  // namespace quillon::raw::detail

namespace quillon::raw {

template <typename Visit>
void scanTags(const ByteSource& source, std::uint64_t from, std::string_view name, Visit&& visit,
              const std::atomic<bool>* stop) {
  std::string needle(1, '<');  // appended, not concatenated: GCC 12 warns falsely on "<" + name
  needle.append(name);
  std::vector<char> buffer;
  std::size_t filled = 0;     // bytes valid in buffer
  std::uint64_t base = from;  // file offset of buffer[0]
  std::size_t cursor = 0;     // where the next search starts
  bool atEnd = false;
  while (true) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed))
      throwReaderError(ReaderError::OpenFailed, source.path(), 0, "the opening was stopped");
    if (!atEnd) {
      std::uint64_t left = source.size() > base + filled ? source.size() - base - filled : 0;
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(PassChunk, left + 1));
      if (buffer.size() - filled < want) buffer.resize(filled + want);
      std::size_t got = source.read(base + filled, want, buffer.data() + filled);
      filled += got;
      atEnd = got < want;
    }
    const char* data = buffer.data();
    const char* end = data + filled;
    std::size_t keep = filled;  // start of the unfinished tail to carry over
    while (cursor < filled) {
      const char* hit = detail::findText(data + cursor, end, needle);
      if (!hit) {
        keep = std::max(cursor, filled > needle.size() ? filled - needle.size() : 0);
        break;
      }
      const char* after = hit + needle.size();
      if (after >= end) {
        keep = static_cast<std::size_t>(hit - data);
        break;
      }
      if (!name.empty() && !detail::tagBoundary(*after)) {
        cursor = static_cast<std::size_t>(after - data);
        continue;
      }
      const char* close = static_cast<const char*>(std::memchr(after, '>', end - after));
      const char* next =
          close ? static_cast<const char*>(std::memchr(close + 1, '<', end - close - 1)) : nullptr;
      if (!close || (!next && !atEnd)) {
        keep = static_cast<std::size_t>(hit - data);
        break;
      }
      if (!next) next = end;
      TagHit tagHit{base + static_cast<std::uint64_t>(hit - data), std::string_view(hit, close + 1 - hit),
                    std::string_view(close + 1, next - close - 1)};
      if (!visit(tagHit)) return;
      cursor = static_cast<std::size_t>(close + 1 - data);
    }
    if (atEnd) return;
    keep = std::min(keep, filled);
    std::memmove(buffer.data(), buffer.data() + keep, filled - keep);
    base += keep;
    filled -= keep;
    cursor = 0;
  }
}

namespace detail {

// Appends to `out` make(hit) of every hit from `from` on: one pass, or one up
// to the next of `splits` with the rest searched meanwhile on another thread
// (the same way), this pass going on until it meets a tag that one found.
template <typename Item, typename Make>
void collectFrom(const ByteSource& source, std::uint64_t from, std::string_view name, Make& make,
                 std::span<const std::uint64_t> splits, const std::atomic<bool>* stop, std::vector<Item>& out) {
  const auto all = [&](std::uint64_t start, std::vector<Item>& into) {
    const auto add = [&](const TagHit& hit) {
      into.push_back(make(hit));
      return true;
    };
    scanTags(source, start, name, add, stop);
  };
  while (!splits.empty() && splits.front() <= from) splits = splits.subspan(1);
  if (splits.empty() || splits.front() >= source.size()) {
    all(from, out);
    return;
  }
  const std::uint64_t split = splits.front();
  std::vector<Item> later;
  std::exception_ptr laterFailed;
  std::thread second;
  try {
    second = std::thread([&] {
      try {
        collectFrom(source, split, name, make, splits.subspan(1), stop, later);
      } catch (...) {
        laterFailed = std::current_exception();  // this pass then goes on alone, or stops as well
      }
    });
  } catch (const std::system_error&) {
    all(from, out);
    return;
  }
  bool looking = true;     // for a hit the later passes met too
  std::size_t joinAt = 0;  // its index in `later`
  bool joined = false;
  // Until it meets a hit the later passes met too: from there on they are the same.
  const auto addUntilJoined = [&](const TagHit& hit) {
    if (looking && hit.offset >= split) {
      if (second.joinable()) second.join();
      looking = !laterFailed;
      const auto before = [](const Item& item, std::uint64_t offset) { return item.offset < offset; };
      const auto at = std::lower_bound(later.begin(), later.end(), hit.offset, before);
      if (looking && at != later.end() && at->offset == hit.offset) {
        joinAt = static_cast<std::size_t>(at - later.begin());
        joined = true;
        return false;
      }
    }
    out.push_back(make(hit));
    return true;
  };
  try {
    scanTags(source, from, name, addUntilJoined, stop);
  } catch (...) {
    if (second.joinable()) second.join();
    throw;
  }
  if (second.joinable()) second.join();
  if (joined) out.insert(out.end(), later.begin() + static_cast<std::ptrdiff_t>(joinAt), later.end());
}

}  // namespace detail

template <typename Make>
auto collectTags(const ByteSource& source, std::uint64_t from, std::string_view name, Make&& make,
                 std::vector<std::uint64_t> splits, const std::atomic<bool>* stop)
    -> std::vector<decltype(make(TagHit{}))> {
  using Item = decltype(make(TagHit{}));
  const std::uint64_t size = source.size();
  if (splits.empty() && size > from) {
    // A pass a usable core, each over SplitBytes / 2 at least.
    const std::uint64_t bytes = size - from;
    const std::uint64_t passes =
        std::min<std::uint64_t>({usableCores(), MostPasses, bytes / (SplitBytes / 2)});
    for (std::uint64_t i = 1; i < passes; ++i) splits.push_back(from + bytes / passes * i);
  }
  std::sort(splits.begin(), splits.end());
  std::vector<Item> out;
  detail::collectFrom<Item>(source, from, name, make, splits, stop, out);
  return out;
}

}  // namespace quillon::raw
