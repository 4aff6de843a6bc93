#pragma once
// Every bound of one file's conversion, in one place: they depend on each
// other, and together they are its memory.
//
// Threads. A batch has one worker pool of one thread a usable core (C), started
// as work comes and shared by every file running; each file adds its reading
// thread, its writing stage and, with --mzml, the thread that hashes the input:
// at most C + 3 threads for one file, C + 3N under -j N (beside the batch's N - 1
// file workers, the console's printer and the passes that search a large input
// without an index while it is opened). The workers decode the peaks read
// undecoded (mzML, mzXML), encode the spectrum files' parts and encode the mzML's
// spectra; each side that waits for one of them works it itself when no worker
// has taken it yet.
//
// Memory, a peak being 16 bytes (read, or converted into a record), for a file
// on C usable cores:
//   read ahead                  ReadAheadPeaks: 8 MB, undecoded peaks counted
//                               twice (their text beside them) until decoded
//   the buffers, the scan being PeaksHeldAtMost: 16 MB (handed over at
//   converted and what the      HandOverPeaks, BuffersInFlight of them)
//   stage has not written
//   parts encoded ahead         partSlots(C) parts of about PartPeaks: as text
//                               about 20 bytes a peak, 1 MB a part: 4 MB on two
//                               cores, 10 MB on eight
//   encoders' scratch           12 bytes a peak, trimmed to PartPeaks for each of
//                               min(C, MostPartEncoders) + 1 lanes (0.6 MB each)
//                               and to LargeRecordPeaks for the stage (1.8 MB)
//   the file buffer             FileBufferKept: 1 MB
// so about 33 MB on two cores and 42 MB on eight, beside the program and the
// reader's own room (its text, base64 and inflate buffers, given back after a
// large spectrum). A scan above AlonePeaks is read, converted and written alone,
// so memory follows the largest spectrum, not the number of scans.
// The mzML walk holds mzmlEncoders(C) x PeaksInFlightPerEncoder peaks in flight
// (8 MB on two cores, 32 MB on eight), a slot keeping its share of that, and each
// encoder the room of the largest spectrum it met up to HugeSpectrum.
// Measured peak RSS: bench/huge_spectra.sh and bench/convert.sh, as README says.
#include <algorithm>
#include <cstddef>

