#include "engine/spectrum_outputs.h"

#include <algorithm>
#include <cassert>
#include <thread>
#include <utility>
#include <vector>

#include "engine/bounded_queue.h"
#include "engine/output_names.h"

namespace quillon {
namespace {

// Peaks the walk's buffers and the unwritten part of what was handed over may
// hold together (16 bytes each: about 36 MB) before the walk waits for the
// stage. Counted in peaks, not records, so that small MS2 records held beside
// buffers of large MS1 profiles do not stall the reading for nothing.
constexpr std::size_t PeaksHeldAtMost = 2'250'000;
// Buffers handed over and not yet written, the one being written included:
// the files never lag the walk by more than that buffer.
constexpr std::size_t BuffersInFlight = 1;
// A buffer is encoded a few records at a time, two parts at once on two
// threads (formatting and deflating are most of a run's work), and written in
// order; its records are freed once encoded, so it shrinks while the next fill.
constexpr std::size_t RecordsPerPart = 5;
// ... and at most about this many peaks a part, so the part encoded beside the
// one written holds a few MB whatever the spectra. A record above it is written
// straight through the file's buffer: its text or blocks never sit in memory whole.
constexpr std::size_t PartPeaks = 100'000;
// The file buffer and the compressed records' arrays give back what one large
// record made them grow beyond.
constexpr std::size_t FileBufferKept = std::size_t{1} << 20;

std::size_t peaksOf(std::span<const Spectrum> records) {
  std::size_t peaks = 0;
  for (const Spectrum& record : records) peaks += static_cast<std::size_t>(record.peakCount());
  return peaks;
}

// The end of the part that begins at `first`: up to RecordsPerPart records,
// closed by the record that brings it to PartPeaks; at least one record.
std::size_t partEnd(std::span<const Spectrum> records, std::size_t first) {
  std::size_t end = first;
  for (std::size_t peaks = 0; end < records.size() && end - first < RecordsPerPart && peaks < PartPeaks; ++end)
    peaks += static_cast<std::size_t>(records[end].peakCount());
  return end;
}

// Encodes every other part of a buffer on a thread that lives as long as the stage.
class PartEncoder {
 public:
  PartEncoder() : thread_([this] { run(); }) {}
  ~PartEncoder() {
    parts_.close();
    thread_.join();
  }
  PartEncoder(const PartEncoder&) = delete;
  PartEncoder& operator=(const PartEncoder&) = delete;

  // Starts encoding `records`, which stay untouched until finish() returns.
  void start(const SpectrumForm& form, std::span<const Spectrum> records) {
    *parts_.nextFree() = {&form, records};
    parts_.push();
  }
  // The bytes of the part started last, once encoded; raises its error.
  const std::vector<char>& finish() {
    const std::exception_ptr error = *done_.front();
    done_.pop();
    if (error) std::rethrow_exception(error);
    return bytes_;
  }

 private:
  struct Part {
    const SpectrumForm* form = nullptr;
    std::span<const Spectrum> records;
  };

  void run() {
    while (Part* part = parts_.front()) {
      std::exception_ptr error;
      try {
        bytes_.clear();
        SpectrumFileWriter::encodeRecords(*part->form, part->records, bytes_, scratch_);
      } catch (...) {
        error = std::current_exception();
      }
      parts_.pop();
      *done_.nextFree() = error;
      done_.push();
    }
  }

