#include "engine/report_feed.h"

#include <charconv>
#include <exception>
#include <filesystem>
#include <new>
#include <vector>

#include "base/version.h"
#include "spectra/output_file.h"

namespace quillon {
namespace {

std::string numberText(double v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// Relative names say nothing once the page is moved or mailed.
std::string absolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

void writeText(StagedOutputs& staged, OutputKind kind, const ConversionSettings& s, const std::string& text) {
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
  for (int kind = 0; kind < OutputKindCount; ++kind) out.*OutputFlags[kind] = 1;
  return out;
}

std::string optionsText(const ConversionSettings& s) {
  std::string text;
  auto add = [&](const std::string& word) { text += (text.empty() ? "" : " ") + word; };
  for (int kind = 0; kind <= OutMsmat; ++kind) {
    if (wanted(s, kind) && !s.reportOnly) add(OutputKinds[kind].option);
  }
  if (s.binaryOutput) add("-b");
  if (s.compressOutput) add("-c");
  add(s.reportOnly ? "--report-only" : "--report");
  add("--min-peaks " + std::to_string(s.ms2MinPeaks));
  add("--ms2-min " + std::to_string(s.ms2MinMH));
  add("--ms2-max " + std::to_string(s.ms2MaxMH));
  add("--mz-min " + numberText(s.mzMin));
  add("--mz-max " + numberText(s.mzMax));
  add("--rt-min " + numberText(s.rtMin));
  add("--rt-max " + numberText(s.rtMax));
  const std::pair<std::int32_t ConversionSettings::*, const char*> flags[] = {
      {&ConversionSettings::chargeFromPrecursor, "--charge-from-precursor"},
      {&ConversionSettings::usePrecursorMonoMz, "--use-mono-mz"},
      {&ConversionSettings::exactPrecursor, "--exact-precursor"},
      {&ConversionSettings::allowChargeAbove5, "--allow-charge-above-5"},
      {&ConversionSettings::chargeScreening, "--charge-screening"},
      {&ConversionSettings::considerCharge4, "--consider-4"},
      {&ConversionSettings::considerCharge5, "--consider-5"},
  };
  for (const auto& [flag, option] : flags) {
    if (s.*flag) add(option);
  }
  if (s.filterTextEnabled) add("--filter \"" + s.filterText + "\"");
  if (s.customFileEnabled) add("--custom-filter \"" + s.customFilterText + "\"");
  if (s.averageScans) add("--average " + std::to_string(s.averageWidth));
  return text;
}

void ReportFeed::scanRead(const ScanRead& read) {
  scan_ = {};
  scan_.kind = read.info.kind;
  scan_.rt = read.rt;
  scan_.totalIonCurrent = read.header.totalIonCurrent;
  scan_.basePeakIntensity = read.header.basePeakIntensity;
  scan_.precursorMz = read.info.precursorMz;
  scan_.charge = read.info.charge;
  scan_.injectionTime = read.injectionTime;
  scan_.peaks = isTandem(read.info.kind) && read.hasPeaks ? static_cast<long>(read.peaks.size()) : -1;
  scan_.scanType = read.info.scanType.data();
}

void ReportFeed::scanConverted(const ScanFate& fate) {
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
    return {};
  } catch (const std::bad_alloc&) {
    problem = file.rawFile + ": quality-control report not written: not enough memory";
  } catch (const std::exception& e) {
    problem = file.rawFile + ": quality-control report not written: " + e.what();
  }
  staged.drop(OutReport);
  staged.drop(OutMzqc);
  values_.reset();
  return problem;
}

void ReportFeed::committed(const StagedOutputs& staged, FileOutcome& file) const {
  file.reportFile = staged.finalName(OutReport);
  file.mzqcFile = staged.finalName(OutMzqc);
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
  facts.stopped = stopped;
  facts.outsideRetention = file.ledger.outsideRetention;
  for (const LedgerRow& row : otherRows(file.ledger, s)) facts.otherScans.push_back(rowText(row));
  facts.minPeaks = s.ms2MinPeaks;
  for (int reason = 0; reason < DropReasonCount; ++reason)
    facts.dropReasons.push_back(dropReasonText(static_cast<DropReason>(reason), s));
  facts.notices = file.notices;
  facts.program = ProgramName;
  facts.options = optionsText(s);
  writeText(staged, OutReport, s, report::pageHtml(data_, facts));
  values_ = report::runValues(data_, facts);
  writeText(staged, OutMzqc, s, report::mzqcJson(*values_, facts));
}

}  // namespace quillon
