/*
 * Runs the program as a child process inside a temporary folder and turns the files it writes into
 * one common form, ReadSpectrum, whichever way they were stored. A Scratch owns the folder and
 * must outlive both the run and the reading, because the captured output and the results lie in
 * it. runQuillon waits for the end and returns status and streams, while startQuillon returns at
 * once and its process id goes to signalWhen, which waits for the child. The binary reader walks
 * the file through a ByteReader, whose position is the only state between fields, so fields must
 * be read in file order.
 */
#pragma once
// Running the quillon executable and reading its spectrum files back, for the
// end-to-end tests of command-line mode.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "program_command.h"

namespace quillon::console_test {

// A file that cannot be opened gives an empty string, not an error. readTextSpectra then returns
// no spectra, while readBinarySpectra throws on its first field.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder made for one test and removed afterwards.
class Scratch {
 public:
  Scratch() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer and not a
    // literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillon-console-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~Scratch() {
    // The overload with an error code does not throw on a file system error, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> names(const std::string& sub) const {
    std::vector<std::string> out;
    std::error_code ignored;
    // For a folder that does not exist the error code overload yields an empty range, so the
    // result is an empty list. Tests use this to state that nothing was written, whether or not
    // the folder was made.
    for (const auto& e : std::filesystem::directory_iterator(file(sub), ignored))
      out.push_back(e.path().filename().string());
    // Directory order is unspecified. Sorting lets callers compare with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string path_;
};

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs quillon in `scratch` with no display and no usable Qt platform, and
// `env` ("NAME=value") added to its environment.
inline Ran runQuillon(const Scratch& scratch, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}) {
  // The cd comes first, so relative inputs and "-path out" resolve inside the scratch folder.
  // Entries of env follow the fixed settings and can therefore override QT_QPA_PLATFORM.
  std::string command = "cd '" + scratch.file("") + "' && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=none";
  for (const std::string& entry : env) command += " '" + entry + "'";
  command += " " + test_support::programCommand();
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " >'" + scratch.file("stdout.log") + "' 2>'" + scratch.file("stderr.log") + "' </dev/null";
  const int raw = std::system(command.c_str());
  Ran ran;
  // std::system returns a wait status, not an exit code. An exit with 2 has to be unpacked before
  // it can be compared with 2.
  ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  ran.out = readFile(scratch.file("stdout.log"));
  ran.err = readFile(scratch.file("stderr.log"));
  // The logs are removed once read, so that names("") lists what the program left and not what
  // this helper made.
  std::filesystem::remove(scratch.file("stdout.log"));
  std::filesystem::remove(scratch.file("stderr.log"));
  return ran;
}

