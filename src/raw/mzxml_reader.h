#pragma once
// Reader of mzXML 2.x and 3.x files.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "raw/filter_compose.h"
#include "raw/xml_spectrum_reader.h"

namespace quillon {

// Peaks: interleaved m/z-intensity pairs, precision 32 or 64, network byte
// order, compressionType none or zlib. Scans may nest (MS2 inside MS1); each
// scan element is read on its own. Filter lines come from the filterLine
// attribute, else are composed from the scan's attributes. mzXML carries no
// run start date, so creationDate() is NaN.
class MzxmlReader : public XmlSpectrumReader {
 public:
  FileFormat fileFormat() override { return FileFormat::Mzxml; }

 protected:
  void indexSpectra(std::vector<SpectrumLocation>& out) override;
  double readCreationDate() override;
  std::size_t elementEnd(std::string_view text, std::string& closing) const override;
  std::size_t metadataEnd(std::string_view text, std::string& closing) const override;
  std::string_view arraysTag() const override { return "<peaks"; }
  std::size_t arraysEnd(std::string_view text, std::uint64_t at) const override;
  void parseSpectrum(pugi::xml_node element, SpectrumMeta& meta) override;
  double spectrumTrailer(pugi::xml_node element, std::string_view label) override;
  const char* countAttribute() const override { return "peaksCount"; }
  void decodeSpectrum(std::optional<std::string_view> declared, pugi::xml_node arrays, DecodeScratch& scratch,
                      int scan, PeakArray& out) const override;
  void noteUncounted(int scan) override;

 public:
  std::vector<std::string> takeNotices() override;
  void closeFile() override;

 private:
  std::int64_t scanNumberOfEntry(std::string_view id) const override;
  void passOverScans(std::vector<SpectrumLocation>& out);
  void readInstrument(std::uint64_t headerEnd);
  static constexpr std::uint64_t LargestInstrumentHeader = 1 << 20;
  // What the scan's attributes tell for composing its filter line.
  raw::ScanDescription describeScan(pugi::xml_node scan, const SpectrumMeta& meta) const;
  raw::ScanDescription describeWithStages(pugi::xml_node scan, const SpectrumMeta& meta, std::int64_t self);

  // Scans declaring peaksCount="0" over peaks they hold (read as held), since the last notice.
  std::set<int> uncounted_;
  std::mutex uncountedMutex_;  // decoders note beside the reading
};

}  // namespace quillon
