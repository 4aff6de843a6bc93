// Peak-line formatting speed: Quillon's exact fixed-point formatter against glibc
// snprintf, both writing "%.4f %.1f\n" lines into one reused buffer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "spectra/number_format.h"
#include "spectra/spectrum_file_writer.h"

namespace {

// Builds one set of random peaks and puts it to three uses: main formats each peak with both
// formatters and counts the lines whose bytes differ, times the two formatters in alternating
// rounds, then times the complete writer. timeLines runs either line function over one shared
// buffer and adds to a running checksum, which main prints at the end so that the formatted bytes
// stay in use.
constexpr std::size_t BufferSize = std::size_t{1} << 20;
// Two numbers of up to four decimals, plus the space and the newline. timeLines starts the buffer
// over when less than this is left, because quillonLine gets no limit and checks none.
constexpr std::size_t LineRoom = 2 * quillon::fixedCapacity(4) + 2;

struct Input {
  std::vector<double> mz;
  std::vector<float> intensity;
};

Input makeInput(std::size_t count) {
  // The fixed seed gives the same peaks on every run of one build, so its timings can be compared.
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> mz(150.0, 2000.0);
  std::lognormal_distribution<double> intensity(8.0, 2.0);
  Input input;
  for (std::size_t i = 0; i < count; ++i) {
    input.mz.push_back(mz(random));
    input.intensity.push_back(static_cast<float>(intensity(random)));
  }
  return input;
}

template <typename FormatLine>
double timeLines(const Input& input, std::size_t lines, std::vector<char>& buffer, unsigned long& checksum,
                 FormatLine formatLine) {
  const auto start = std::chrono::steady_clock::now();
  std::size_t used = 0;
  const std::size_t n = input.mz.size();
  for (std::size_t i = 0; i < lines; ++i) {
    if (BufferSize - used < LineRoom) {  // stands for the flush to the file
      // Reading one byte from the middle of the filled part, together with the length, makes the
      // result depend on what was formatted.
      checksum += static_cast<unsigned char>(buffer[used / 2]) + used;
      used = 0;
    }
    // The index wraps around, so the line count may exceed the number of peaks, but the input must
    // not be empty.
    used += formatLine(buffer.data() + used, input.mz[i % n], input.intensity[i % n]);
  }
  checksum += used;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::size_t quillonLine(char* out, double mz, float intensity) {
  std::size_t n = quillon::formatFixed(out, mz, 4);
  out[n++] = ' ';
  n += quillon::formatFixed(out + n, intensity, 1);
  out[n++] = '\n';
  return n;
}

std::size_t glibcLine(char* out, double mz, float intensity) {
  return static_cast<std::size_t>(
      std::snprintf(out, LineRoom, "%.4f %.1f\n", mz, static_cast<double>(intensity)));
}

// The whole text writer (peak-line rule, buffer, write calls) into /dev/null.
double timeWriter(const Input& input, std::size_t lines) {
  constexpr std::size_t PeaksPerSpectrum = 1000;
  quillon::SpectrumCollection batch;
  quillon::Spectrum s;
  // Fills 100 spectra of 1000 peaks before the clock starts, so the input needs at least 100000
  // peaks; main passes 1048576.
  for (std::size_t i = 0; i < 100 * PeaksPerSpectrum; ++i) {
    s.peaks.push_back({input.mz[i], input.intensity[i]});
    if (s.peaks.size() == PeaksPerSpectrum) {
      batch.addSpectrum(s);
      s.reset();
    }
  }
  quillon::SpectrumFileWriter writer;
  const auto start = std::chrono::steady_clock::now();
  // Each append writes the whole batch: 2000000 lines take 20 appends of 100000 peaks.
  for (std::size_t written = 0; written < lines; written += 100 * PeaksPerSpectrum) {
    writer.append("/dev/null", quillon::SpectrumForm(), batch);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
  const Input input = makeInput(1 << 20);
  std::vector<char> buffer(BufferSize);
  unsigned long checksum = 0;

  std::size_t differing = 0;
  char a[LineRoom];
  char b[LineRoom];
  for (std::size_t i = 0; i < input.mz.size(); ++i) {
    const std::size_t na = quillonLine(a, input.mz[i], input.intensity[i]);
    const std::size_t nb = glibcLine(b, input.mz[i], input.intensity[i]);
    // memcmp runs only when the lengths agree, so it stays within what both lines hold.
    if (na != nb || std::memcmp(a, b, na) != 0) ++differing;  // exact ties: glibc rounds them to even
  }

  // Best of five interleaved rounds: the machine may be shared.
  constexpr int Rounds = 5;
  double glibc = 1e300;
  double quillon = 1e300;
  for (int round = 0; round < Rounds; ++round) {
    // With the default 10000000 lines a round formats 2000000, and its time is multiplied by 5.
    glibc = std::min(glibc, Rounds * timeLines(input, lines / Rounds, buffer, checksum, glibcLine));
    quillon = std::min(quillon, Rounds * timeLines(input, lines / Rounds, buffer, checksum, quillonLine));
  }
  std::printf("peak lines \"%%.4f %%.1f\\n\": %zu (best of %d rounds, scaled to the full count)\n", lines,
              Rounds);
  std::printf("glibc snprintf:    %8.3f s  (%6.1f ns/line)\n", glibc,
              1e9 * glibc / static_cast<double>(lines));
  std::printf("quillon formatter: %8.3f s  (%6.1f ns/line)\n", quillon,
              1e9 * quillon / static_cast<double>(lines));
  // Above 1 the Quillon formatter is faster: 2.0 s against 0.5 s prints 4.0x.
  std::printf("speed-up: %.1fx\n", glibc / quillon);
  double writer = 1e300;
  for (int round = 0; round < Rounds; ++round)
    writer = std::min(writer, Rounds * timeWriter(input, lines / Rounds));
  std::printf("text writer to /dev/null: %.3f s  (%.1f ns/peak line, S lines included)\n", writer,
              1e9 * writer / static_cast<double>(lines));
  std::printf("lines that differ (exact ties, glibc rounds to even): %zu of %zu\n", differing,
              input.mz.size());
  std::printf("(checksum %lu)\n", checksum);
  return 0;
}
