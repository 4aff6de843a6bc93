#include "engine/report_feed.h"

#include <exception>
#include <new>
#include <vector>

#include "spectra/output_file.h"

namespace quillon {

ConversionSettings withReportSubject(const ConversionSettings& s) {
  ConversionSettings out = s;
  if (!s.reportOnly || anySpectrumOutput(s)) return out;
  for (int kind = 0; kind < OutputKindCount; ++kind) out.*OutputFlags[kind] = 1;
  return out;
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
}

void ReportFeed::scanConverted(const ScanFate& fate) {
  if (fate.kept != OutputKindCount) {
    scan_.fate = report::Scan::Fate::Kept;
  } else if (fate.dropped != DropReasonCount) {
    scan_.fate = report::Scan::Fate::Dropped;
    scan_.dropReason = fate.dropped;
  }
  data_.add(scan_);
}

std::string ReportFeed::write(StagedOutputs& staged, const ConversionSettings& s, RawFileReader& reader,
                              const FileOutcome& file, bool stopped) {
  try {
    writePage(staged, s, reader, file, stopped);
    return {};
  } catch (const std::bad_alloc&) {
    staged.drop(OutReport);
    return file.rawFile + ": quality-control report not written: not enough memory";
  } catch (const std::exception& e) {
    staged.drop(OutReport);
    return file.rawFile + ": quality-control report not written: " + e.what();
  }
}

void ReportFeed::writePage(StagedOutputs& staged, const ConversionSettings& s, RawFileReader& reader,
                           const FileOutcome& file, bool stopped) {
  report::RunFacts facts;
  facts.file = file.rawFile;
  const InstrumentInfo instrument = reader.instrumentInfo();
  facts.instrumentModel = instrument.model;
  facts.instrumentSerial = instrument.serialNumber;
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
  const std::string page = report::pageHtml(data_, facts);
  staged.stage(OutReport, OutputKinds[OutReport].suffix[outputForm(s)]);
  std::vector<char> buffer;
  OutputFile out(staged.target(OutReport), OutputFile::Mode::Create, buffer);
  out.put(page.data(), page.size());
  out.close();
}

}  // namespace quillon
