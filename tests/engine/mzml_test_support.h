#pragma once
// Checks of a written mzML document's index and checksum.
#include <gtest/gtest.h>
#include <nettle/sha1.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "mzml/mzml_writer.h"

namespace quillon::mzml_test {

// Spectra added to `writer` as a conversion adds them: ids and parents in list
// order, the text from an encoder with the writer's options.
class Spectra {
 public:
  explicit Spectra(MzmlWriter& writer, const MzmlOptions& options = {}) : writer_(writer), encoder_(options) {}
  void add(const ScanDetails& scan, const PeakArray& peaks) {
    const long index = order_.next(scan, id_, parentId_);
    encoder_.encode(scan, peaks, index, id_, parentId_, text_);
    writer_.add(id_, text_);
  }

 private:
  MzmlWriter& writer_;
  MzmlSpectrumEncoder encoder_;
  MzmlSpectrumOrder order_;
  std::string id_, parentId_, text_;
};

inline std::string sha1Hex(std::string_view bytes) {
  sha1_ctx context;
  sha1_init(&context);
  sha1_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&context, sizeof digest, digest);
  std::string text;
  for (std::uint8_t b : digest) {
    text += "0123456789abcdef"[b >> 4];
    text += "0123456789abcdef"[b & 15];
  }
  return text;
}

// Every index entry opens the spectrum it names, the index offset opens the
// index, and the checksum is that of the bytes up to it.
inline void expectIndexAndChecksum(const std::string& bytes) {
  const std::string open = "<offset idRef=\"";
  std::size_t entries = 0;
  for (std::size_t at = bytes.find(open); at != std::string::npos; at = bytes.find(open, at + 1)) {
    const std::size_t idEnd = bytes.find("\">", at + open.size());
    const std::string id = bytes.substr(at + open.size(), idEnd - at - open.size());
    const std::size_t offset = std::stoull(bytes.substr(idEnd + 2, 20));
    const std::string head = "<spectrum index=\"" + std::to_string(entries) + "\" id=\"" + id + "\"";
    ASSERT_EQ(bytes.compare(offset, head.size(), head), 0) << "entry " << entries << " at " << offset;
    ++entries;
  }
  std::size_t spectra = 0;
  for (std::size_t at = bytes.find("<spectrum "); at != std::string::npos; at = bytes.find("<spectrum ", at + 1)) ++spectra;
  EXPECT_EQ(entries, spectra);
  const std::string indexTag = "<indexListOffset>";
  const std::size_t index = bytes.rfind(indexTag);
  ASSERT_NE(index, std::string::npos);
  EXPECT_EQ(bytes.compare(std::stoull(bytes.substr(index + indexTag.size(), 20)), 10, "<indexList"), 0);
  const std::string sumTag = "<fileChecksum>";
  const std::size_t sum = bytes.rfind(sumTag);
  ASSERT_NE(sum, std::string::npos);
  EXPECT_EQ(bytes.substr(sum + sumTag.size(), 40), sha1Hex(std::string_view(bytes).substr(0, sum + sumTag.size())));
}

}  // namespace quillon::mzml_test
