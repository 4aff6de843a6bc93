/*
 * Decodes two families of scan data into m/z and intensity pairs. decodePacket takes the packets
 * with a 40-byte header: it checks the block sizes, then reads the profile, peak list and
 * descriptor flags in stored order with one forward-moving cursor. decodeTsqData takes
 * triple-quadrupole data, which has no such header, and needs the mass ranges that readTsqRanges
 * fills. Both clear the output first and sort it by m/z last, so one PacketPeaks can serve scan
 * after scan. Bad input ends in an exception from the cursor, which can leave the output partly
 * filled.
 */
#include "raw/thermo/packets.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace quillon::thermo {
namespace {

constexpr std::size_t kHeaderSize = 40;
constexpr std::uint32_t kWideMzFlag = 0x10000;  // layout bit: peak m/z stored as f64
constexpr std::uint32_t kShiftMask = 0xFFFF;    // layout low half non-zero: chunks carry an m/z shift
constexpr std::uint32_t kPad = 4;               // zeros written beside a chunk
constexpr std::uint32_t kSmallGap = 8;          // gaps under this many bins are filled with zeros

// Block sizes are in 4-byte words. The three further blocks a packet can hold count towards its
// total size but are not kept here, as nothing decodes them.
struct PacketHeader {
  std::uint32_t profileWords = 0;
  std::uint32_t peakWords = 0;
  std::uint32_t layout = 0;
  std::uint32_t descriptorWords = 0;
};

PacketHeader readHeader(Cursor& cur) {
  // Taken before the first read, so that it covers the header as well as the blocks.
  const std::uint64_t size = cur.remaining();
  if (cur.u32() != 1) cur.bad("packet header does not start with 1");
  PacketHeader h;
  h.profileWords = cur.u32();
  h.peakWords = cur.u32();
  h.layout = cur.u32();
  h.descriptorWords = cur.u32();
  // Summed in 64 bits, because six 32-bit counts can overflow 32 bits and then match the packet
  // size by accident.
  std::uint64_t words = std::uint64_t(h.profileWords) + h.peakWords + h.descriptorWords;
  for (int i = 0; i < 3; ++i) words += cur.u32();  // unknown stream, triplets, trailing block
  cur.skip(8);                                     // f32 low and high m/z
  // The blocks must fill the packet exactly. With 100 profile words, 21 peak words, 10 descriptor
  // words and nothing else, the packet must have 40 + 4 * 131 = 564 bytes.
  if (kHeaderSize + 4 * words != size)
    cur.bad("packet blocks of " + std::to_string(4 * words) + " bytes do not fill the packet of " +
            std::to_string(size) + " bytes");
  return h;
}

// Frequency (or, for ion traps, bin position) to m/z.
struct MzScale {
  enum class Kind { IonTrap, Ft4, Orbitrap } kind = Kind::IonTrap;
  double first = 0.0, step = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0;

  double operator()(std::uint32_t bin, double shift) const {
    // Bin 0 lies one step above `first`: with first 150 and step 0.5, bins 0 and 1 give 150.5 and
    // 151 before the shift.
    if (kind == Kind::IonTrap) return first + (double(bin) + 1.0) * step + shift;
    const double f = first + double(bin) * step;
    if (kind == Kind::Ft4) return c1 + c2 / f + c3 / (f * f) + shift;
    const double f2 = f * f;
    return c1 + c2 / f2 + c3 / (f2 * f2) + shift;
  }