  BoundedQueue<Part> parts_{1};
  BoundedQueue<std::exception_ptr> done_{1};
  std::vector<char> bytes_;
  PeakScratch scratch_;
  std::thread thread_;  // last: starts once the rest is there
};

struct WriteJob {
  OutputKind kind = OutputKindCount;
  std::vector<Spectrum> records;
};

}  // namespace

// Appends the buffers handed over, in order, each to its kind's file; the
// first error stops it and waits in its queue for the walk.
class SpectrumOutputs::Stage {
 public:
  Stage(const std::array<SpectrumForm, OutputKindCount>& forms,
        const std::array<OutputTarget, OutputKindCount>& targets, const SpectrumForm& mgfForm,
        const OutputTarget& mgfTarget)
      : forms_(forms), targets_(targets), mgfForm_(mgfForm), mgfTarget_(mgfTarget), thread_([this] { run(); }) {}
  // Every path ends the stage first and takes its error; a stage still running
  // here is only waited for.
  ~Stage() {
    assert(!thread_.joinable());
    if (thread_.joinable()) end();
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  BoundedQueue<WriteJob>& queue() { return jobs_; }

  // Waits for what was handed over to be written, or for the error that
  // stopped the stage, and returns that error.
  std::exception_ptr end() { return closeAndJoin(jobs_, thread_); }

 private:
  void run() {
    consumeAll(jobs_, [this](WriteJob& job) { append(job); });
  }

  // The same bytes as one append of the whole buffer, to each file of the kind.
  void append(WriteJob& job) {
    const std::span<Spectrum> records(job.records);
    for (std::size_t first = 0; first < records.size();) {
      const std::size_t middle = partEnd(records, first);
      std::size_t end = partEnd(records, middle);
      if (peaksOf(records.subspan(middle, end - middle)) > PartPeaks) end = middle;  // written here next
      const std::size_t peaks = peaksOf(records.subspan(first, end - first));
      if (!targets_[job.kind].name.empty()) appendPart(forms_[job.kind], targets_[job.kind], records, first, middle, end);
      if (job.kind == OutMs2 && !mgfTarget_.name.empty()) appendPart(mgfForm_, mgfTarget_, records, first, middle, end);
      std::fill(records.begin() + static_cast<std::ptrdiff_t>(first), records.begin() + static_cast<std::ptrdiff_t>(end),
                Spectrum());  // encoded records are freed
      jobs_.giveBack(peaks);
      first = end;
    }
    job.records.clear();
  }

  // Records first..middle written here straight to the file, middle..end
  // encoded meanwhile on the helper and written after them.
  void appendPart(const SpectrumForm& form, const OutputTarget& target, std::span<const Spectrum> records,
                  std::size_t first, std::size_t middle, std::size_t end) {
    bool helping = middle < end;
    if (helping) helper_.start(form, records.subspan(middle, end - middle));
    try {
      OutputFile out(target, OutputFile::Mode::Append, fileBuffer_);
      SpectrumFileWriter::writeRecords(out, form, records.subspan(first, middle - first), scratch_);
      if (helping) {
        helping = false;
        const std::vector<char>& other = helper_.finish();
        out.put(other.data(), other.size());
      }
      out.close();
    } catch (...) {
      if (helping) finishQuietly();  // the helper reads the records until then
      throw;
    }
    scratch_.trim(PartPeaks);
    if (fileBuffer_.size() > FileBufferKept) std::vector<char>().swap(fileBuffer_);
  }

  void finishQuietly() {
    try {
      helper_.finish();
    } catch (...) {  // the error of the first part is the one to report
    }
  }

  const std::array<SpectrumForm, OutputKindCount>& forms_;
  const std::array<OutputTarget, OutputKindCount>& targets_;
  const SpectrumForm& mgfForm_;
  const OutputTarget& mgfTarget_;
  BoundedQueue<WriteJob> jobs_{BuffersInFlight, PeaksHeldAtMost};
  PeakScratch scratch_;
  std::vector<char> fileBuffer_;
  PartEncoder helper_;
  std::thread thread_;  // last: starts once the rest is there
};

SpectrumOutputs::SpectrumOutputs(const ConversionSettings& s) : s_(s) {
  for (int kind = 0; kind < OutputKindCount; ++kind) forms_[kind] = spectrumForm(static_cast<OutputKind>(kind), s);
  mgfForm_ = spectrumForm(OutMs2, s);
  mgfForm_.text = true;
  mgfForm_.compressed = false;
  mgfForm_.mgf = true;
}

SpectrumOutputs::~SpectrumOutputs() = default;

// Each file is created holding the header only: the buffer has no records yet.
void SpectrumOutputs::create(StagedOutputs& staged, const SpectrumCollection& header, const std::string& input) {
  const OutputForm form = outputForm(s_);
  mgfTarget_ = OutputTarget();
  if (writes(s_, OutMgf)) {
    staged.stage(OutMgf, OutputKinds[OutMgf].suffix[form]);
    mgfTarget_ = staged.target(OutMgf);
    const std::size_t slash = input.find_last_of('/');
    mgfForm_.mgfFile = slash == std::string::npos ? input : input.substr(slash + 1);
    mgfForm_.mgfBase = baseNameOf(input);
  }
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    targets_[kind] = OutputTarget();
    if (!wanted(s_, kind) || s_.reportOnly) continue;
    staged.stage(kind, OutputKinds[kind].suffix[form]);
    targets_[kind] = staged.target(kind);
    writer_.create(targets_[kind], forms_[kind], header);
  }
}

void SpectrumOutputs::startStage() { stage_ = std::make_unique<Stage>(forms_, targets_, mgfForm_, mgfTarget_); }

bool SpectrumOutputs::writesRecords(OutputKind kind) const {
  return !targets_[kind].name.empty() || (kind == OutMs2 && !mgfTarget_.name.empty());
}

void SpectrumOutputs::endStage() {
  if (!stage_) return;  // nothing was handed over
  const std::exception_ptr error = stage_->end();
  stage_.reset();
  if (error) std::rethrow_exception(error);
}

void SpectrumOutputs::handOver(OutputKind kind, SpectrumCollection& buffer, ScanLedger& ledger) {
  if (!writesRecords(kind)) {  // report only
    ledger.keptUnwritten[kind] += buffer.spectrumCount();
    buffer.clear();
    return;
  }
  countWritten(kind, buffer.spectrumCount(), ledger);
  if (!stage_) startStage();
  BoundedQueue<WriteJob>& jobs = stage_->queue();
  WriteJob* job = jobs.nextFree(peaksOf(buffer.spectra()));
  if (job == nullptr) std::rethrow_exception(jobs.error());
  job->kind = kind;
  job->records = buffer.takeSpectra();
  buffer.clear();
  jobs.push();
}

void SpectrumOutputs::waitForRoom(std::span<const SpectrumCollection> buffers) {
  std::size_t held = 0;
  if (!stage_) return;  // nothing handed over yet: nothing to wait for
  for (const SpectrumCollection& buffer : buffers) held += peaksOf(buffer.spectra());
  stage_->queue().waitForRoom(held);  // a failed stage says so at the next hand-over
}

void SpectrumOutputs::write(OutputKind kind, SpectrumCollection& buffer, ScanLedger& ledger) {
  if (!writesRecords(kind)) {
    ledger.keptUnwritten[kind] += buffer.spectrumCount();
  } else {
    countWritten(kind, buffer.spectrumCount(), ledger);
    writer_.append(targets_[kind], forms_[kind], buffer);  // an empty name writes nothing
    if (kind == OutMs2) writer_.append(mgfTarget_, mgfForm_, buffer);
  }
  buffer.clear();
}

// Records written to the MGF file alone count as the MS2 kind's, so the rows
// still add up to the scans read.
void SpectrumOutputs::countWritten(OutputKind kind, long records, ScanLedger& ledger) const {
  ledger.written[kind] += records;
  if (kind == OutMs2 && !mgfTarget_.name.empty()) ledger.mgfWritten += records;
}

}  // namespace quillon
