#include "engine/spectrum_outputs.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <thread>
#include <utility>
#include <vector>

#include "base/file_name.h"
#include "engine/bounded_queue.h"
#include "engine/bounds.h"
#include "engine/ordered_pool.h"
#include "engine/output_names.h"

namespace quillon {
namespace {

using bounds::BuffersInFlight;
using bounds::FileBufferKept;
using bounds::LargeRecordPeaks;
using bounds::MostPartEncoders;
using bounds::PartPeaks;
using bounds::PeaksHeldAtMost;
using bounds::RecordsPerPart;

std::size_t peaksOf(std::span<const Spectrum> records) {
  std::size_t peaks = 0;
  for (const Spectrum& record : records) peaks += record.peaks.size();
  return peaks;
}

bool large(const Spectrum& record) { return record.peaks.size() > LargeRecordPeaks; }

// The end of the part that begins at `first`: a large record alone, or up to
// RecordsPerPart others, closed by the one that brings it to PartPeaks.
std::size_t partEnd(std::span<const Spectrum> records, std::size_t first) {
  if (large(records[first])) return first + 1;
  std::size_t end = first;
  for (std::size_t peaks = 0; end < records.size() && end - first < RecordsPerPart && peaks < PartPeaks &&
                              !large(records[end]);
       ++end)
    peaks += records[end].peaks.size();
  return end;
}

// Some records of a buffer for one file, encoded by a worker (or by the stage,
// when none took it) into bytes of its own, which the stage writes in order.
struct Part {
  const SpectrumForm* form = nullptr;
  std::span<const Spectrum> records;  // untouched until the bytes are written
  std::vector<char> bytes;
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
  Stage(const std::vector<RecordFile>& files, WorkerPool& workers)
      : files_(files),
        parts_(&workers, bounds::partSlots(workers.threads()), OrderedGate::Unbounded, MostPartEncoders,
               [this](Part& part, unsigned lane) {
                 PeakScratch& scratch = laneScratch_[lane];
                 SpectrumFileWriter::encodeRecords(*part.form, part.records, part.bytes, scratch);
                 scratch.trim(PartPeaks);  // see MostPartEncoders
               }),
        thread_([this] { run(); }) {}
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

  // One part of a buffer for one file: records first..end to `target`.
  struct Piece {
    const SpectrumForm* form;
    const OutputTarget* target;
    std::size_t first;
    std::size_t end;
    bool direct;  // a large record, written here
    bool last;    // the part's last piece: its records may go once it is written
  };

  // A buffer's pieces in the order they are written, and how many of them
  // were handed to the encoders or passed over as direct.
  struct Plan {
    const WriteJob* job = nullptr;
    std::vector<Piece> pieces;
    std::size_t given = 0;
  };

  void plan(const WriteJob& job, Plan& into) const {
    const std::span<const Spectrum> records(job.records);
    into.job = &job;
    into.pieces.clear();
    into.given = 0;
    for (std::size_t first = 0; first < records.size();) {
      const std::size_t end = partEnd(records, first);
      const bool direct = end == first + 1 && large(records[first]);
      for (const RecordFile& file : files_) {
        if (file.records == job.kind) into.pieces.push_back({&file.form, &file.target, first, end, direct, false});
      }
      if (!into.pieces.empty() && into.pieces.back().first == first) into.pieces.back().last = true;
      first = end;
    }
  }

  // Hands the encoders what they have room for: the rest of this buffer's
  // parts, then those of the buffer handed over after it, if it is there
  // already, so that the encoders do not wait at the end of each buffer
  // (a compressed run on four cores took 5% longer for it).
  void giveAhead() {
    const auto giveFrom = [this](Plan& plan) {
      const std::span<const Spectrum> records(plan.job->records);
      for (; plan.given < plan.pieces.size() && !parts_.full(); ++plan.given) {
        const Piece& ahead = plan.pieces[plan.given];
        if (ahead.direct) continue;
        Part* part = parts_.nextFree();  // at once: the ring is not full
        if (part == nullptr) std::rethrow_exception(parts_.error());  // a part failed
        part->form = ahead.form;
        part->records = records.subspan(ahead.first, ahead.end - ahead.first);
        parts_.push(false);
      }
      return plan.given == plan.pieces.size();
    };
    if (!giveFrom(current_)) return;
    if (next_.job == nullptr) {
      const WriteJob* following = jobs_.afterFront();
      if (following == nullptr) return;
      plan(*following, next_);
    }
    giveFrom(next_);
  }

