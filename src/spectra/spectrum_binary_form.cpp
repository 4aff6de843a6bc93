// Binary form: little-endian fields packed without gaps.
//   file:   int32 file-type code, int32 version 2, 2048-byte run header block, records
//   record: 68-byte head, 12 bytes per charge state (int32, double), then the peaks:
//           plain 12 bytes per peak (double m/z, float intensity), or compressed as
//           uint32 A, uint32 B, A bytes zlib(m/z doubles), B bytes zlib(intensity floats)
#include <zlib.h>

#include <bit>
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

template <typename T>
char* store(char* p, T value) {
  std::memcpy(p, &value, sizeof value);
  return p + sizeof value;
}

void putRecordHead(OutputFile& out, const Spectrum& s) {
  char* p = out.reserve(RecordHeadSize);
  p = store(p, s.scanNumber(false));
  p = store(p, s.scanNumber(true));
  p = store(p, s.precursorMz());
  p = store(p, s.retentionTime());
  p = store(p, s.basePeakIntensity());
  p = store(p, s.basePeakMz());
  p = store(p, s.conversionA());
  p = store(p, s.conversionB());
  p = store(p, s.totalIonCurrent());
  p = store(p, s.ionInjectionTime());
  p = store(p, s.chargeStateCount());
  store(p, s.peakCount());
  out.commit(RecordHeadSize);
}

void putChargeStates(OutputFile& out, const Spectrum& s) {
  const std::size_t size = ChargeEntrySize * s.allChargeStates().size();
  char* p = out.reserve(size);
  for (const ChargeState& z : s.allChargeStates()) p = store(store(p, z.charge), z.mass);
  out.commit(size);
}

// One zlib stream of `size` bytes at `dest`, which holds compressBound(size); returns its length.
uLong compressBlock(const OutputFile& out, char* dest, const void* source, std::size_t size) {
  uLongf length = compressBound(static_cast<uLong>(size));
  const int result = compress(reinterpret_cast<Bytef*>(dest), &length, static_cast<const Bytef*>(source),
                              static_cast<uLong>(size));
  if (result != Z_OK) {
    throw OutputError("Cannot compress a peak list for " + out.name() + ": zlib error " +
                      std::to_string(result));
  }
  return length;
}

}  // namespace

void writeBinaryPeaks(OutputFile& out, const Spectrum& s) {
  const std::size_t size = PlainPeakSize * s.allPeaks().size();
  char* p = out.reserve(size);
  for (const Peak& peak : s.allPeaks()) p = store(store(p, peak.mz), peak.intensity);
  out.commit(size);
}

void writeCompressedPeaks(OutputFile& out, const Spectrum& s, std::vector<double>& mzArray,
                          std::vector<float>& intensityArray) {
  const std::vector<Peak>& peaks = s.allPeaks();
  mzArray.resize(peaks.size());
  intensityArray.resize(peaks.size());
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    mzArray[i] = peaks[i].mz;
    intensityArray[i] = peaks[i].intensity;
  }
  const std::size_t mzSize = sizeof(double) * peaks.size();
  const std::size_t intensitySize = sizeof(float) * peaks.size();
  char* p = out.reserve(8 + compressBound(static_cast<uLong>(mzSize)) +
                        compressBound(static_cast<uLong>(intensitySize)));
  const uLong a = compressBlock(out, p + 8, mzArray.data(), mzSize);
  const uLong b = compressBlock(out, p + 8 + a, intensityArray.data(), intensitySize);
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
