// Binary form: little-endian fields packed without gaps.
//   file:   int32 file-type code, int32 version 2, 2048-byte run header block, records
//   record: 68-byte head, 12 bytes per charge state (int32, double), then the peaks:
//           plain 12 bytes per peak (double m/z, float intensity), or compressed as
//           uint32 A, uint32 B, A bytes zlib(m/z doubles), B bytes zlib(intensity floats)
#include <libdeflate.h>

#include <bit>
#include <new>
#include <cstring>

#include "spectra/spectrum_file_writer.h"
#include "spectra/spectrum_forms.h"

namespace quillon {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the binary forms are written as the host stores them");

constexpr std::size_t RecordHeadSize = 68;
constexpr std::size_t ChargeEntrySize = 12;
constexpr std::size_t PlainPeakSize = 12;
constexpr std::int32_t FormatVersion = 2;
// Any zlib stream inflates the same, so the fastest level whose files stay within
// 2% of zlib's default level is used: on the peaks of a 300 MB profile and
// centroid run (bench/compress_levels) level 2 made 101.5% of zlib's size in a
// quarter of its time; level 1 made 110.7%.
constexpr int PeakCompressionLevel = 2;
// Peaks whose gathered arrays stay between records; a larger record's go as soon as used.
constexpr std::size_t PeakScratchKept = 150'000;

template <typename T>
char* store(char* p, T value) {
  std::memcpy(p, &value, sizeof value);
  return p + sizeof value;
}

void putRecordHead(OutputFile& out, const Spectrum& s) {
  char* p = out.reserve(RecordHeadSize);
  p = store(p, s.firstScan);
  p = store(p, s.lastScan);
  p = store(p, s.precursorMz);
  p = store(p, s.retentionTime);
  p = store(p, s.basePeakIntensity);
  p = store(p, s.basePeakMz);
  p = store(p, s.conversionA);
  p = store(p, s.conversionB);
  p = store(p, s.totalIonCurrent);
  p = store(p, s.ionInjectionTime);
  p = store(p, static_cast<std::int32_t>(s.chargeStates.size()));
  store(p, static_cast<std::int32_t>(s.peaks.size()));
  out.commit(RecordHeadSize);
}

void putChargeStates(OutputFile& out, const Spectrum& s) {
  const std::size_t size = ChargeEntrySize * s.chargeStates.size();
  char* p = out.reserve(size);
  for (const ChargeState& z : s.chargeStates) p = store(store(p, z.charge), z.mass);
  out.commit(size);
}

// One zlib stream of `size` bytes at `dest`, which holds the compressor's bound; returns its length.
std::size_t compressBlock(const OutputFile& out, libdeflate_compressor& compressor, char* dest,
                          const void* source, std::size_t size) {
  // libdeflate spends 11 bytes on nothing; this 8-byte stream is the one zlib makes.
  static constexpr char EmptyStream[] = {0x78, '\x9c', 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
  if (size == 0) {
    std::memcpy(dest, EmptyStream, sizeof EmptyStream);
    return sizeof EmptyStream;
  }
  const std::size_t length =
      libdeflate_zlib_compress(&compressor, source, size, dest, libdeflate_zlib_compress_bound(&compressor, size));
  if (length == 0) throw OutputError("Cannot compress a peak list for " + out.name());
  return length;
}

Deflater newDeflater() {
  Deflater d(libdeflate_alloc_compressor(PeakCompressionLevel));
  if (!d) throw std::bad_alloc();
  return d;
}

}  // namespace

void DeflaterFree::operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }

void writeBinaryPeaks(OutputFile& out, const Spectrum& s) {
  const std::size_t size = PlainPeakSize * s.peaks.size();
  char* p = out.reserve(size);
  for (const Peak& peak : s.peaks) p = store(store(p, peak.mz), peak.intensity);
  out.commit(size);
}

void writeCompressedPeaks(OutputFile& out, const Spectrum& s, PeakScratch& scratch) {
  const std::vector<Peak>& peaks = s.peaks;
  if (!scratch.deflater) scratch.deflater = newDeflater();
  libdeflate_compressor& compressor = *scratch.deflater;
  const std::size_t mzSize = sizeof(double) * peaks.size();
  const std::size_t intensitySize = sizeof(float) * peaks.size();
  char* p = out.reserve(8 + libdeflate_zlib_compress_bound(&compressor, mzSize) +
                        libdeflate_zlib_compress_bound(&compressor, intensitySize));
  // One array gathered at a time: a large record's m/z array is given back
  // before its intensities are gathered.
  scratch.mz.resize(peaks.size());
  for (std::size_t i = 0; i < peaks.size(); ++i) scratch.mz[i] = peaks[i].mz;
  const std::size_t a = compressBlock(out, compressor, p + 8, scratch.mz.data(), mzSize);
  scratch.trim(PeakScratchKept);
  scratch.intensity.resize(peaks.size());
  for (std::size_t i = 0; i < peaks.size(); ++i) scratch.intensity[i] = peaks[i].intensity;
  const std::size_t b = compressBlock(out, compressor, p + 8 + a, scratch.intensity.data(), intensitySize);
  store(store(p, static_cast<std::uint32_t>(a)), static_cast<std::uint32_t>(b));
  out.commit(8 + a + b);
}

void writeBinaryPrefix(OutputFile& out, std::int32_t fileTypeCode, const RunHeader& header) {
  char* p = out.reserve(8);
  store(store(p, fileTypeCode), FormatVersion);
  out.commit(8);
  out.put(header.data(), header.size());
}

void writeBinarySpectrumHeader(OutputFile& out, const Spectrum& s) {
  putRecordHead(out, s);
  putChargeStates(out, s);
}

}  // namespace quillon
