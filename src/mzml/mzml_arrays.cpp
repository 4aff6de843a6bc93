/*
 * Packs the m/z values and intensities of a spectrum into two base64 texts, either as raw
 * little-endian numbers or MS-Numpress coded, with zlib on top when asked. encode picks the form,
 * fills the shared work buffers and passes the bytes to finish, which compresses and converts them
 * to text. The results stay in the encoder and are replaced by the next encode, so they have to be
 * used before it.
 */
#include "mzml/mzml_arrays.h"

#include <libdeflate.h>

#include <MSNumpress.hpp>
#include <bit>
#include <cstring>
#include <new>

#include "base/base64.h"

namespace quillon {
namespace {

static_assert(std::endian::native == std::endian::little, "mzML arrays are little-endian as held in memory");

constexpr int DeflateLevel = 1;  // speed first: level 6 halves the throughput for 12% smaller files

template <typename T>
void copyBytes(const std::vector<T>& values, std::vector<std::uint8_t>& out) {
  out.resize(values.size() * sizeof(T));
  if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
}

}  // namespace

ArrayEncoder::ArrayEncoder() : deflater_(libdeflate_alloc_compressor(DeflateLevel)) {
  if (deflater_ == nullptr) throw std::bad_alloc();
}

ArrayEncoder::~ArrayEncoder() { libdeflate_free_compressor(deflater_); }

void ArrayEncoder::encode(const PeakArray& peaks, const MzmlOptions& options, const EncodedPeaks* asRead) {
  const std::size_t n = peaks.size();
  const auto takeMz = [&] {
    values_.resize(n);
    for (std::size_t i = 0; i < n; ++i) values_[i] = peaks[i].mz;
  };
  if (options.numpress) {
    takeMz();
    namespace np = ms::numpress::MSNumpress;
    // Room for the worst case, because encodeLinear writes through a bare pointer without knowing
    // the size: 10 values get 66 bytes. The resize after it cuts the buffer to the bytes really
    // written.
    bytes_.resize(8 + n * 5 + 8);
    const double fixedPoint = n == 0 ? 0.0 : np::optimalLinearFixedPoint(values_.data(), n);
    bytes_.resize(n == 0 ? 0 : np::encodeLinear(values_.data(), n, bytes_.data(), fixedPoint));
    finish(bytes_, options.zlib, mz_);
    mz_.compression = options.zlib
                          ? CvTerm{"MS:1002746", "MS-Numpress linear prediction compression followed by zlib compression"}
                          : CvTerm{"MS:1002312", "MS-Numpress linear prediction compression"};
    // Overwrites the m/z values, and the next line reuses bytes_, so the m/z array has to be
    // finished by now. takeMz has already given values_ its n places.
    for (std::size_t i = 0; i < n; ++i) values_[i] = peaks[i].intensity;
    bytes_.resize(8 + n * 2);
    const double slofPoint = n == 0 ? 0.0 : np::optimalSlofFixedPoint(values_.data(), n);
    bytes_.resize(n == 0 ? 0 : np::encodeSlof(values_.data(), n, bytes_.data(), slofPoint));
    finish(bytes_, options.zlib, intensity_);
    intensity_.compression =
        options.zlib ? CvTerm{"MS:1002748", "MS-Numpress short logged float compression followed by zlib compression"}
                     : CvTerm{"MS:1002314", "MS-Numpress short logged float compression"};
    return;
  }
  const CvTerm compression =
      options.zlib ? CvTerm{"MS:1000574", "zlib compression"} : CvTerm{"MS:1000576", "no compression"};
  // Deflate is most of the cost of an mzML spectrum: zlib arrays read in the
  // very form written here decode to these same values, and are copied.
  const bool copying = options.zlib && asRead != nullptr && n > 0;
  // The two arrays are decided separately: the m/z text may be copied while the intensities are
  // encoded, or the other way round.
  if (copying && !asRead->zlibMz64().empty()) {
    mz_.base64.assign(asRead->zlibMz64());
  } else {
    takeMz();
    copyBytes(values_, bytes_);
    finish(bytes_, options.zlib, mz_);
  }
  mz_.compression = compression;
  if (copying && !asRead->zlibIntensity32().empty()) {
    intensity_.base64.assign(asRead->zlibIntensity32());
  } else {
    floats_.resize(n);
    for (std::size_t i = 0; i < n; ++i) floats_[i] = static_cast<float>(peaks[i].intensity);
    copyBytes(floats_, bytes_);
    finish(bytes_, options.zlib, intensity_);
  }
  intensity_.compression = compression;
}

void ArrayEncoder::release() {
  // Swapping with an empty temporary frees the storage, where clear() would keep the capacity. The
  // encoded texts go too, so mz() and intensity() are empty afterwards.
  std::vector<double>().swap(values_);
  std::vector<float>().swap(floats_);
  std::vector<std::uint8_t>().swap(bytes_);
  std::vector<std::uint8_t>().swap(packed_);
  std::string().swap(mz_.base64);
  std::string().swap(intensity_.base64);
}

// An empty array is written empty in every form: readers inflate nothing.
void ArrayEncoder::finish(const std::vector<std::uint8_t>& bytes, bool zlib, EncodedArray& out) {
  // Points at the input unless compression replaces it. The compressed bytes need a buffer of
  // their own, since encode passes bytes_ as the input.
  const std::vector<std::uint8_t>* source = &bytes;
  if (zlib && !bytes.empty()) {
    packed_.resize(libdeflate_zlib_compress_bound(deflater_, bytes.size()));
    const std::size_t size = libdeflate_zlib_compress(deflater_, bytes.data(), bytes.size(), packed_.data(), packed_.size());
    if (size == 0) throw std::bad_alloc();  // the bound always suffices
    packed_.resize(size);
    source = &packed_;
  }
  // Sized for the whole text first, since encodeBase64 writes through a pointer, then set to the
  // length it returns.
  out.base64.resize(base64Length(source->size()));
  out.base64.resize(encodeBase64(source->data(), source->size(), out.base64.data()));
}

}  // namespace quillon
