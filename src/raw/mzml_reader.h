#pragma once
// Reader of mzML 1.1 files, plain or wrapped in indexedmzML.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "raw/filter_compose.h"
#include "raw/xml_spectrum_reader.h"

namespace quillon {

// Binary arrays: 32/64-bit float (or integer), uncompressed or zlib, and
// MS-Numpress linear, pic and slof with or without zlib. Spectrum metadata
// comes from the spectrum's cvParams, userParams and the referenceable
// parameter groups it names; filter lines missing from the file are composed
// from it (analyzer and ionization from the scan's instrument configuration).
class MzmlReader : public XmlSpectrumReader {
 public:
  FileFormat fileFormat() override { return FileFormat::Mzml; }

 public:
  struct Cv {
    std::string accession;
    std::string name;
    std::string value;
    std::string unit;  // unitAccession
  };

 protected:
  void indexSpectra(std::vector<SpectrumLocation>& out) override;
  double readCreationDate() override;
  std::size_t elementEnd(std::string_view text, std::string& closing) const override;
  std::size_t metadataEnd(std::string_view text, std::string& closing) const override;
  std::string_view arraysTag() const override { return "<binaryDataArrayList"; }
  std::size_t arraysEnd(std::string_view text, std::uint64_t at) const override;
  void parseSpectrum(pugi::xml_node element, SpectrumMeta& meta) override;
  double spectrumTrailer(pugi::xml_node element, std::string_view label) override;
  const char* countAttribute() const override { return "defaultArrayLength"; }
  void decodeSpectrum(std::optional<std::string_view> declared, pugi::xml_node arrays, DecodeScratch& scratch,
                      int scan, PeakArray& out) const override;

 private:
  struct Instrument {
    std::string analyzer;
    std::string ionization;
  };
  void readHeader(std::string_view head);
  InstrumentInfo instrumentOf(pugi::xml_node config) const;
  void readSpectrumTerms(pugi::xml_node element, SpectrumMeta& meta, raw::ScanDescription& d,
                         double& lowestObserved) const;
  void readScanTerms(pugi::xml_node scan, SpectrumMeta& meta, raw::ScanDescription& d,
                     double& windowLower) const;
  std::optional<std::string> filterString(pugi::xml_node element, pugi::xml_node scan) const;
  void readPrecursors(pugi::xml_node element, raw::ScanDescription& d) const;
  int msLevelOf(std::string_view text) const;
  void readSpectrumLevel(pugi::xml_node element, raw::ScanDescription& d) const;
  std::vector<raw::PrecursorDescription> parentStages(pugi::xml_node element, std::int64_t self);
  std::int64_t indexOfId(std::string_view id, std::int64_t self);
  std::int64_t scanNumberOfEntry(std::string_view id) const override;
  void passOverSpectra(std::vector<SpectrumLocation>& out);
  void noteChromatogramsOnly();
  template <typename Fn>
  void forEachCv(pugi::xml_node node, Fn&& fn) const;
  // The array's encoding; kind 1 = m/z, 2 = intensity, 0 = another array.
  raw::ArrayEncoding encodingOf(pugi::xml_node array, int& kind) const;

  bool wrapped_ = false;
  std::uint64_t runOffset_ = 0;
  std::string startTimeStamp_;
  std::string defaultInstrument_;
  std::map<std::string, std::vector<Cv>, std::less<>> groups_;
  std::map<std::string, Instrument, std::less<>> instruments_;
};

}  // namespace quillon
