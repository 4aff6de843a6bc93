/*
 * Gathers what is known of each scan of one RAW file during the walk and turns the sum into an
 * HTML page and an mzQC file. A scan arrives in two calls, scanRead and then scanConverted, which
 * fill one shared record; the second adds it to the aggregate. After the walk, write makes both
 * files from that aggregate, and committed then passes their final names and values to the file's
 * outcome, so the calls must come in that order. The run's settings are also put back into option
 * form here, as one of the facts behind both files.
 */
#include "engine/report_feed.h"

#include <charconv>
#include <exception>
#include <filesystem>
#include <new>
#include <string_view>
#include <vector>

#include "base/version.h"
#include "engine/settings_table.h"
#include "spectra/output_file.h"

namespace quillon {
namespace {

using S = ConversionSettings;

// A flag with the option that sets it; in the constant table below, a flag
// without an option fails to compile.
struct NamedFlag {
  std::int32_t S::*member;
  std::string_view option;
};
constexpr NamedFlag named(std::int32_t S::*member) { return {member, settingOption(member)}; }

// The shortest digits that read back as the same double, whatever the locale: 500.0 gives "500",
// where std::to_string would give "500.000000". Such a text has at most 24 characters, so the
// buffer holds every value.
std::string numberText(double v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// Relative names say nothing once the page is moved or mailed.
std::string absolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // Normalised by text alone, without following links: /data/x/../run.raw becomes /data/run.raw.
  // On an error the name is passed on as it was given.
  return error ? path : absolute.lexically_normal().string();
}

void writeText(StagedOutputs& staged, OutputKind kind, const ConversionSettings& s, const std::string& text) {
  // The kind is staged before its target is asked for. The suffix follows the output form the
  // settings give.
  staged.stage(kind, OutputKinds[kind].suffix[outputForm(s)]);
  std::vector<char> buffer;
  OutputFile out(staged.target(kind), OutputFile::Mode::Create, buffer);
  out.put(text.data(), text.size());
  out.close();
}

}  // namespace

ConversionSettings withReportSubject(const ConversionSettings& s) {
  ConversionSettings out = s;
  if (!s.reportOnly || anySpectrumOutput(s)) return out;
  // Only the copy's flags are set; the caller's settings stay as they were. The loop ends with the
  // spectrum kinds, so the flags of the other outputs keep their values.
  for (int kind = 0; kind < OutputKindCount; ++kind) out.*OutputFlags[kind] = 1;
  return out;
}

std::string optionsText(const ConversionSettings& s) {
  std::string text;
  // The space goes before a word and only when text is already there, so options left out leave no
  // double or trailing spaces.
  auto add = [&](std::string_view word) { text += (text.empty() ? "" : " ") + std::string(word); };
  auto addValue = [&](std::string_view option, const std::string& value) {
    add(std::string(option) + " " + value);
  };
  for (int kind = 0; kind <= OutMsmat; ++kind) {
    // Under report-only the kind flags may have been switched on by withReportSubject, so listing
    // them could show options nobody gave.
    if (wanted(s, kind) && !s.reportOnly) add(OutputKinds[kind].option);
  }
  if (s.binaryOutput) add(optionName(&S::binaryOutput));
  if (s.compressOutput) add(optionName(&S::compressOutput));
  add(s.reportOnly ? optionName(&S::reportOnly) : optionName(&S::writeReport));
  addValue(optionName(&S::ms2MinPeaks), std::to_string(s.ms2MinPeaks));
  addValue(optionName(&S::ms2MinMH), std::to_string(s.ms2MinMH));
  addValue(optionName(&S::ms2MaxMH), std::to_string(s.ms2MaxMH));
  addValue(optionName(&S::mzMin), numberText(s.mzMin));
  addValue(optionName(&S::mzMax), numberText(s.mzMax));
  addValue(optionName(&S::rtMin), numberText(s.rtMin));
  addValue(optionName(&S::rtMax), numberText(s.rtMax));
  static constexpr NamedFlag Flags[] = {
      named(&S::chargeFromPrecursor), named(&S::usePrecursorMonoMz), named(&S::exactPrecursor),
      named(&S::allowChargeAbove5),   named(&S::chargeScreening),    named(&S::considerCharge4),
      named(&S::considerCharge5),
  };
  for (const NamedFlag& flag : Flags) {
    if (s.*flag.member) add(flag.option);
  }
  if (s.filterTextEnabled) addValue(optionName(&S::filterText), "\"" + s.filterText + "\"");
  if (s.customFileEnabled) addValue(optionName(&S::customFilterText), "\"" + s.customFilterText + "\"");
  if (s.averageScans) addValue(optionName(&S::averageWidth), std::to_string(s.averageWidth));
  return text;
}

void ReportFeed::scanRead(const ScanRead& read) {
  // Starting from an empty record keeps the fate and drop reason of the scan before from showing
  // up in this one.
  scan_ = {};
  scan_.kind = read.info.kind;
  scan_.rt = read.rt;
  scan_.totalIonCurrent = read.details.header.totalIonCurrent;
  scan_.basePeakIntensity = read.details.header.basePeakIntensity;
  scan_.precursorMz = read.info.precursorMz;
  scan_.charge = read.info.charge;
  scan_.injectionTime = static_cast<float>(read.details.injectionTime);
  // -1 means that no peaks were counted, either because the scan is not tandem or because its
  // peaks were not read; 0 is a tandem scan that was read and had none.
  scan_.peaks = isTandem(read.info.kind) && read.hasPeaks ? static_cast<long>(read.peaks.size()) : -1;
  scan_.scanType = read.info.scanType.data();
}

void ReportFeed::scanConverted(const ScanFate& fate) {
  // Kept is asked first. A scan neither kept nor dropped, such as one of a kind not asked for,
  // stays with the fate a fresh record has.
  if (fate.kept != OutputKindCount) {
    scan_.fate = report::Scan::Fate::Kept;
  } else if (fate.dropped != DropReasonCount) {
    scan_.fate = report::Scan::Fate::Dropped;
    scan_.dropReason = fate.dropped;
  }
  data_.add(scan_);
  scan_.scanType = {};  // the read it points into is reused
}

std::string ReportFeed::write(StagedOutputs& staged, const ConversionSettings& s, RawFileReader& reader,
                              const FileOutcome& file, bool stopped) {
  std::string problem;
  try {
    writeFiles(staged, s, reader, file, stopped);
    // Success returns here, so everything after the handlers runs for a failed report only.
    return {};
  } catch (const std::bad_alloc&) {
    problem = file.rawFile + ": quality-control report not written: not enough memory";
  } catch (const std::exception& e) {
    problem = file.rawFile + ": quality-control report not written: " + e.what();
  }
  // Both go, whichever failed: if the page was written and the mzQC file was not, the page must
  // not be committed alone. The values go as well, since they are set between the two writes.
  staged.drop(OutReport);
  staged.drop(OutMzqc);
  values_.reset();
  return problem;
}

void ReportFeed::committed(const StagedOutputs& staged, FileOutcome& file) const {
  file.reportFile = staged.finalName(OutReport);
  file.mzqcFile = staged.finalName(OutMzqc);
  // Without a final name for the page the outcome gets no values, so it never carries numbers for
  // a report that is not there.
  if (!file.reportFile.empty()) file.reportValues = values_;
}

void ReportFeed::writeFiles(StagedOutputs& staged, const ConversionSettings& s, RawFileReader& reader,
                            const FileOutcome& file, bool stopped) {
  report::RunFacts facts;
  facts.file = absolutePath(file.rawFile);
  const InstrumentInfo instrument = reader.instrumentInfo();
  facts.instrumentModel = instrument.model;
  facts.instrumentName = instrument.name;
  facts.instrumentSerial = instrument.serialNumber;
  facts.softwareVersion = instrument.softwareVersion;
  facts.timeZone = instrument.timeZone;
  facts.creationDate = reader.creationDate();
  for (int kind = 0; kind < OutputKindCount; ++kind) facts.subject[static_cast<std::size_t>(kind)] = wanted(s, kind);
  facts.written = s.reportOnly == 0;
  facts.reportOnlyOption = optionName(&S::reportOnly);
  facts.stopped = stopped;
  facts.outsideRetention = file.ledger.outsideRetention;
  // Scans outside the window and scans dropped for a reason are not among these rows; the window's
  // count is handed over by itself just above.
  for (const LedgerRow& row : otherRows(file.ledger, s)) facts.otherScans.push_back(rowText(row));
  facts.minPeaks = s.ms2MinPeaks;
  facts.minPeaksOption = optionName(&S::ms2MinPeaks);
  // One text per reason in enum order, so a reason's number is also its place in the list.
  for (int reason = 0; reason < DropReasonCount; ++reason)
    facts.dropReasons.push_back(dropReasonText(static_cast<DropReason>(reason), s));
  facts.notices = file.notices;
  facts.program = ProgramName;
  facts.options = optionsText(s);
  writeText(staged, OutReport, s, report::pageHtml(data_, facts));
  // Kept in the member because committed needs the values later; they must be set before the next
  // line reads them.
  values_ = report::runValues(data_, facts);
  writeText(staged, OutMzqc, s, report::mzqcJson(*values_, facts));
}

}  // namespace quillon
