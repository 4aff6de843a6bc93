// The run's mzQC file and its reading back: the batch page of a folder is made
// from these files alone.
#include <chrono>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "base/file_name.h"
#include "report/page_parts.h"
#include "report/qc_report.h"

namespace quillon::report {
namespace {

using nlohmann::json;

// The PSI-MS terms used, by accession and name as the vocabulary spells them.
struct Term {
  // The terms below serve both the writer and the reader. After a change of accession, values in
  // files written earlier are no longer found when read back.
  const char* accession;
  const char* name;
};
constexpr Term ChromatographyDuration{"MS:4000053", "chromatography duration"};
constexpr Term Ms1Count{"MS:4000059", "number of MS1 spectra"};
constexpr Term Ms2Count{"MS:4000060", "number of MS2 spectra"};
constexpr Term MedianCycle{"MS:4000192", "MS1 median cycle time"};
constexpr Term TicArea{"MS:4000029", "area under TIC in MS1"};
constexpr Term TicQuartiles{"MS:4000183", "TIC quantile RT fraction"};
constexpr Term TicMaximum{"MS:4000204", "total ion current maximum"};
constexpr Term ChargeFractions{"MS:4000063", "MS2 known precursor charges fractions"};
constexpr Term ChargeState{"MS:1000041", "charge state"};
constexpr Term AnalysisSoftware{"MS:1001456", "analysis software"};
constexpr Term AcquiredAt{"MS:1000747", "completion time"};
constexpr Term InstrumentModel{"MS:1000031", "instrument model"};
constexpr Term SerialNumber{"MS:1000529", "instrument serial number"};
constexpr Term ThermoRaw{"MS:1000563", "Thermo RAW format"};
constexpr Term Mzml{"MS:1000584", "mzML format"};
constexpr Term Mzxml{"MS:1000566", "ISB mzXML format"};
constexpr const char* Fraction = "UO:0000191";  // the table's column of fractions

json term(const Term& t) { return {{"accession", t.accession}, {"name", t.name}}; }
template <typename V>
json term(const Term& t, V value) {
  json j = term(t);
  j["value"] = value;
  return j;
}

std::string lower(std::string text) {
  // Changes ASCII letters only, independent of the locale; bytes of UTF-8 names pass unchanged.
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// By the name, as the file was chosen: a gzip'd file by the name inside.
const Term& formatOf(const std::string& file) {
  std::string name = lower(file);
  // The ending is cut first, so "a.mzXML.gz" is judged by ".mzxml". A name matching neither test
  // below counts as mzML.
  if (name.ends_with(".gz")) name.resize(name.size() - 3);
  if (name.ends_with(".mzxml")) return Mzxml;
  if (name.ends_with(".raw")) return ThermoRaw;
  return Mzml;
}

std::string nowUtc() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  // gmtime_r writes into the caller's struct, where gmtime would share one static result between
  // threads.
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string uriDecoded(const std::string& uri, const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      out += uri[i];
      continue;
    }
    auto hex = [&](std::size_t at) -> int {
      // A '%' too close to the end yields -1 here and so the error below, instead of a read past
      // the text.
      if (at >= uri.size()) return -1;
      const char c = uri[at];
      return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    const int high = hex(i + 1), low = hex(i + 2);
    if (high < 0 || low < 0) throw std::runtime_error(name + ": the input's location is not a URI: " + uri);
    // Two hex digits make one byte: "%20" gives 2 * 16 + 0 = 32, a blank. The two digits are then
    // skipped, and the loop itself steps over the '%'.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

// Values that could not be determined are left out rather than written, since JSON has no NaN.
// runValuesFromMzqc turns the missing ones back into NaN.
std::string mzqcJson(const RunValues& run, const RunFacts& facts) {
  json metrics = json::array();
  metrics.push_back(term(ChromatographyDuration, run.durationSeconds));
  metrics.push_back(term(Ms1Count, run.ms1Scans));
  metrics.push_back(term(Ms2Count, run.ms2Scans));
  if (std::isfinite(run.medianCycleSeconds)) metrics.push_back(term(MedianCycle, run.medianCycleSeconds));
  // Without an MS1 scan there is no TIC, so its area and maximum are omitted rather than written
  // as zeros.
  if (run.ms1Scans > 0) {
    metrics.push_back(term(TicArea, run.ticArea));
    metrics.push_back(term(TicMaximum, run.ticMaximum));
  }
  // Testing the first is enough: ticQuartiles() sets either all four or none. The same holds for
  // the charge fractions below.
  if (std::isfinite(run.ticQuartiles[0]))
    metrics.push_back(term(TicQuartiles, std::vector<double>(run.ticQuartiles.begin(), run.ticQuartiles.end())));
  if (std::isfinite(run.chargeFractions[0])) {
    json table;
    // A table by columns: row i of the charge column belongs to row i of the fractions. The last
    // row, 5, stands for charge 5 and above.
    table[ChargeState.accession] = {1, 2, 3, 4, 5};
    table[Fraction] = std::vector<double>(run.chargeFractions.begin(), run.chargeFractions.end());
    metrics.push_back(term(ChargeFractions, table));
  }
  json properties = json::array();
  if (!run.acquired.empty()) properties.push_back(term(AcquiredAt, run.acquired));
  if (!facts.instrumentModel.empty()) properties.push_back(term(InstrumentModel, facts.instrumentModel));
  if (!facts.instrumentSerial.empty()) properties.push_back(term(SerialNumber, facts.instrumentSerial));
  json input = {{"name", fileNameOf(run.file)},
                {"location", "file://" + page_parts::uriPath(run.file)},
                {"fileFormat", term(formatOf(run.file))}};
  if (!properties.empty()) input["fileProperties"] = properties;
  json software = term(AnalysisSoftware);
  software["description"] = "Quillon: spectrum files and quality control from mass-spectrometer files";
  // What follows the first blank of the program text: "Name 1.2" gives "1.2". Without a blank the
  // whole text is used.
  software["version"] = facts.program.substr(facts.program.find(' ') == std::string::npos ? 0 : facts.program.find(' ') + 1);
  // The number of braces matters: an inner list of name and value pairs becomes an object, and one
  // more pair of braces around it an array of one. Dropping a pair changes the structure of the
  // file and can break the at(0) lookups of the reader.
  const json doc = {
      {"mzQC",
       {{"version", "1.0.0"},
        {"creationDate", nowUtc()},
        {"description", "ID-free quality control of " + fileNameOf(run.file)},
        {"runQualities",
         {{{"metadata", {{"label", run.label}, {"inputFiles", {input}}, {"analysisSoftware", {software}}}},
           {"qualityMetrics", metrics}}}},
        {"controlledVocabularies",
         {{{"name", "Proteomics Standards Initiative Mass Spectrometry Ontology"},
           {"uri", "https://github.com/HUPO-PSI/psi-ms-CV/releases/download/v4.1.257/psi-ms.obo"},
           {"version", "4.1.257"}}}}}}};
  // Invalid UTF-8 in a name becomes U+FFFD rather than failing the file.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

RunValues runValuesFromMzqc(const std::string& text, const std::string& name) {
  // With exceptions off, a syntax error gives a discarded value, reported below with the file's
  // name.
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) throw std::runtime_error(name + ": not a JSON file");
  RunValues v;
  try {
    // Reads the first run only. at() throws for a missing key or element, and the catch below
    // turns that into an error naming the file.
    const json& run = doc.at("mzQC").at("runQualities").at(0);
    const json& meta = run.at("metadata");
    v.label = meta.at("label").get<std::string>();
    const json& input = meta.at("inputFiles").at(0);
    std::string location = input.at("location").get<std::string>();
    // Undoes what mzqcJson wrote: first the scheme goes, then the percent encoding.
    if (location.starts_with("file://")) location = location.substr(7);
    v.file = uriDecoded(location, name);
    // The properties are optional: without them the loop sees an empty array, and date and
    // instrument stay empty.
    for (const json& p : input.value("fileProperties", json::array())) {
      const std::string accession = p.at("accession").get<std::string>();
      if (accession == AcquiredAt.accession) v.acquired = p.at("value").get<std::string>();
      if (accession == InstrumentModel.accession) v.instrument = p.at("value").get<std::string>();
    }
    // Metrics the writer may leave out start as NaN, so a missing one is not mistaken for zero.
    const double none = std::nan("");
    v.medianCycleSeconds = none;
    v.chargeFractions.fill(none);
    v.ticQuartiles.fill(none);
    // Metrics with other accessions are passed over, but each one must have an accession and a
    // value, or the file is refused.
    for (const json& m : run.at("qualityMetrics")) {
      const std::string accession = m.at("accession").get<std::string>();
      const json& value = m.at("value");
      if (accession == ChromatographyDuration.accession) v.durationSeconds = value.get<double>();
      if (accession == Ms1Count.accession) v.ms1Scans = value.get<long>();
      if (accession == Ms2Count.accession) v.ms2Scans = value.get<long>();
      if (accession == MedianCycle.accession) v.medianCycleSeconds = value.get<double>();
      if (accession == TicArea.accession) v.ticArea = value.get<double>();
      if (accession == TicMaximum.accession) v.ticMaximum = value.get<double>();
      if (accession == TicQuartiles.accession) {
        // at() refuses a list that is too short; further elements are ignored.
        for (std::size_t q = 0; q < v.ticQuartiles.size(); ++q) v.ticQuartiles[q] = value.at(q).get<double>();
      }
      if (accession == ChargeFractions.accession) {
        for (std::size_t c = 0; c < v.chargeFractions.size(); ++c) v.chargeFractions[c] = value.at(Fraction).at(c).get<double>();
      }
    }
  } catch (const json::exception& e) {
    // Only errors of the JSON library are reworded here; the error uriDecoded throws already
    // carries the name and passes through.
    throw std::runtime_error(name + ": not an mzQC file of one run: " + e.what());
  }
  return v;
}

}  // namespace quillon::report