  // The same bytes as one append of the whole buffer, to each file of the kind:
  // the parts go to the encoders a few ahead and are written in order.
  void append(WriteJob& job) {
    if (next_.job == &job) {  // planned, and parts of it given, while the one before was written
      std::swap(current_, next_);
    } else {
      plan(job, current_);
    }
    next_.job = nullptr;
    const std::span<Spectrum> records(job.records);
    for (const Piece& piece : current_.pieces) {
      giveAhead();
      write(piece, records);
      if (!piece.last) continue;
      const std::span<Spectrum> done = records.subspan(piece.first, piece.end - piece.first);
      const std::size_t peaks = peaksOf(done);
      std::fill(done.begin(), done.end(), Spectrum());  // written records are freed
      jobs_.giveBack(peaks);
    }
    job.records.clear();
    current_.job = nullptr;
  }

  void write(const Piece& piece, std::span<const Spectrum> records) {
    OutputFile out(*piece.target, OutputFile::Mode::Append, fileBuffer_);
    if (piece.direct) {
      SpectrumFileWriter::writeRecords(out, *piece.form, records.subspan(piece.first, 1), scratch_);
    } else {
      Part& part = *parts_.front();  // encoded here if no worker took it; raises a part's error
      out.put(part.bytes.data(), part.bytes.size());
      // A part's bytes keep their room up to the file buffer's; a larger part's
      // go, so that parts of large records do not stay in memory once per slot.
      if (part.bytes.capacity() > FileBufferKept) std::vector<char>().swap(part.bytes);
      part.bytes.clear();
      parts_.pop();
    }
    out.close();
    scratch_.trim(LargeRecordPeaks);
    if (fileBuffer_.size() > FileBufferKept) std::vector<char>().swap(fileBuffer_);
  }

  const std::vector<RecordFile>& files_;
  BoundedQueue<WriteJob> jobs_{BuffersInFlight, PeaksHeldAtMost};
  PeakScratch scratch_;
  std::vector<char> fileBuffer_;
  Plan current_;  // of the buffer being written
  Plan next_;     // of the one after it, once parts of it are given ahead
  std::array<PeakScratch, MostPartEncoders + 1> laneScratch_;  // the encoders', and the stage's own
  OrderedPool<Part> parts_;  // after the jobs and the scratch: ends before they go
  std::thread thread_;       // last: starts once the rest is there
};

SpectrumOutputs::SpectrumOutputs(const ConversionSettings& s, WorkerPool& workers) : s_(s), workers_(workers) {}

SpectrumOutputs::~SpectrumOutputs() = default;

// Each file is created holding the header only: the buffer has no records yet.
void SpectrumOutputs::create(StagedOutputs& staged, const SpectrumCollection& header, const std::string& input) {
  const OutputForm form = outputForm(s_);
  files_.clear();
  for (int output = 0; output < OutputCount; ++output) {
    const OutputKind records = outputKindOf(OutputKinds[output].scans);
    if (records == OutputKindCount || !writes(s_, static_cast<OutputKind>(output))) continue;
    staged.stage(output, OutputKinds[output].suffix[form]);
    RecordFile file{static_cast<OutputKind>(output), records, spectrumForm(static_cast<OutputKind>(output), s_),
                    staged.target(output)};
    if (file.form.mgf) {
      file.form.mgfFile = fileNameOf(input);
      file.form.mgfBase = baseNameOf(input);
    } else {
      writer_.create(file.target, file.form, header);
    }
    files_.push_back(std::move(file));
  }
}

void SpectrumOutputs::startStage() { stage_ = std::make_unique<Stage>(files_, workers_); }

bool SpectrumOutputs::writesRecords(OutputKind kind) const {
  return std::any_of(files_.begin(), files_.end(), [kind](const RecordFile& file) { return file.records == kind; });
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

void SpectrumOutputs::waitForRoom(std::span<const SpectrumCollection> buffers, std::size_t more) {
  std::size_t held = more;
  if (!stage_) return;  // nothing handed over yet: nothing to wait for
  for (const SpectrumCollection& buffer : buffers) held += peaksOf(buffer.spectra());
  stage_->queue().waitForRoom(held);  // a failed stage says so at the next hand-over
}

void SpectrumOutputs::waitUntilWritten() {
  if (stage_) stage_->queue().waitForNone();
}

void SpectrumOutputs::write(OutputKind kind, SpectrumCollection& buffer, ScanLedger& ledger) {
  if (!writesRecords(kind)) {
    ledger.keptUnwritten[kind] += buffer.spectrumCount();
  } else {
    countWritten(kind, buffer.spectrumCount(), ledger);
    for (const RecordFile& file : files_) {
      if (file.records == kind) writer_.append(file.target, file.form, buffer);
    }
  }
  buffer.clear();
}

// Records written to another output's file alone (MGF) count as their kind's,
// so the rows still add up to the scans read; that output counts them too.
void SpectrumOutputs::countWritten(OutputKind kind, long records, ScanLedger& ledger) const {
  ledger.written[kind] += records;
  for (const RecordFile& file : files_) {
    if (file.records == kind && file.output != kind) ledger.besides[file.output] += records;
  }
}

}  // namespace quillon
