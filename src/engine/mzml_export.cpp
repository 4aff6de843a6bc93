#include "engine/mzml_export.h"

#include "engine/output_names.h"
#include "mzml/mzml_writer.h"

namespace quillon {
namespace {

constexpr const char* SoftwareVersion = "2.28";
constexpr int ProgressEvery = 64;

}  // namespace

bool exportMzml(const ConversionSettings& s, RawFileReader& reader, RunStatus& status, StagedOutputs& staged,
                const std::string& rawFile, ScanLedger& ledger) {
  const std::string base = baseNameOf(rawFile);
  staged.stage(OutMzml, OutputKinds[OutMzml].suffix[FormText]);
  status.showMessage(base + "   Writing mzML");
  const int last = reader.scanCount();
  MzmlRun run;
  run.id = base;
  run.sourcePath = rawFile;
  run.format = reader.fileFormat();
  run.instrument = reader.instrumentInfo();
  run.creationDate = reader.creationDate();
  run.softwareVersion = SoftwareVersion;
  // The list announces its count before its spectra: the scans are counted first.
  for (int scan = reader.nextScan(0); scan >= 1 && scan <= last; scan = reader.nextScan(scan)) {
    if (run.spectrumCount == 0) run.firstNativeId = reader.nativeId(scan);
    ++run.spectrumCount;
  }
  run.sourceSha1 = sha1OfFile(rawFile);
  MzmlWriter writer(staged.target(OutMzml), MzmlOptions{s.mzmlZlib != 0, s.mzmlNumpress != 0});
  writer.begin(run);
  ScanDetails details;
  PeakArray peaks;
  const KeptCounts none{};
  long written = 0;
  for (int scan = reader.nextScan(0); scan >= 1 && scan <= last; scan = reader.nextScan(scan)) {
    if (status.stopRequested()) {
      staged.drop(OutMzml);
      return false;
    }
    reader.scanDetails(scan, details);
    reader.peakList(scan, peaks);
    writer.add(details, peaks);
    ++written;
    if (written % ProgressEvery == 0) status.setFileProgress(scan, last, base + " mzML", none);
  }
  writer.finish();
  ledger.mzmlWritten += written;
  return true;
}

}  // namespace quillon