// Starts quillon with `args` in the background, its standard error into `log`
// and its standard output to /dev/null; returns its process id.
inline pid_t startQuillon(std::vector<std::string> args, const std::string& log) {
  const std::vector<std::string> program = test_support::programArgv();
  // The program may consist of several words, such as a launcher and its target, so all of them go
  // in front of the arguments.
  args.insert(args.begin(), program.begin(), program.end());
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
    std::vector<char*> argv;
    // These pointers refer to the strings in args, which must stay unchanged until execvp. The
    // list has to end with a null pointer. If execvp returns, the child leaves with 127 and does
    // not go on running the test code.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

// Sends `signal` to `child` once `ready()` holds (or at once when it ended before)
// and waits for it: its exit status, or -1 when it did not exit by itself.
inline int signalWhen(pid_t child, int signal, const std::function<bool()>& ready) {
  int status = 0;
  pid_t ended = 0;
  // The condition is tested before the child, so a condition that already holds leaves ended at 0.
  // While the child runs, waitpid with WNOHANG also returns 0 and the loop polls again after a
  // millisecond.
  while (!ready() && (ended = ::waitpid(child, &status, WNOHANG)) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(child, signal);
  // A child that ended during the loop has already been collected there, and a second wait for it
  // would fail. Its status is kept from the first.
  if (ended == 0) ended = ::waitpid(child, &status, 0);
  return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One spectrum as read back from a file. Text values keep their printed text.
struct ReadSpectrum {
  // Both readers fill this type, but intensityText comes from the text reader alone and stays
  // empty for binary files. When filled it runs parallel to mz and intensity.
  int first = 0;
  int last = 0;
  bool hasPrecursor = false;
  double precursor = 0.0;
  double retentionTime = 0.0;
  std::vector<std::pair<int, double>> charges;
  std::vector<double> mz;
  std::vector<double> intensity;
  std::vector<std::string> intensityText;
};

// Each line is sorted by its prefix and added to the spectrum opened by the latest S line, so an S
// line must come before any other line that is kept.
inline std::vector<ReadSpectrum> readTextSpectra(const std::string& path) {
  std::istringstream in(readFile(path));
  std::vector<ReadSpectrum> out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string tag;
    if (line.starts_with("H\t")) continue;
    if (line.starts_with("S\t")) {
      ReadSpectrum& s = out.emplace_back();
      fields >> tag >> s.first >> s.last;
      // The precursor is an optional third number. On "S 5 5" the extraction fails and
      // hasPrecursor becomes false.
      s.hasPrecursor = static_cast<bool>(fields >> s.precursor);
    } else if (line.starts_with("I\tRTime\t")) {
      // The prefix "I\tRTime\t" is 8 characters long, so the number starts at index 8.
      out.back().retentionTime = std::stod(line.substr(8));
    } else if (line.starts_with("Z\t")) {
      int z;
      double mass;
      fields >> tag >> z >> mass;
      out.back().charges.emplace_back(z, mass);
    } else if (!line.starts_with("I\t")) {
      std::string mz, intensity;
      fields >> mz >> intensity;
      out.back().mz.push_back(std::stod(mz));
      out.back().intensity.push_back(std::stod(intensity));
      out.back().intensityText.push_back(intensity);
    }
  }
  return out;
}

class ByteReader {
 public:
  explicit ByteReader(std::string bytes) : bytes_(std::move(bytes)) {}
  template <typename T>
  T next() {
    T value;
    // The copy avoids reading through a misaligned pointer, as fields follow each other without
    // padding. Bytes are taken in the order of the machine.
    std::memcpy(&value, take(sizeof(T)), sizeof(T));
    return value;
  }
  const char* take(std::size_t n) {
    // A file cut off inside a field raises an error here instead of being read past its end. The
    // returned pointer stays valid as long as the reader does.
    if (at_ + n > bytes_.size()) throw std::runtime_error("binary file ends inside a record");
    const char* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

template <typename T>
std::vector<T> inflateBlock(ByteReader& in, std::uint32_t length, std::int32_t count) {
  // The buffer has exactly the expected size: 100 doubles need 800 bytes. Longer data makes
  // uncompress fail and shorter data leaves size below 800, and both cases throw.
  std::vector<T> values(static_cast<std::size_t>(count));
  uLongf size = static_cast<uLongf>(values.size() * sizeof(T));
  const char* block = in.take(length);
  if (uncompress(reinterpret_cast<Bytef*>(values.data()), &size, reinterpret_cast<const Bytef*>(block),
                 length) != Z_OK ||
      size != values.size() * sizeof(T)) {
    throw std::runtime_error("compressed peak block does not inflate to its peaks");
  }
  return values;
}

// Binary and compressed files: code, version 2, 2048 header bytes, then records.
inline std::vector<ReadSpectrum> readBinarySpectra(const std::string& path, bool compressed,
                                                   std::int32_t* code) {
  ByteReader in(readFile(path));
  *code = in.next<std::int32_t>();
  if (in.next<std::int32_t>() != 2) throw std::runtime_error("version word is not 2");
  in.take(2048);
  std::vector<ReadSpectrum> out;
  while (!in.done()) {
    ReadSpectrum& s = out.emplace_back();
    s.first = in.next<std::int32_t>();
    s.last = in.next<std::int32_t>();
    s.precursor = in.next<double>();
    // The binary record has no flag for a missing precursor, so 0.0 is read as none.
    s.hasPrecursor = s.precursor != 0.0;
    s.retentionTime = in.next<float>();
    in.take(4 + 8 * 4 + 4);  // base peak intensity and m/z, conversions, TIC, injection time
    const auto z = in.next<std::int32_t>();
    const auto p = in.next<std::int32_t>();
    for (int i = 0; i < z; ++i) {
      // The charge is read in its own statement because the order in which function arguments are
      // evaluated is unspecified. Two reads inside one call could swap the fields.
      const auto charge = in.next<std::int32_t>();
      s.charges.emplace_back(charge, in.next<double>());
    }
    if (!compressed) {
      for (int i = 0; i < p; ++i) {
        s.mz.push_back(in.next<double>());
        s.intensity.push_back(in.next<float>());
      }
      continue;
    }
    // Both lengths stand before both blocks: first the size of the m/z block of doubles, then that
    // of the intensity block of floats.
    const auto a = in.next<std::uint32_t>();
    const auto b = in.next<std::uint32_t>();
    s.mz = inflateBlock<double>(in, a, p);
    for (float v : inflateBlock<float>(in, b, p)) s.intensity.push_back(v);
  }
  return out;
}

}  // namespace quillon::console_test