  // The m/z of bins start..start + count - 1, as operator() gives them: one loop
  // per kind over 32-bit bin numbers, which the compiler turns into vector
  // divisions (a 1 GB run of FT profiles holds a quarter of a billion points).
  void fill(std::uint32_t start, std::uint32_t count, double shift, PeakPoint* out) const {
    // The loops below add signed 32-bit bin numbers, so a run that could pass INT32_MAX goes
    // through operator() with unsigned bins instead. The formulas here and in operator() must stay
    // the same, since padding zeros use operator() and stored points use fill.
    if (kind == Kind::IonTrap || std::uint64_t(start) + count > std::uint64_t(INT32_MAX)) {
      for (std::uint32_t i = 0; i < count; ++i) out[i].mz = (*this)(start + i, shift);
      return;
    }
    const auto first32 = static_cast<std::int32_t>(start);
    const auto n = static_cast<std::int32_t>(count);
    if (kind == Kind::Ft4) {
      for (std::int32_t i = 0; i < n; ++i) {
        const double f = first + double(first32 + i) * step;
        out[i].mz = c1 + c2 / f + c3 / (f * f) + shift;
      }
      return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
      const double f = first + double(first32 + i) * step;
      const double f2 = f * f;
      out[i].mz = c1 + c2 / f2 + c3 / (f2 * f2) + shift;
    }
  }
};

// Sets only the kind and the coefficients; `first` and `step` keep their zeros until readProfile
// reads them from the block. An ion-trap profile returns before the coefficient count is looked
// at, so it may have none.
MzScale makeScale(Cursor& cur, std::uint32_t type, const std::vector<double>& c) {
  MzScale s;
  if (type == kIonTrapProfile) return s;
  if (c.size() == 4) {
    s.kind = MzScale::Kind::Ft4;  // LTQ-FT: c1 + c2/f + c3/f^2
    s.c1 = c[1], s.c2 = c[2], s.c3 = c[3];
  } else if (c.size() == 5 || c.size() == 7) {
    s.kind = MzScale::Kind::Orbitrap;  // c2 + c3/f^2 + c4/f^4
    s.c1 = c[2], s.c2 = c[3], s.c3 = c[4];
  } else {
    cur.refuse("FT profile with " + std::to_string(c.size()) + " conversion coefficients is not supported");
  }
  return s;
}

// Appends points in bin order. For each chunk gapBefore must run before points, because it
// measures the gap from the end of the previous chunk, and tail comes once after the last chunk.
// The scale is held by reference and must outlive the writer.
class ProfileWriter {
 public:
  ProfileWriter(const MzScale& scale, std::uint32_t bins, bool pad, PeakArray& out)
      : scale_(scale), bins_(bins), pad_(pad), out_(out) {}

  void zeros(std::uint32_t from, std::uint32_t to, double shift) {  // bins [from, to)
    // Starting no earlier than next_ keeps a bin from being written twice. An empty first chunk at
    // bin 5 writes zeros at 1-4 but leaves any_ false, so the next chunk again asks for zeros from
    // bin 1 and gets only those from bin 5 on.
    for (std::uint32_t b = std::max(from, next_); b < to; ++b) out_.push_back({scale_(b, shift), 0.0});
    next_ = std::max(next_, to);
  }

  // Zeros in front of a chunk starting at `start`: the whole gap when it is small,
  // else 4 after the previous chunk and 4 before this one (the start of the scan
  // counts as a chunk ending at bin 1, so bins 1-4 are zeros too).
  void gapBefore(std::uint32_t start, double shift) {
    if (!pad_) return;
    const std::uint32_t prevEnd = any_ ? next_ : 1;
    // A gap of exactly 8 takes the other branch and is still filled in full. After a chunk ending
    // before bin 100, a start at 108 gives zeros at 100-103 and 104-107, while a start at 120
    // gives 100-103 and 116-119. A first chunk at bin 0 gets none, as the range from 1 to 0 is
    // empty.
    if (start < prevEnd + kSmallGap) {
      zeros(prevEnd, start, shift);
    } else {
      zeros(prevEnd, prevEnd + kPad, shift);
      zeros(start - kPad, start, shift);
    }
  }

  // Stored bins start..start + count - 1, their f32 intensities at `p`.
  void points(std::uint32_t start, std::uint32_t count, double shift, const unsigned char* p) {
    if (count == 0) return;
    const std::size_t at = out_.size();
    out_.resize(at + count);
    PeakPoint* o = out_.data() + at;
    scale_.fill(start, count, shift, o);
    for (std::uint32_t i = 0; i < count; ++i) {
      float v;
      // Copied byte by byte because the packet data need not be aligned for a float.
      std::memcpy(&v, p + 4 * std::size_t(i), 4);
      o[i].intensity = v;
    }
    // The caller ensures that `start` is not below the end of the previous chunk, so this moves
    // forward only.
    next_ = start + count;
    any_ = true;
  }