namespace quillon::bounds {

// ---- The read-ahead (engine/scan_feed.h)

// Peaks read ahead at most, the step the converting side holds included (16
// bytes each: 8 MB), enough for the decoders to find scans waiting on four
// cores (with half of it, MS1+MS2 text took 8% longer there). A scan is read
// once a scan as large as the one before fits; a scan larger than the bound
// waits until the converting side holds none.
inline constexpr std::size_t ReadAheadPeaks = 512'000;
// Scans read ahead: enough to ride over the converting side's pauses while a
// buffer is handed to the writer (4 cost MS1 text about 15% of its time),
// and to give the decoders work where the scans are small (with 32, MS1+MS2
// text took 8% longer on eight cores, once decoded scans weighed only their peaks).
inline constexpr std::size_t ReadAheadDepth = 64;
// A slot keeps the room of the peaks it held up to its share of the bound;
// beyond that it gives it back once the step is done with, so one large scan
// does not stay in memory once per slot.
inline constexpr std::size_t SlotPeaks = ReadAheadPeaks / ReadAheadDepth;
// A scan above this many peaks is converted and written alone: one the file
// declares that large is read only once the walk has written everything
// before it (a Drain step asks for that), and nothing after it is read until
// the walk releases it, which it does once its record is written. Beside
// other large scans read ahead or being written it would take memory for
// several of them.
inline constexpr std::size_t AlonePeaks = 100'000;
// Undecoded peaks weigh about as much again as decoded ones: their text beside
// the peaks it decodes to.
inline constexpr std::size_t UndecodedWeight = 2;
// Workers decoding one file's peaks read undecoded (mzML's base64 and zlib are
// most of its reading) at once, in scan order: the reading thread keeps about
// this many busy.
inline constexpr unsigned MostDecoders = 4;
// A walk shorter than this reads on the converting thread: a second would not pay.
inline constexpr int MinScansForReadingThread = 8;

// ---- The buffers (engine/conversion_run.cpp)

// Records a buffer holds before it is handed to the writing stage.
inline constexpr int FlushSize = 100;
// Peaks the buffers may hold together (16 bytes each: 8 MB) before they are
// handed to the writing stage short of FlushSize spectra: a hundred large
// profile scans would otherwise sit in memory twice, filling and being written.
// The files' bytes are the same either way.
inline constexpr std::size_t HandOverPeaks = 500'000;

// ---- The writing stage (engine/spectrum_outputs.cpp)

// Peaks the walk's buffers, the scan about to join them and the unwritten part
// of what was handed over may hold together (16 bytes each: 16 MB) before the
// walk waits for the stage: twice what the buffers hold when they are handed
// over, so that one buffer fills while the other is written, and a scan that
// large waits until the stage holds none. Counted in peaks, not records, so
// that small MS2 records held beside buffers of large MS1 profiles do not
// stall the reading for nothing.
inline constexpr std::size_t PeaksHeldAtMost = 2 * HandOverPeaks;
// Buffers handed over and not yet written, the one being written included:
// with two, the walk hands the next buffer over without waiting for the last
// parts of the one before (the peaks bound above still holds), and the files
// never lag it by more than those two.
inline constexpr std::size_t BuffersInFlight = 2;
// A buffer is encoded a few records at a time on the workers (formatting and
// deflating are most of a run's work) a few parts ahead of the writing, and
// written in order; its records are freed once written, so it shrinks while
// the next fill.
inline constexpr std::size_t RecordsPerPart = 5;
// ... and at most about this many peaks a part, so the parts encoded ahead hold
// a few MB whatever the spectra.
inline constexpr std::size_t PartPeaks = 50'000;
// A record above this is a part of its own, written by the stage straight
// through the file's buffer while the encoders go on with the parts after it:
// its text or blocks never sit in memory whole.
inline constexpr std::size_t LargeRecordPeaks = 150'000;
// Parts in flight are sized for one encoder a usable core, at least two (the
// stage encodes too when no worker took a part: formatting and deflating take
// most of a run's time, and one file's compressed conversion is bound by them),
// and up to eight, which are also the most workers in one file's parts at once.
// Each adds a part ahead and its scratch, which it trims to a part's peaks once
// done with a larger one (each kept the largest it met otherwise: eight
// encoders idle beside a record read alone took 11 MB more).
inline constexpr unsigned LeastPartEncoders = 2;
inline constexpr unsigned MostPartEncoders = 8;
// Parts encoded or being encoded ahead of the one written, beyond one an
// encoder: enough that no encoder waits for another.
inline constexpr std::size_t SpareParts = 2;
// The file buffer, the compressed records' arrays and an encoded part's bytes
// give back what one large record made them grow beyond.
inline constexpr std::size_t FileBufferKept = std::size_t{1} << 20;

// The parts ring of a file on `workers` workers.
constexpr std::size_t partSlots(unsigned workers) {
  return std::clamp(workers, LeastPartEncoders, MostPartEncoders) + SpareParts;
}

// ---- The mzML (engine/mzml_sink.cpp)

// Encoding (deflate above all) is most of a spectrum's cost: it runs on the
// workers, at most this many at once, so memory stays a few spectra per encoder.
inline constexpr unsigned MostMzmlEncoders = 8;
// A spectrum of fewer peaks costs less to encode on the walk's thread than to
// hand to another.
inline constexpr std::size_t SmallSpectrum = 64;
// Peaks in flight between reading and writing, per encoder, beside the slots'
// count: a run of large profile spectra holds a few per encoder, not a ring
// full. The ring is long, since spectra are written in order: while one encoder
// deflates a profile scan, the others go on with the tandem scans behind it. A
// slot keeps the storage of its share of the bound only, an encoder that of
// HugeSpectrum (it keeps what most spectra need).
inline constexpr std::size_t PeaksInFlightPerEncoder = std::size_t{1} << 18;
inline constexpr unsigned SlotsPerEncoder = 24;
// Slots beside the encoders' share, for the small spectra the walk encodes.
inline constexpr unsigned MzmlSpareSlots = 4;
inline constexpr std::size_t HugeSpectrum = std::size_t{1} << 20;

// The mzML's encoders on `workers` workers (one with none: the ring's size).
constexpr unsigned mzmlEncoders(unsigned workers) { return std::max(1u, std::min(workers, MostMzmlEncoders)); }

}  // namespace quillon::bounds
