// The report written beside the spectra of a real file: its counts are those of
// the run's outcome, its plots hold the values the reader gives, and asking
// for it changes no spectrum file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "../report/page_reading.h"
#include "engine/conversion_run.h"
#include "msmat_test_support.h"
#include "raw/raw_file_reader.h"
#include "raw/scan_kind.h"

namespace quillon {
namespace {

using msmat_test::readFile;
using msmat_test::ScratchDir;
using report_test::attributeNumbers;
using report_test::binned;
using report_test::seriesOf;
namespace fs = std::filesystem;

// Set at build time. Paths are joined by plain concatenation, so each file name below brings its
// own leading slash.
const std::string DataDir = QUILLON_TEST_DATA;

FileOutcome convert(const std::string& input, const ConversionSettings& settings, const ScratchDir& dir) {
  return msmat_test::convertInto(input, settings, dir);
}

// What the reader says of each scan, gathered here the way a reader user would.
struct ReaderView {
  // A kind without scans gets no key, so the keys double as the list of kinds the file has.
  std::map<std::string, long> scans;  // by kind name
  std::vector<double> ms1Rt;
  // For one type the three lists run in step: the same index is the same scan. A key looks like
  // "FTMS +".
  std::map<std::string, std::vector<double>> ms1RtByType, ms1TicByType, ms1BasePeakByType;  // by analyzer and polarity
  // Class 0 is an unknown charge, 1 to 4 are exact, and 5 takes five and above. Both lists of a
  // class grow together.
  std::map<int, std::vector<double>> precursorRt, precursorMz;  // by the scatter's charge class
  // Index 0 is an unknown charge, 1 to 9 are exact, and 10 takes ten and above. The size is fixed,
  // so empty bins are compared too.
  std::vector<double> charges = std::vector<double>(11, 0.0);
  // tandemPeaks has a value for each MS2 and MS3 scan. The injection lists leave out scans without
  // a positive time and can be shorter.
  std::vector<double> tandemPeaks, ms1Injection, tandemInjection;
};

// Walks the file with the reader and classifyScan alone, using neither the run's ledger nor the
// report, so that a comparison with the page means something. Default filter settings are used,
// whatever the tested conversion was given, and scans that conversion would drop are included.
ReaderView readerView(const std::string& path) {
  static const std::map<ScanKind, std::string> names = {{ScanKind::Ms1, "MS1"}, {ScanKind::Ms2, "MS2"},
                                                        {ScanKind::Ms3, "MS3"}, {ScanKind::Zs, "ZS"},
                                                        {ScanKind::Uzs, "UZS"}, {ScanKind::Srm, "SRM"}};
  ReaderView v;
  auto reader = makeRawFileReader();
  reader->openFile(path);
  reader->selectStream(0, 1);
  PeakArray peaks;
  const int last = reader->scanCount();
  // nextScan(0) yields the first scan and nextScan(scan) the one after it. The loop ends when the
  // result passes the scan count.
  for (int scan = reader->nextScan(0); scan <= last; scan = reader->nextScan(scan)) {
    const ScanInfo info = classifyScan(*reader, scan, ScanFilterSettings{});
    const auto name = names.find(info.kind);
    // Kinds missing from the table above are counted together as "other", the name the page uses
    // for their row.
    ++v.scans[name == names.end() ? "other" : name->second];
    const double rt = reader->retentionTime(scan);
    // Spectra keep the injection time as a float.
    const double injection = static_cast<float>(reader->trailerValue(scan, "Ion Injection Time (ms):"));
    if (info.kind == ScanKind::Ms1) {
      const ScanHeader header = reader->scanHeader(scan);
      const std::string type = info.scanType.data();
      v.ms1Rt.push_back(rt);
      v.ms1RtByType[type].push_back(rt);
      v.ms1TicByType[type].push_back(header.totalIonCurrent);
      v.ms1BasePeakByType[type].push_back(header.basePeakIntensity);
      // A time of zero or below is treated as not recorded and stays out of the histogram.
      if (injection > 0) v.ms1Injection.push_back(injection);
    }
    if (info.kind == ScanKind::Ms2 || info.kind == ScanKind::Ms3) {
      // The scatter and the histogram cap charges differently. Charge 7 goes to scatter class 5
      // but histogram bin 7, charge 12 to class 5 and bin 10, and zero or a negative charge to 0
      // in both.
      const int chargeClass = info.charge <= 0 ? 0 : std::min(info.charge, 5);
      v.precursorRt[chargeClass].push_back(rt);
      v.precursorMz[chargeClass].push_back(info.precursorMz);
      ++v.charges[static_cast<std::size_t>(info.charge <= 0 ? 0 : std::min(info.charge, 10))];
      reader->peakList(scan, peaks);
      v.tandemPeaks.push_back(static_cast<double>(peaks.size()));
      if (injection > 0) v.tandemInjection.push_back(injection);
    }
  }
  reader->closeFile();
  return v;
}

// Without a matching row this returns a null node, which tests as false. The kind is pasted
// between single quotes in the XPath, so it must not contain one.
pugi::xml_node row(const pugi::xml_document& page, const std::string& kind) {
  return page.select_node(("//tr[@data-kind='" + kind + "']").c_str()).node();
}
// The leading dot keeps the search inside the given node; without it the whole page would be
// searched. Any enclosing node will do, and some tests pass the table. A missing cell or a null
// row gives an empty string.
std::string cell(pugi::xml_node row, const std::string& field) {
  return row.select_node((".//td[@data-field='" + field + "']").c_str()).node().child_value();
}

TEST(ReportRun, SmallRawReportStatesTheOutcomeAndTheReadersValues) {
  ConversionSettings settings;
  settings.outputMs2 = 1;
  settings.writeReport = 1;
  settings.ms2MinPeaks = 700;  // small.RAW then loses MS2 scans to two filters
  settings.ms2MinMH = 2000;
  ScratchDir dir("report_small");
  const std::string input = DataDir + "/small.RAW";
  const FileOutcome file = convert(input, settings, dir);
  ASSERT_TRUE(file.converted) << file.error;
  ASSERT_EQ(file.reportFile, (dir.path() / "small.qc.html").string());
  const std::string html = readFile(file.reportFile);
  pugi::xml_document page;
  // The page is read by an XML parser, so it has to be well-formed XML and not just HTML that a
  // browser would accept.
  const pugi::xml_parse_result parsed = page.load_string(html.c_str());
  ASSERT_EQ(parsed.status, pugi::status_ok) << parsed.description();
  const ReaderView expected = readerView(input);

  // The outcome table: scans per kind from the reader, written and dropped from the run.
  for (const auto& [kind, count] : expected.scans) {
    SCOPED_TRACE(kind);
    // Asserted first, because a missing row would otherwise show up only as an empty cell that
    // differs from the count.
    ASSERT_TRUE(row(page, kind)) << "a row for every kind the file has";
    EXPECT_EQ(cell(row(page, kind), "scans"), std::to_string(count));
  }
  EXPECT_EQ(cell(row(page, "MS2"), "kept"), std::to_string(file.ledger.written[OutMs2]));
  // Only MS2 output is switched on, so the MS1 row carries words where a number would stand.
  EXPECT_EQ(cell(row(page, "MS1"), "kept"), "not asked for");
  int reasonsShown = 0;
  // Goes through every reason, including those the page leaves out, which count as 0. A reason
  // found only on the page or only in the ledger therefore fails as well.
  for (int reason = 0; reason < DropReasonCount; ++reason) {
    const std::string path = "//tr[@data-kind='MS2']/td[@data-field='dropped'][@data-reason='" +
                             std::to_string(reason) + "']";
    const pugi::xml_node shown = page.select_node(path.c_str()).node();
    const long count = shown ? std::stol(shown.child_value()) : 0;
    EXPECT_EQ(count, file.ledger.dropped[OutMs2][reason]) << reason;
    reasonsShown += count > 0 ? 1 : 0;
  }
  // Confirms that both settings, 700 peaks and a mass of 2000, really dropped scans. Otherwise the
  // loop above could pass by comparing zeros.
  EXPECT_EQ(reasonsShown, 2);
  // This count belongs to the whole file and not to a kind, so it is looked up in the table and
  // not in a row.
  EXPECT_EQ(cell(page.select_node("//table").node(), "outside-retention"), "0");

  // Every plot against the reader.
  // small.RAW alternates FTMS and ITMS full scans: one trace each, never one sawtooth.
  ASSERT_EQ(expected.ms1RtByType.size(), 2u);
  for (const char* plot : {"tic", "base-peak"}) {
    const pugi::xpath_node_set traces = page.select_nodes(("//*[@data-plot='" + std::string(plot) + "']//*[@data-scan-type]").c_str());
    ASSERT_EQ(traces.size(), 2u) << plot;
    for (const pugi::xpath_node& trace : traces) {
      const std::string type = trace.node().attribute("data-scan-type").value();
      SCOPED_TRACE(std::string(plot) + " " + type);
      // Stops the test with a message before at() below would throw for a type the reader did not
      // report.
      ASSERT_TRUE(expected.ms1RtByType.count(type));
      // Compared exactly, without tolerance: the page has to carry enough digits to give back the
      // same doubles in the same order.
      EXPECT_EQ(attributeNumbers(trace.node(), "data-x"), expected.ms1RtByType.at(type));
      EXPECT_EQ(attributeNumbers(trace.node(), "data-y"),
                (std::string(plot) == "tic" ? expected.ms1TicByType : expected.ms1BasePeakByType).at(type));
    }
  }
  EXPECT_TRUE(expected.ms1RtByType.count("FTMS +") && expected.ms1RtByType.count("ITMS +"));
  // The position in this list is the charge class used by the reader view, so "5+" stands at index
  // 5.
  const char* classNames[] = {"unknown", "1", "2", "3", "4", "5+"};
  for (int c = 0; c < 6; ++c) {
    const pugi::xml_node series = seriesOf(page, "precursors", classNames[c]);
    const auto rt = expected.precursorRt.find(c);
    // A class without scans must have no series on the page at all, not an empty one.
    if (rt == expected.precursorRt.end()) {
      EXPECT_FALSE(series) << c;
      continue;
    }
    EXPECT_EQ(attributeNumbers(series, "data-x"), rt->second) << c;
    EXPECT_EQ(attributeNumbers(series, "data-y"), expected.precursorMz.at(c)) << c;
  }
  std::vector<double> charges = expected.charges;
  EXPECT_EQ(attributeNumbers(seriesOf(page, "charges", "charge"), "data-counts"), charges);
  const pugi::xml_node peaks = seriesOf(page, "peaks", "tandem");
  // The bin width is taken from the page and the reader's values are binned with it. The counts
  // are checked, while the choice of width is left to the report.
  EXPECT_EQ(attributeNumbers(peaks, "data-counts"),
            binned(expected.tandemPeaks, attributeNumbers(peaks, "data-bin-width").at(0)));
  // The plot also states the peak limit the run used, here the 700 set above.
  EXPECT_STREQ(page.select_node("//*[@data-plot='peaks']").node().attribute("data-min-peaks").value(), "700");
  for (const auto& [name, values] : {std::pair{"MS1", expected.ms1Injection}, std::pair{"tandem", expected.tandemInjection}}) {
    const pugi::xml_node h = seriesOf(page, "injection-time", name);
    EXPECT_EQ(attributeNumbers(h, "data-counts"), binned(values, attributeNumbers(h, "data-bin-width").at(0))) << name;
  }
  std::vector<double> ms1Rt = expected.ms1Rt;
  const pugi::xml_node rate = seriesOf(page, "scan-rate", "MS1");
  std::vector<double> rateCounts = attributeNumbers(rate, "data-counts");
  while (!rateCounts.empty() && rateCounts.back() == 0) rateCounts.pop_back();  // bins up to the run's end
  // Only zeros at the end were removed. An empty bin between filled ones still has to match.
  EXPECT_EQ(rateCounts, binned(ms1Rt, attributeNumbers(rate, "data-bin-width").at(0)));
}

// Scans no output keeps are named by the file's account, not as a kind the
// settings did not ask for: three_test_scans.mzML opens with a lock-mass scan.
TEST(ReportRun, ScansOfNoOutputKindAreNamedByTheAccount) {
  ConversionSettings settings;
  // Switches on every output kind through the table of member pointers, so a scan left over is one
  // no kind takes and not one the settings left out.
  for (int kind = 0; kind < OutputKindCount; ++kind) settings.*OutputFlags[kind] = 1;
  settings.writeReport = 1;
  ScratchDir dir("report_lock_mass");
  const FileOutcome file = convert(DataDir + "/three_test_scans.mzML", settings, dir);
  ASSERT_TRUE(file.converted) << file.error;
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(readFile(file.reportFile).c_str()).status, pugi::status_ok);
  EXPECT_EQ(cell(row(page, "other"), "scans"), "1");
  EXPECT_EQ(cell(row(page, "other"), "kept"), "none: no output kind, or left out by a filter text");
  // The account belongs to the file, hence the lookup from the table. It gives the number and also
  // the reason.
  EXPECT_EQ(cell(page.select_node("//table").node(), "other-scans"), "1 scan of no output kind: lock-mass scans");
}

TEST(ReportRun, AskingForTheReportChangesNoSpectrumFile) {
  // MS1 only: the report reads tandem peaks the conversion itself would not.
  for (const bool ms2 : {false, true}) {
    SCOPED_TRACE(ms2);
    ConversionSettings settings;
    settings.outputMs1 = 1;
    settings.outputMs2 = ms2 ? 1 : 0;
    // Two folders keep the runs apart, since both write files of the same names.
    ScratchDir plain("report_plain"), reported("report_with");
    const FileOutcome a = convert(DataDir + "/small.mzML", settings, plain);
    // The same settings object is used again with this one change, so a difference between the
    // runs can only come from the report.
    settings.writeReport = 1;
    const FileOutcome b = convert(DataDir + "/small.mzML", settings, reported);
    ASSERT_TRUE(a.converted && b.converted);
    EXPECT_EQ(a.ledger.written, b.ledger.written);
    EXPECT_EQ(a.ledger.dropped, b.ledger.dropped);
    EXPECT_TRUE(a.reportFile.empty());
    EXPECT_TRUE(fs::exists(reported.path() / "small.qc.html"));
    for (const char* name : {"small.ms1", "small.ms2"}) {
      // In the pass without MS2 output there need be no small.ms2 to compare.
      if (!fs::exists(plain.path() / name)) continue;
      EXPECT_EQ(readFile((plain.path() / name).string()), readFile((reported.path() / name).string())) << name;
    }
  }
}

TEST(ReportRun, ReportOnlyWritesTheReportAloneAndLooksAtEveryKind) {
  ConversionSettings settings;
  settings.writeReport = 1;
  settings.reportOnly = 1;
  ScratchDir dir("report_only");
  const FileOutcome file = convert(DataDir + "/small.RAW", settings, dir);
  ASSERT_TRUE(file.converted) << file.error;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"small.mzQC", "small.qc.html"}));
  // A value-initialised array is all zeros: the ledger must show no written scan of any kind.
  EXPECT_EQ(file.ledger.written, (std::array<long, OutputKindCount>{}));
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(readFile(file.reportFile).c_str()).status, pugi::status_ok);
  const ReaderView expected = readerView(DataDir + "/small.RAW");
  // The page still reports MS1 scans as kept although the ledger counts none as written, so in
  // this mode the number cannot come from the written counts.
  EXPECT_EQ(cell(row(page, "MS1"), "kept"), std::to_string(expected.scans.at("MS1")));
  EXPECT_EQ(cell(row(page, "MS2"), "scans"), std::to_string(expected.scans.at("MS2")));
  // Works in both directions: a kind the reader found must have a row, and a kind it did not find
  // must have none.
  for (const char* kind : {"MS3", "ZS", "UZS", "SRM"})
    EXPECT_EQ(static_cast<bool>(row(page, kind)), expected.scans.count(kind) > 0) << "only the kinds the file has";
  EXPECT_NE(readFile(file.reportFile).find("not written: --report-only"), std::string::npos);
}