  // After the last chunk: a long tail gets 4 zeros and zeros at bins N-3..N; a
  // short one is filled up to N-1, or up to N when the 4 zeros reach it.
  void tail(double shift) {
    // Without a stored point there is no chunk end to pad from, so a profile with only empty
    // chunks gets no tail.
    if (!pad_ || !any_) return;
    const std::uint32_t end = next_;
    const std::uint64_t n = bins_;
    // With end 100, N = 110 gives zeros at 100-103 and 107-110, N = 105 gives 100-104, and N = 102
    // gives 100-102. N itself is one past the last bin a chunk may store.
    if (n >= std::uint64_t(end) + kSmallGap) {
      zeros(end, end + kPad, shift);
      zeros(bins_ - 3, bins_ + 1, shift);
    } else if (n <= std::uint64_t(end) + 3) {
      zeros(end, std::min<std::uint64_t>(end + kPad, n + 1), shift);
    } else {
      zeros(end, bins_, shift);
    }
  }

 private:
  const MzScale& scale_;
  std::uint32_t bins_;
  bool pad_;
  PeakArray& out_;
  std::uint32_t next_ = 0;  // first bin not yet written
  bool any_ = false;
};

// `shift` and `minStart` carry over between calls: the last chunk's shift is used for the tail,
// and `minStart` holds the chunks to ascending, non-overlapping bins.
void readChunk(Cursor& cur, ProfileWriter& writer, bool hasShift, double& shift, std::uint32_t bins,
               std::uint32_t& minStart) {
  const std::uint32_t start = cur.u32();
  const std::uint32_t count = cur.count(4, "profile bin");
  // The sum is made in 64 bits so that a huge start cannot wrap around and pass. Once this holds,
  // start + count fits in 32 bits everywhere below.
  if (start < minStart || std::uint64_t(start) + count > bins)
    cur.bad("profile chunk of bins " + std::to_string(start) + "+" + std::to_string(count) +
            " overlaps the previous chunk or exceeds the " + std::to_string(bins) + " bins");
  shift = hasShift ? cur.f32() : 0.0;
  // Zeros in the gap take the shift of the chunk that follows, including those placed right after
  // the previous chunk.
  writer.gapBefore(start, shift);
  writer.points(start, count, shift, cur.take(std::size_t(count) * 4));
  minStart = start + count;
}

void readProfile(Cursor& cur, const PacketHeader& h, std::uint32_t type,
                 const std::vector<double>& coefficients, PeakArray& out) {
  // Fixed before any read, so that the end of the block can be compared with the cursor after the
  // last chunk.
  const std::uint64_t blockEnd = cur.pos() + 4 * std::uint64_t(h.profileWords);
  MzScale scale = makeScale(cur, type, coefficients);
  scale.first = cur.f64();
  scale.step = cur.f64();
  // A chunk has at least a start bin and a bin count, 8 bytes, which bounds the chunk count by the
  // bytes left.
  const std::uint32_t chunks = cur.count(8, "profile chunk");
  const std::uint32_t bins = cur.u32();
  const bool hasShift = (h.layout & kShiftMask) != 0;
  // Only FT profiles are padded; an ion-trap profile yields just its stored points.
  ProfileWriter writer(scale, bins, type == kFtProfile, out);
  double shift = 0.0;
  std::uint32_t minStart = 0;
  for (std::uint32_t k = 0; k < chunks; ++k) readChunk(cur, writer, hasShift, shift, bins, minStart);
  writer.tail(shift);
  if (cur.pos() != blockEnd) cur.bad("profile block does not end where its size says");
}

void readPeakList(Cursor& cur, const PacketHeader& h, PeakArray& out) {
  if (h.peakWords == 0) return;
  const bool wide = (h.layout & kWideMzFlag) != 0;
  const std::size_t entry = wide ? 12 : 8;
  const std::uint32_t n = cur.count(entry, "peak");
  // The 4 is the count word itself. Ten narrow peaks take 4 + 80 = 84 bytes, or 21 words; ten wide
  // ones take 124 bytes, or 31 words.
  if (4 + std::uint64_t(n) * entry != 4 * std::uint64_t(h.peakWords))
    cur.bad("peak list size does not match its count");
  const unsigned char* p = cur.take(std::size_t(n) * entry);
  out.resize(n);
  for (std::uint32_t i = 0; i < n; ++i, p += entry) {
    float mz32, in;
    double mz;
    if (wide) {
      std::memcpy(&mz, p, 8);
    } else {
      std::memcpy(&mz32, p, 4);
      mz = mz32;
    }
    // Intensity is the last 4 bytes of an entry in both layouts, at offset 4 or 8.
    std::memcpy(&in, p + entry - 4, 4);
    out[i] = {mz, in};
  }
}

// Must run after the peak list is read, whose length sets the number of flags, and before sorting,
// while both are still in stored order.
void readFlags(Cursor& cur, const PacketHeader& h, PacketPeaks& out) {
  out.flags.assign(out.centroids.size(), 0);
  if (h.descriptorWords == 0) return;
  if (h.descriptorWords != out.centroids.size()) cur.bad("descriptor count does not match the peak count");
  const unsigned char* p = cur.take(std::size_t(h.descriptorWords) * 4);
  // Each descriptor is 4 bytes, and its third byte is the flag.
  for (std::size_t i = 0; i < out.flags.size(); ++i) out.flags[i] = p[4 * i + 2];
}

// Ascending m/z; `flags` (empty or one per point) follow their points.
void sortIfNeeded(PeakArray& v, std::vector<std::uint8_t>& flags) {
  const auto less = [](const PeakPoint& a, const PeakPoint& b) { return a.mz < b.mz; };
  if (std::is_sorted(v.begin(), v.end(), less)) return;
  if (std::is_sorted(v.rbegin(), v.rend(), less)) {  // frequency order: m/z falls with the bin
    std::reverse(v.begin(), v.end());
    std::reverse(flags.begin(), flags.end());
    return;
  }
  // Mixed order: sort indices rather than points, so that points and flags can be moved by the
  // same permutation. The stable sort keeps points of equal m/z in stored order.
  std::vector<std::size_t> order(v.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return v[a].mz < v[b].mz; });
  PeakArray peaks(v.size());
  std::vector<std::uint8_t> sortedFlags(flags.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    peaks[i] = v[order[i]];
    if (!flags.empty()) sortedFlags[i] = flags[order[i]];
  }
  v.swap(peaks);
  flags.swap(sortedFlags);
}

