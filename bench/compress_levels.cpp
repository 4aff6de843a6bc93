// Size and time of every libdeflate level against zlib's default level on the
// peak blocks of a real compressed spectrum file (CMS1/CMS2, as quillon writes
// it): each block is inflated, then compressed again by each candidate.
//
// usage: compress_levels [--level=N] FILE.cms1 [FILE.cms2 ...]
//   --level=N  measures libdeflate level N only (default: every level, 1 to 12)
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Records start after this many bytes. collectBlocks skips them without reading them.
constexpr std::size_t Prefix = 8 + 2048;
// Reaches just past the peak count, the last head field read here: the charge count sits at byte
// 60 and the peak count at 64, four bytes each.
constexpr std::size_t RecordHeadSize = 68;

template <typename T>
T readAt(const std::string& bytes, std::size_t at) {
  // Copies instead of casting the pointer, because a record can start at any byte offset after
  // compressed blocks of arbitrary length. The caller makes sure that sizeof(T) bytes exist from
  // `at`.
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Every m/z and intensity block of the file, inflated.
void collectBlocks(const std::string& bytes, std::vector<std::string>& blocks) {
  std::size_t at = Prefix;
  // Goes on only while a whole head and the two block sizes behind it could still fit, so a tail
  // shorter than 76 bytes ends the loop.
  while (at + RecordHeadSize + 8 <= bytes.size()) {
    const auto charges = readAt<std::int32_t>(bytes, at + 60);
    const auto peaks = readAt<std::int32_t>(bytes, at + 64);
    // Each charge entry takes 12 bytes, so a record with 2 charges has its two compressed sizes 68
    // + 24 = 92 bytes after its start.
    at += RecordHeadSize + 12 * static_cast<std::size_t>(charges);
    const std::uint32_t sizes[2] = {readAt<std::uint32_t>(bytes, at), readAt<std::uint32_t>(bytes, at + 4)};
    at += 8;
    // The inflated sizes follow from the peak count, 8 bytes per m/z and 4 per intensity: 100
    // peaks give 800 and 400.
    const std::size_t plain[2] = {8 * static_cast<std::size_t>(peaks), 4 * static_cast<std::size_t>(peaks)};
    for (int i = 0; i < 2; ++i) {
      std::string out(plain[i], '\0');
      // Carries the capacity into uncompress and the inflated length out of it. A block that needs
      // more room than the peak count allows fails there.
      uLongf length = out.size();
      if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                     reinterpret_cast<const Bytef*>(bytes.data() + at), sizes[i]) != Z_OK) {
        std::fprintf(stderr, "bad block at byte %zu\n", at);
        // Ends this file only. Blocks collected so far stay in the list, and main goes on to the
        // next file.
        return;
      }
      blocks.push_back(std::move(out));
      at += sizes[i];
    }
  }
}

template <typename Compress>
void measure(const char* label, const std::vector<std::string>& blocks, std::size_t zlibSize, Compress compress) {
  std::vector<unsigned char> out;
  std::size_t total = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& block : blocks) {
    // The buffer is reused across blocks and its size is the capacity that `compress` may fill.
    // The callable returns the number of bytes it wrote.
    out.resize(compressBound(static_cast<uLong>(block.size())) + 64);
    total += compress(block, out);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-14s %12zu bytes %7.2f%% of zlib -6 %8.3f s\n", label, total,
              zlibSize ? 100.0 * static_cast<double>(total) / static_cast<double>(zlibSize) : 100.0, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  int last = 12;
  int files = 1;
  if (argc > 1 && std::strncmp(argv[1], "--level=", 8) == 0) {
    first = last = std::atoi(argv[1] + 8);
    files = 2;
  }
  std::vector<std::string> blocks;
  for (int i = files; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    collectBlocks(bytes, blocks);
  }
  std::size_t plain = 0;
  for (const std::string& b : blocks) plain += b.size();
  std::printf("%zu blocks, %zu bytes inflated\n", blocks.size(), plain);
  auto zlibDefault = [](const std::string& block, std::vector<unsigned char>& out) {
    uLongf length = out.size();
    compress(out.data(), &length, reinterpret_cast<const Bytef*>(block.data()), static_cast<uLong>(block.size()));
    return static_cast<std::size_t>(length);
  };
  std::size_t zlibSize = 0;
  // An untimed pass that must come before the first measure call, since every row is printed as a
  // percentage of this total.
  for (const std::string& b : blocks) {
    std::vector<unsigned char> out(compressBound(static_cast<uLong>(b.size())));
    zlibSize += zlibDefault(b, out);
  }
  measure("zlib default", blocks, zlibSize, zlibDefault);
  for (int level = first; level <= last; ++level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    const std::string label = "libdeflate " + std::to_string(level);
    // The zlib wrapper format is used because compress() writes it too, so both totals include the
    // same kind of header and checksum. One compressor serves all blocks of its level and is freed
    // after the row is printed.
    measure(label.c_str(), blocks, zlibSize, [c](const std::string& block, std::vector<unsigned char>& out) {
      return libdeflate_zlib_compress(c, block.data(), block.size(), out.data(), out.size());
    });
    libdeflate_free_compressor(c);
  }
}
