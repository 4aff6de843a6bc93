// A stop ends the opening of an XML file without an index, whose spectra are
// found by passes over the whole file (a thread each on a large one), within
// a megabyte of every pass, as it ends the unpacking of a compressed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "data_files.h"
#include "raw/byte_source.h"
#include "raw/mzml_reader.h"
#include "raw/mzxml_reader.h"

namespace quillon {
namespace {

using namespace quillon::test;

// What is read of a file: in all, and by each thread once `stop` is set. The
// read that brings the count to `stopAt` (0: never) sets `stop`.
class ReadCounts {
 public:
  ReadCounts(std::atomic<bool>& stop, std::uint64_t stopAt) : stop_(stop), stopAt_(stopAt) {}
  void add(std::uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    if (stop_.load()) afterStop_[std::this_thread::get_id()] += bytes;
    total_ += bytes;
    if (stopAt_ > 0 && total_ >= stopAt_) stop_ = true;
  }
  std::uint64_t total() {
    const std::lock_guard lock(mutex_);
    return total_;
  }
  // The most one thread read once the stop was set.
  std::uint64_t mostAfterStop() {
    const std::lock_guard lock(mutex_);
    std::uint64_t most = 0;
    for (const auto& [thread, bytes] : afterStop_) most = std::max(most, bytes);
    return most;
  }

 private:
  std::atomic<bool>& stop_;
  std::uint64_t stopAt_;
  std::mutex mutex_;
  std::uint64_t total_ = 0;
  std::map<std::thread::id, std::uint64_t> afterStop_;
};

// A file of `head`, `count` copies of `element` and `tail`, made as it is
// read, whose reads are counted.
class Synthetic final : public raw::ByteSource {
 public:
  Synthetic(const std::string& head, const std::string& element, std::uint64_t count, const std::string& tail,
            ReadCounts& counts)
      : head_(head), element_(element), tail_(tail), body_(count * element.size()), counts_(counts) {}

  const std::string& path() const override { return name_; }
  std::uint64_t size() const override { return head_.size() + body_ + tail_.size(); }

 private:
  std::size_t readBytes(std::uint64_t offset, std::size_t length, char* out) const override {
    std::size_t done = 0;
    while (done < length && offset + done < size()) {
      const std::uint64_t at = offset + done;
      std::string_view part = tail_;
      std::uint64_t into = at - std::min<std::uint64_t>(at, head_.size() + body_);
      if (at < head_.size()) {
        part = head_;
        into = at;
      } else if (at < head_.size() + body_) {
        part = element_;
        into = (at - head_.size()) % element_.size();
      }
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, part.size() - into));
      std::memcpy(out + done, part.data() + into, n);
      done += n;
    }
    counts_.add(done);
    return done;
  }

  std::string name_ = "large.xml";
  std::string head_, element_, tail_;
  std::uint64_t body_;
  ReadCounts& counts_;
};

struct Format {
  const char* name;
  std::unique_ptr<XmlSpectrumReader> (*make)();
  std::string head, element, tail;
};

// The stop set before the opening, in its pass after `stopAt` bytes, or never.
TEST(OpeningStop, AStopEndsThePassOverAFileWithoutAnIndexWithinAMegabyte) {
  // Enough for a pass a usable core, up to four.
  constexpr std::uint64_t Bytes = raw::SplitBytes * 2;
  constexpr std::size_t ElementBytes = 4096;
  const auto padded = [](std::string open, const std::string& close) {
    open.resize(ElementBytes - close.size(), ' ');
    return open + close;
  };
  const Format formats[] = {
      {"mzML", [] { return std::unique_ptr<XmlSpectrumReader>(std::make_unique<MzmlReader>()); },
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" version=\"1.1.0\">\n"
       "<run id=\"run\">\n<spectrumList>\n",
       padded("<spectrum index=\"0\" id=\"s\" defaultArrayLength=\"0\">", "</spectrum>\n"),
       "</spectrumList>\n</run>\n</mzML>\n"},
      {"mzXML", [] { return std::unique_ptr<XmlSpectrumReader>(std::make_unique<MzxmlReader>()); },
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<mzXML xmlns=\"http://sashimi.sourceforge.net/schema_revision/"
       "mzXML_3.2\">\n<msRun>\n",
       padded("<scan num=\"0\" msLevel=\"1\" peaksCount=\"0\">", "</scan>\n"), "</msRun>\n</mzXML>\n"},
  };
  struct Case {
    const char* name;
    bool before;
    std::uint64_t stopAt;
  };
  const Case cases[] = {
      {"no stop", false, 0},
      {"a stop before the opening", true, 0},
      {"a stop during the pass", false, 4 << 20},
  };
  for (const Format& format : formats) {
    const std::uint64_t count = Bytes / ElementBytes;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format.name) + ", " + c.name);
      std::atomic<bool> stop{c.before};
      ReadCounts counts(stop, c.stopAt);
      auto source = std::make_unique<Synthetic>(format.head, format.element, count, format.tail, counts);
      const std::uint64_t size = source->size();
      auto reader = format.make();
      reader->setStopFlag(&stop);
      std::string error;
      try {
        reader->openSource(std::move(source));
      } catch (const ReaderError& e) {
        EXPECT_EQ(e.code(), ReaderError::OpenFailed);
        error = e.what();
      }
      if (!c.before && c.stopAt == 0) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(reader->scanCount(), static_cast<int>(count));
        EXPECT_GE(counts.total(), size);
        continue;
      }
      EXPECT_EQ(error, "large.xml: the opening was stopped");
      // Every pass reads at most the chunk it was reading when the stop came;
      // besides, the opening reads only the head and the tail (a few kilobytes).
      EXPECT_LE(counts.mostAfterStop(), raw::PassChunk + 1);
      const std::uint64_t passes = c.before ? 0 : raw::MostPasses;
      EXPECT_LE(counts.total(), c.stopAt + passes * (raw::PassChunk + 1) + (64 << 10));
    }
  }
}

// The reader of any file hands the flag on to the reader of its format.
TEST(OpeningStop, TheReaderOfAnyFormatHandsTheFlagOn) {
  std::atomic<bool> stop{true};
  auto reader = makeRawFileReader();
  reader->setStopFlag(&stop);
  const std::string path = dataFile("three_test_scans.mzML");
  try {
    reader->openFile(path);
    ADD_FAILURE() << "opened in spite of the stop";
  } catch (const ReaderError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": the opening was stopped");
  }
  stop = false;
  EXPECT_EQ(reader->openFile(path), 0);
  EXPECT_GT(reader->scanCount(), 0);
}

}  // namespace
}  // namespace quillon