// The descriptor flags belong to the centroids alone, so the profile is sorted with an empty flag
// list.
void sortPeaks(PacketPeaks& out) {
  std::vector<std::uint8_t> noFlags;
  sortIfNeeded(out.profile, noFlags);
  sortIfNeeded(out.centroids, out.flags);
}

// These four types share the 40-byte packet header that readHeader expects; the triple-quadrupole
// types do not.
bool isSpectrumPacket(std::uint32_t type) {
  return type == kIonTrapCentroid || type == kIonTrapProfile || type == kFtCentroid || type == kFtProfile;
}

float loadF32(const unsigned char* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

void readTsqCentroids(Cursor& cur, PacketPeaks& out) {
  constexpr std::size_t kEntry = 9;  // f32 m/z and f32 intensity, then one flag byte per peak
  // All m/z and intensity pairs come first and the flag bytes follow together, so 27 bytes hold 3
  // peaks: 24 bytes of pairs, then 3 flag bytes.
  if (cur.remaining() % kEntry != 0)
    cur.bad("centroid block of " + std::to_string(cur.remaining()) + " bytes is not a whole number of peaks");
  const std::size_t n = static_cast<std::size_t>(cur.remaining() / kEntry);
  const unsigned char* p = cur.take(n * 8);
  out.centroids.resize(n);
  for (std::size_t i = 0; i < n; ++i) out.centroids[i] = {loadF32(p + 8 * i), loadF32(p + 8 * i + 4)};
  cur.skip(n);  // the flag bytes' meaning is unknown: they are not descriptor flags
  out.flags.assign(n, 0);
}

void readTsqProfile(Cursor& cur, const std::vector<TsqRange>& ranges, PacketPeaks& out) {
  if (cur.remaining() % 4 != 0)
    cur.bad("profile block of " + std::to_string(cur.remaining()) + " bytes is not a whole number of points");
  const std::size_t n = static_cast<std::size_t>(cur.remaining() / 4);
  // An empty block with no ranges is accepted and gives an empty profile.
  if (n > 0 && ranges.empty()) cur.bad("profile points without a mass range");
  const unsigned char* p = cur.take(n * 4);
  out.profile.resize(n);
  std::size_t at = 0;
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    const TsqRange& range = ranges[r];
    std::size_t count = n - at;
    if (r + 1 < ranges.size()) {
      const double steps = (range.high - range.low) / range.step;
      // A zero step makes the quotient infinite or NaN, which fails these comparisons. Testing
      // before the conversion keeps such values away from llround.
      const bool fits = range.step > 0.0 && steps >= 0.0 && steps < double(n - at);
      // Both ends of a range are sampled: 100 to 101 in steps of 0.25 is 4 steps and 5 points. A
      // range that does not fit gets one point more than is left, which triggers the error below.
      count = fits ? std::size_t(std::llround(steps)) + 1 : n - at + 1;
      if (count > n - at)
        cur.bad("mass range " + std::to_string(r + 1) + " does not fit the profile's " + std::to_string(n) +
                " points");
    } else if (count > 0 && !(range.step > 0.0 && std::isfinite(range.step))) {
      cur.bad("profile range without a positive step");
    }
    // `at` runs on across ranges while `j` restarts at each range's low m/z.
    for (std::size_t j = 0; j < count; ++j, ++at)
      out.profile[at] = {range.low + double(j) * range.step, loadF32(p + 4 * at)};
  }
}

}  // namespace