TEST(ReportRun, FileNameIsEscapedAndInstrumentNamed) {
  ScratchDir dir("report_names");
  // The name holds an ampersand, angle brackets and both kinds of quote. Left unescaped, the
  // ampersand or the opening bracket would break the parse below.
  const fs::path input = dir.path() / "run &<1>'\"x\".mzML";
  fs::copy_file(DataDir + "/small.mzML", input);
  ConversionSettings settings;
  settings.writeReport = 1;
  settings.reportOnly = 1;
  const FileOutcome file = convert(input.string(), settings, dir);
  ASSERT_TRUE(file.converted) << file.error;
  // Escaping belongs to the page only; on disk the report keeps the input's name unchanged.
  EXPECT_EQ(file.reportFile, (dir.path() / "run &<1>'\"x\".qc.html").string());
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(readFile(file.reportFile).c_str()).status, pugi::status_ok);
  // The parser turns entities back into characters, so the comparison is with the raw name. The
  // heading shows the file name alone, the table cell the full path.
  EXPECT_STREQ(page.select_node("//h1").node().child_value(), "run &<1>'\"x\".mzML");
  EXPECT_STREQ(page.select_node("//td[@data-field='file']").node().child_value(), input.string().c_str());
}

TEST(ReportRun, InstrumentAndDateComeFromTheFile) {
  // small.mzML is small.RAW converted: both name the same LTQ FT.
  for (const char* name : {"/small.RAW", "/small.mzML", "/small.zlib.mzXML"}) {
    SCOPED_TRACE(name);
    auto reader = makeRawFileReader();
    reader->openFile(DataDir + name);
    const InstrumentInfo info = reader->instrumentInfo();
    // Looks for a part of the model, because the mzXML file puts the maker's name in front of it.
    EXPECT_NE(info.model.find("LTQ FT"), std::string::npos) << info.model;
    // The mzXML file holds no serial number, as the table in the next test states.
    if (std::string(name) != "/small.zlib.mzXML") {
      EXPECT_FALSE(info.serialNumber.empty());
    }
    reader->closeFile();
  }
}

