#pragma once
// The RAW file header, its checksum, and the structures up to the run header's address.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "raw/thermo/raw_source.h"

namespace quillon::thermo {

constexpr std::size_t kFileHeaderSize = 1356;
constexpr std::size_t kChecksumOffset = 0x94;

// True when the bytes start with the 0xA101 magic and "Finnigan" in UTF-16LE.
bool hasFinniganMagic(const unsigned char* first, std::size_t n);

// Versions whose layout is known; anything else is refused by name.
bool isKnownVersion(std::uint32_t version);

// Adler-32 with a start value of 0 over the whole file, the stored checksum
// field counted as zero bytes. Reads the file in 1 MB chunks through `buffer`.
std::uint32_t computeChecksum(const RawSource& src, const Context& ctx, std::vector<unsigned char>& buffer);

struct AcquisitionDate {
  std::array<std::uint16_t, 8> fields{};  // year, month, weekday, day, hour, minute, second, ms
  std::uint64_t fileTime = 0;             // the header's first audit time stamp (UTC FILETIME)
};

struct FileLayout {
  std::uint32_t version = 0;
  AcquisitionDate date;
  std::uint64_t infoEnd = 0;        // first byte after RawFileInfo
  std::uint64_t dataAddr = 0;       // as RawFileInfo gives it
  std::uint64_t runHeaderAddr = 0;  // of the mass-spectrometer controller
  std::uint32_t controllers = 1;
};

// Reads and checks the file header (magic, version, checksum) and walks SeqRow,
// ASInfo and RawFileInfo. Sets ctx.version. Throws ReaderError.
FileLayout readFileLayout(const RawSource& src, Context& ctx, std::vector<unsigned char>& window);

// OLE automation date of the acquisition date (local time as the file stores it);
// when that is empty, of the header's first audit time stamp; NaN when neither is set.
double oleDate(const AcquisitionDate& date);

}  // namespace quillon::thermo