bool isDecodablePacket(std::uint32_t type) { return isSpectrumPacket(type) || isTsqPacket(type); }

bool isTsqPacket(std::uint32_t type) { return type == kTsqCentroid || type == kTsqProfile; }

bool isProfilePacket(std::uint32_t type) {
  return type == kIonTrapProfile || type == kFtProfile || type == kTsqProfile;
}

const char* packetTypeName(std::uint32_t type) {
  switch (type) {
    case kTsqProfile:
      return "triple-quadrupole profile";
    case kIonTrapCentroid:
      return "ion-trap centroid";
    case kIonTrapProfile:
      return "ion-trap profile";
    case kFtCentroid:
      return "FT centroid";
    case kFtProfile:
      return "FT profile";
    case kTsqCentroid:
      return "triple-quadrupole centroid";
    default:
      return "unknown";
  }
}

// The closing record is read like the others but not stored, so a table of one record leaves
// `ranges` empty and still returns that record's offset.
std::uint64_t readTsqRanges(Cursor& cur, std::vector<TsqRange>& ranges) {
  const std::uint64_t records = cur.remaining() / kTsqRecordSize;
  if (records == 0 || cur.remaining() % kTsqRecordSize != 0)
    cur.bad("mass-range table has no closing record");
  ranges.resize(static_cast<std::size_t>(records - 1));
  std::uint64_t dataOffset = 0;
  for (std::uint64_t k = 0; k < records; ++k) {
    cur.skip(4);
    const double low = cur.f32();
    const double high = cur.f32();
    const double step = cur.f64();
    const std::uint32_t offset = cur.u32();
    cur.skip(4);
    if (k == 0) dataOffset = offset;
    if (k + 1 < records) ranges[std::size_t(k)] = {low, high, step};
  }
  return dataOffset;
}

// A type other than kTsqProfile is read as centroids, so callers must pass only types that
// isTsqPacket accepts.
void decodeTsqData(Cursor& cur, std::uint32_t type, const std::vector<TsqRange>& ranges, PacketPeaks& out) {
  out.profile.clear();
  out.centroids.clear();
  out.flags.clear();
  out.isProfile = type == kTsqProfile;
  if (out.isProfile) {
    readTsqProfile(cur, ranges, out);
  } else {
    readTsqCentroids(cur, out);
  }
  // Ranges are decoded in table order and may overlap or descend, so their points can need merging
  // by m/z.
  sortPeaks(out);
}

void decodePacket(Cursor& cur, std::uint32_t type, const std::vector<double>& coefficients,
                  PacketPeaks& out) {
  out.profile.clear();
  out.centroids.clear();
  out.flags.clear();
  if (!isSpectrumPacket(type))
    cur.refuse("packet type " + std::to_string(type) + " (" + packetTypeName(type) + ") is not supported");
  const PacketHeader h = readHeader(cur);
  out.isProfile = isProfilePacket(type);
  // A centroid packet may have a profile block, which is skipped below, but a profile packet must
  // have one.
  if (out.isProfile && h.profileWords == 0) cur.bad("profile packet without a profile block");
  if (h.profileWords > 0) {
    if (out.isProfile) {
      readProfile(cur, h, type, coefficients, out.profile);
    } else {
      cur.skip(4 * std::uint64_t(h.profileWords));
    }
  }
  readPeakList(cur, h, out.centroids);
  readFlags(cur, h, out);
  sortPeaks(out);
}

}  // namespace quillon::thermo