// The instrument's model, not the name it was given; then the name, serial
// number and acquisition software, as each file holds them.
TEST(ReportRun, InstrumentFieldsAsTheFileHoldsThem) {
  // Pairs a file with the values expected from it. The braces fill InstrumentInfo in its field
  // order: model, name, serial number, software version, time zone. An empty string means the file
  // does not give that value.
  struct Case {
    const char* file;
    InstrumentInfo info;
  };
  const Case cases[] = {
      {"/small.RAW", {"LTQ FT", "", "SN06061F", "1.1 Beta 7", ""}},
      {"/raw/Blank04_29Mar17_Smeagol.raw", {"TSQ Vantage Standard", "TSQ", "TQU01977", "2.3.0.1214 SP3", ""}},
      {"/raw/Exploris_DIA_16mzst.raw",
       {"Orbitrap Exploris 480", "MA10516", "MA10516C", "4.1-4.1.292.16/4.1.335.19", ""}},
      {"/small.mzML", {"LTQ FT", "", "SN06061F", "1.1 Beta 7", "Z"}},
      {"/small.zlib.mzXML", {"Thermo Scientific LTQ FT", "", "", "1.1 Beta 7", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto reader = makeRawFileReader();
    reader->openFile(DataDir + c.file);
    // The date itself is not compared here. The call comes before instrumentInfo, whose time zone
    // is checked below.
    reader->creationDate();
    const InstrumentInfo info = reader->instrumentInfo();
    EXPECT_EQ(info.model, c.info.model);
    EXPECT_EQ(info.name, c.info.name);
    EXPECT_EQ(info.serialNumber, c.info.serialNumber);
    EXPECT_EQ(info.softwareVersion, c.info.softwareVersion);
    EXPECT_EQ(info.timeZone, c.info.timeZone);
    reader->closeFile();
  }
  // The page shows them so, and the date with its zone.
  ConversionSettings settings;
  settings.writeReport = 1;
  settings.reportOnly = 1;
  ScratchDir dir("report_instrument");
  // One file of each sort: without a zone the page must say whose clock it shows, and the "Z" of
  // the mzML file must appear as UTC.
  for (const auto& [input, zone] : {std::pair{"/raw/Exploris_DIA_16mzst.raw", " (the instrument computer's clock; the file records no time zone)"},
                                    std::pair{"/small.mzML", " UTC"}}) {
    // Both reports go to the same folder, which works because the inputs' names differ.
    const FileOutcome file = convert(DataDir + input, settings, dir);
    ASSERT_TRUE(file.converted) << file.error;
    pugi::xml_document page;
    ASSERT_EQ(page.load_string(readFile(file.reportFile).c_str()).status, pugi::status_ok);
    const std::string acquired = page.select_node("//td[@data-field='acquired']").node().child_value();
    // Only the ending is checked, so the date in front of it may take any format.
    EXPECT_TRUE(acquired.ends_with(zone)) << acquired;
    // Of the two files only this one has an instrument name besides its model, so it can show that
    // the page keeps them in separate cells.
    if (std::string(input).find("Exploris") != std::string::npos) {
      EXPECT_STREQ(page.select_node("//td[@data-field='instrument']").node().child_value(), "Orbitrap Exploris 480");
      EXPECT_STREQ(page.select_node("//td[@data-field='instrument-name']").node().child_value(), "MA10516");
      EXPECT_STREQ(page.select_node("//td[@data-field='software']").node().child_value(), "4.1-4.1.292.16/4.1.335.19");
    }
  }
}

// The TSQ Vantage run has SRM scans only: its page draws their summed signal and
// per-precursor chromatograms that add up to the reader's signal of every scan.
TEST(ReportRun, TripleQuadrupoleChromatogramsSumToItsScansSignal) {
  const std::string input = DataDir + "/raw/Blank04_29Mar17_Smeagol.raw";
  double signal = 0;
  long scans = 0;
  {
    // The block ends this reader's life before convert opens the same file again.
    auto reader = makeRawFileReader();
    reader->openFile(input);
    reader->selectStream(0, 1);
    for (int scan = reader->nextScan(0); scan <= reader->scanCount(); scan = reader->nextScan(scan)) {
      if (classifyScan(*reader, scan, ScanFilterSettings{}).kind != ScanKind::Srm) continue;
      signal += reader->scanHeader(scan).totalIonCurrent;
      ++scans;
    }
    reader->closeFile();
  }
  // Pins the number of scans. If none were recognised, the signal would be 0 and the sums below
  // would agree without proving anything.
  ASSERT_EQ(scans, 4330);
  ConversionSettings settings;
  settings.writeReport = 1;
  settings.reportOnly = 1;
  ScratchDir dir("report_tsq");
  const FileOutcome file = convert(input, settings, dir);
  ASSERT_TRUE(file.converted) << file.error;
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(readFile(file.reportFile).c_str()).status, pugi::status_ok);
  auto sum = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); };
  // The page adds the same values in another grouping, so the last digits may differ. EXPECT_NEAR
  // takes an absolute bound, hence the factor: a signal of 1e9 may be off by 1.
  EXPECT_NEAR(sum(attributeNumbers(seriesOf(page, "srm-signal", "all"), "data-sums")), signal, signal * 1e-9);
  const pugi::xpath_node_set precursors = page.select_nodes("//*[@data-series='precursor']");
  EXPECT_GE(precursors.size(), 2u);
  EXPECT_LE(precursors.size(), 5u) << "a few precursors at most, the rest summed";
  double parts = 0;
  for (const pugi::xpath_node& p : precursors) parts += sum(attributeNumbers(p.node(), "data-sums"));
  // The series together must give the full signal, so a scan left out of them or counted in two
  // would show. The series that sums the remaining precursors has to be among them.
  EXPECT_NEAR(parts, signal, signal * 1e-9);
  // No plot is left blank without a word.
  for (const char* plot : {"tic", "base-peak", "scan-rate", "cycle-time", "precursors", "charges", "injection-over-time"})
    EXPECT_TRUE(page.select_node(("//*[@data-plot='" + std::string(plot) + "']//*[@data-empty]").c_str())) << plot;
}

TEST(ReportRun, FailedFileLeavesNoReport) {
  // One file fails at opening, one in the middle of the walk.
  for (const char* bad : {"truncated.mzML", "bad_zlib.mzML"}) {
    SCOPED_TRACE(bad);
    ScratchDir dir("report_failed");
    // Each bad file is copied under one neutral name into the output folder itself, so the final
    // check can expect exactly one name.
    const fs::path input = dir.path() / "broken.mzML";
    fs::copy_file(DataDir + "/bad/" + bad, input);
    ConversionSettings settings;
    settings.writeReport = 1;
    settings.outputMs1 = 1;
    settings.outputMs2 = 1;
    const FileOutcome file = convert(input.string(), settings, dir);
    EXPECT_FALSE(file.converted);
    EXPECT_TRUE(file.reportFile.empty());
    // Only the input may remain: no report, no spectrum file and no temporary, even when the
    // failure comes after scans have been read.
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string(), "broken.mzML");
  }
}

// Uses the scripted reader instead of a real file, because the stop has to land at a known scan.
TEST(ReportRun, StopKeepsTheReportOfWhatCameBefore) {
  engine_test::ScratchFolder out;
  engine_test::RunFixture f(out.path());
  f.settings.outputMs1 = 1;
  f.settings.writeReport = 1;
  f.settings.rawFiles = {"a.mzML"};
  for (int i = 1; i <= 6; ++i) f.reader.files["a.mzML"].push_back(engine_test::ms1Scan(i * 0.5));
  // Asks for the stop while the third of six scans is being read, so some scans lie before it and
  // some are left.
  f.reader.onRetentionTime = [&](const std::string&, int scan) {
    if (scan == 3) f.status.requestStop();
  };
  const RunOutcome outcome = f.run();
  EXPECT_TRUE(outcome.stopped);
  // A stop is not a failure: the spectrum file and both report files get their final names, and no
  // temporary remains.
  EXPECT_EQ(out.names(), (std::vector<std::string>{"a.ms1", "a.mzQC", "a.qc.html"}));
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(readFile(out.file("a.qc.html")).c_str()).status, pugi::status_ok);
  // The number of scans is taken from the written file and not fixed here. What matters is that
  // the plot and the table agree with that file.
  const std::vector<int> written = engine_test::textScans(out.file("a.ms1"));
  EXPECT_EQ(attributeNumbers(seriesOf(page, "tic", "MS1"), "data-x").size(), written.size());
  EXPECT_EQ(cell(row(page, "MS1"), "kept"), std::to_string(written.size()));
  // The page has to say that the run was stopped, or its counts would pass for those of the whole
  // file.
  EXPECT_TRUE(page.select_node("//td[@data-field='stopped']").node());
}

}  // namespace
}  // namespace quillon
