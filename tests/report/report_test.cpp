// The report's streaming aggregation (bounded memory, exact extremes) and its
// page: well-formed XHTML whatever the file names hold, with each plot's data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <array>
#include <set>
#include <map>

#include "base/version.h"
#include "page_reading.h"
#include "report/qc_report.h"
#include "report/series.h"

namespace quillon::report {
namespace {

using report_test::attributeNumbers;
using report_test::binned;
using report_test::seriesOf;

// A deterministic wiggle with one spike and one dip far from either end.
double signal(std::int64_t i) {
  if (i == 1'234'567) return 1e12;
  if (i == 2'345'678) return -5.0;
  // The remainder keeps the wiggle between 1000 and 1999 (i = 1 gives 7919 % 1000 = 919, so 1919),
  // which makes the spike and the dip the only values outside it. The value depends on i alone, so
  // a test can recompute it from the x of a point it gets back.
  return 1000.0 + static_cast<double>((i * 7919) % 1000);
}

TEST(MinMaxSeries, MillionsOfPointsStayBoundedAndKeepEveryExtreme) {
  constexpr std::int64_t N = 3'000'000;
  // 3,000,000 points into at most 2048 buckets forces a bucket to stand for at least 1465 points
  // on average. A bucket shows at most its lowest and highest point, hence the 4096 points allowed
  // below.
  MinMaxSeries series(2048);
  for (std::int64_t i = 0; i < N; ++i) series.add(static_cast<double>(i), signal(i));
  EXPECT_EQ(series.count(), N);
  EXPECT_LE(series.bucketCount(), 2048u);
  EXPECT_GT(series.bucketCount(), 1024u);  // merged only when full
  const std::vector<SeriesPoint> points = series.points();
  ASSERT_LE(points.size(), 4096u);
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const SeriesPoint& p = points[k];
    // x was added as the index itself, which a double holds exactly at this size, so casting it
    // back finds the input that y must equal. An averaged or interpolated point would fail here.
    ASSERT_EQ(p.y, signal(static_cast<std::int64_t>(p.x))) << "every point shown is a point given";
    if (k > 0) {
      // Strictly less, so a point that is both the low and the high of its bucket may not be shown
      // twice.
      ASSERT_LT(points[k - 1].x, p.x) << "points stay in arrival order";
    }
    low = std::min(low, p.y), high = std::max(high, p.y);
  }
  EXPECT_EQ(high, 1e12);
  EXPECT_EQ(low, -5.0);
  // Each bucket's extremes are those of its span of the input.
  const std::size_t per = series.pointsPerBucket();
  // 7919 shares no factor with 1000, so any 1000 consecutive inputs take every value from 1000 to
  // 1999. A bucket longer than that has a distinct low and high and so gives exactly two points,
  // which is what makes the index 2 * b valid. The spike and the dip lie far beyond these first
  // five buckets.
  for (std::size_t b = 0; b < 5; ++b) {
    double lo = 1e300, hi = -1e300;
    for (std::size_t i = b * per; i < (b + 1) * per; ++i) {
      lo = std::min(lo, signal(static_cast<std::int64_t>(i)));
      hi = std::max(hi, signal(static_cast<std::int64_t>(i)));
    }
    // The two points of a bucket come in arrival order, so either may be the low one.
    EXPECT_EQ(std::min(points[2 * b].y, points[2 * b + 1].y), lo);
    EXPECT_EQ(std::max(points[2 * b].y, points[2 * b + 1].y), hi);
  }
}

TEST(MinMaxSeries, ShortSeriesComeBackWhole) {
  // Eight points just fill eight buckets. Each bucket's low and high are then the same point,
  // which must come back once: 8 points, not 16.
  MinMaxSeries series(8);
  for (int i = 0; i < 8; ++i) series.add(i, i % 3);
  const std::vector<SeriesPoint> points = series.points();
  ASSERT_EQ(points.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(points[static_cast<std::size_t>(i)].y, i % 3);
}

TEST(DoublingHistogram, WideningKeepsEveryCountInItsBin) {
  std::mt19937_64 random(7);
  std::lognormal_distribution<double> spread(3.0, 1.5);
  // The bins first cover 0 to 0.25 * 128 = 32. The values have a median of e^3, about 20, and a
  // long upper tail, so over a third of them lie past that range and the histogram has to widen
  // while it is being filled.
  DoublingHistogram h(0.25, 128);
  std::vector<double> values;
  for (int i = 0; i < 1'000'000; ++i) {
    values.push_back(spread(random));
    h.add(values.back());
  }
  // NaN belongs to no bin: it must neither count in the total nor disturb the bins.
  h.add(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(h.total(), 1'000'000);
  const std::vector<long> counts = h.counts();
  EXPECT_LE(counts.size(), 128u);
  // The reference bins all values in one pass at the final width. Widths reached by doubling 0.25
  // are powers of two, so the division is exact and a value on a bin edge lands in the same bin
  // whether it was counted before or after a widening.
  const std::vector<double> expected = binned(values, h.width());
  ASSERT_EQ(counts.size(), expected.size()) << "width " << h.width();
  for (std::size_t k = 0; k < counts.size(); ++k) EXPECT_EQ(static_cast<double>(counts[k]), expected[k]) << k;
}

TEST(Report, OleDatesReadAsIsoDateTimes) {
  // Day 0 is 1899-12-30 and the fraction is the time of day, so .75 is 18:00. Days 60 and 61 are
  // 28 February and 1 March: 1900 has no 29 February here, unlike in spreadsheet serial dates. NaN
  // and negative dates give an empty string.
  const std::pair<double, const char*> cases[] = {
      {2.0, "1900-01-01T00:00:00"},        {60.0, "1900-02-28T00:00:00"},
      {61.0, "1900-03-01T00:00:00"},       {25569.0, "1970-01-01T00:00:00"},
      {36526.75, "2000-01-01T18:00:00"},   {45000.5, "2023-03-15T12:00:00"},
      {std::nan(""), ""},                  {-1.0, ""},
  };
  for (const auto& [ole, iso] : cases) EXPECT_EQ(isoDateTime(ole), iso) << ole;
}

Scan ms1(double rt, double tic) {
  Scan s;
  s.kind = ScanKind::Ms1, s.rt = rt, s.totalIonCurrent = tic, s.basePeakIntensity = tic / 10, s.injectionTime = 12.5;
  s.fate = Scan::Fate::Kept;
  return s;
}

Scan ms2(double rt, double precursor, int charge, long peaks, Scan::Fate fate) {
  Scan s;
  s.kind = ScanKind::Ms2, s.rt = rt, s.precursorMz = precursor, s.charge = charge, s.peaks = peaks, s.fate = fate;
  s.injectionTime = 100.0;
  return s;
}

// TIC, base peak, scan rate, cycle time, tandem scans per cycle, injection time
// over the run, precursors, charges, peaks and the two injection-time panels.
constexpr std::size_t PlotsOfARun = 11;

TEST(Report, PageIsWellFormedWithHostileNamesAndCarriesItsData) {
  Aggregator data;
  data.add(ms1(0.5, 2e9));
  data.add(ms2(0.51, 445.125, 2, 120, Scan::Fate::Kept));
  data.add(ms2(0.52, 600.5, 0, 12, Scan::Fate::Dropped));
  data.add(ms1(1.75, 3.5e9));
  data.add(ms2(1.8, 810.25, 3, 80, Scan::Fate::Kept));
  RunFacts facts;
  facts.file = "/data/a&b <c> \"d\" 'e'\x01.RAW";
  facts.instrumentModel = "LTQ <FT> & more";
  facts.instrumentSerial = "SN\"1\"";
  facts.creationDate = 45000.5;
  facts.subject[OutMs2] = true;
  facts.minPeaks = 75;
  facts.dropReasons = {"fewer than 75 peaks (--min-peaks)", "none", "<above 5>"};
  const std::string html = pageHtml(data, facts);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  for (const char* fetch : {"src=", "href=", "url(", "@import", "@font-face"})
    EXPECT_EQ(html.find(fetch), std::string::npos) << fetch;
  pugi::xml_document page;
  const pugi::xml_parse_result parsed = page.load_string(html.c_str());
  ASSERT_EQ(parsed.status, pugi::status_ok) << parsed.description() << " at " << parsed.offset;
  EXPECT_EQ(std::string(page.select_node("//h1").node().child_value()), "a&b <c> \"d\" 'e'\xEF\xBF\xBD.RAW");
  EXPECT_EQ(std::string(page.select_node("//td[@data-field='instrument']").node().child_value()), "LTQ <FT> & more");
  EXPECT_EQ(std::string(page.select_node("//td[@data-field='serial']").node().child_value()), "SN\"1\"");
  EXPECT_EQ(std::string(page.select_node("//td[@data-field='acquired']").node().child_value()),
            "2023-03-15T12:00:00 (the instrument computer's clock; the file records no time zone)");

  const pugi::xml_node tic = seriesOf(page, "tic", "MS1");
  EXPECT_EQ(attributeNumbers(tic, "data-x"), (std::vector<double>{0.5, 1.75}));
  EXPECT_EQ(attributeNumbers(tic, "data-y"), (std::vector<double>{2e9, 3.5e9}));
  EXPECT_EQ(attributeNumbers(seriesOf(page, "precursors", "2"), "data-y"), (std::vector<double>{445.125}));
  EXPECT_EQ(attributeNumbers(seriesOf(page, "precursors", "unknown"), "data-x"), (std::vector<double>{0.52}));
  EXPECT_EQ(attributeNumbers(seriesOf(page, "charges", "charge"), "data-counts"),
            (std::vector<double>{1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
  const pugi::xml_node peaks = seriesOf(page, "peaks", "tandem");
  EXPECT_EQ(attributeNumbers(peaks, "data-counts"), binned({120, 12, 80}, attributeNumbers(peaks, "data-bin-width")[0]));
  EXPECT_STREQ(page.select_node("//*[@data-plot='peaks']").node().attribute("data-min-peaks").value(), "75");
  // Three MS2 scans in bins of the rate's width (five scans give them one bin).
  const std::vector<double> rateCounts = attributeNumbers(seriesOf(page, "scan-rate", "MS2"), "data-counts");
  EXPECT_EQ(std::accumulate(rateCounts.begin(), rateCounts.end(), 0.0), 3);

  const pugi::xml_node ms2Row = page.select_node("//tr[@data-kind='MS2']").node();
  EXPECT_STREQ(ms2Row.select_node("td[@data-field='scans']").node().child_value(), "3");
  EXPECT_STREQ(ms2Row.select_node("td[@data-field='kept']").node().child_value(), "2");
  EXPECT_STREQ(ms2Row.select_node("td[@data-field='dropped'][@data-reason='0']").node().child_value(), "1");
  EXPECT_STREQ(page.select_node("//tr[@data-kind='MS1']/td[@data-field='kept']").node().child_value(), "not asked for");
  EXPECT_EQ(page.select_nodes("//*[local-name()='svg']").size(), PlotsOfARun);
}

TEST(Report, EmptyRunStillDrawsEveryPlot) {
  const std::string html = pageHtml(Aggregator(), RunFacts());
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(html.c_str()).status, pugi::status_ok);
  EXPECT_EQ(page.select_nodes("//*[local-name()='svg']").size(), PlotsOfARun);
  EXPECT_NE(html.find("no scan in the file"), std::string::npos);
}

// Every coordinate of the page's pictures is a finite number.
void expectFiniteDrawing(const pugi::xml_document& page) {
  for (const pugi::xpath_node& svg : page.select_nodes("//*[local-name()='svg']")) {
    for (const pugi::xpath_node& n : svg.node().select_nodes(".//*")) {
      for (const pugi::xml_attribute& a : n.node().attributes()) {
        const std::string name = a.name();
        if (name == "d") {
          std::string numbersOnly = a.value();
          for (char& c : numbersOnly) {
            // Path commands become blanks so that only numbers remain: "M10 20L3e5 4" reads as 10,
            // 20, 3e5 and 4. The letter e stays because it may be an exponent.
            if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e') c = ' ';
          }
          for (double v : report_test::numbers(numbersOnly)) EXPECT_TRUE(std::isfinite(v)) << a.value();
        } else if (name == "x" || name == "y" || name == "x1" || name == "x2" || name == "y1" || name == "y2" ||
                   name == "width" || name == "height") {
          // The number parser accepts "inf" and "nan", so finiteness needs its own check. A value
          // with a unit, such as "100%", or an empty one fails as well.
          const std::vector<double> v = report_test::numbers(a.value());
          EXPECT_TRUE(v.size() == 1 && std::isfinite(v[0])) << name << "=" << a.value();
        }
      }
    }
  }
}

// Extreme and absurd values a file may hold: the page is finite, its axes have
// a bounded number of ticks, and it says how many scans a plot could not draw.
TEST(Report, ExtremeValuesGiveFiniteAxesAndSayWhatIsNotDrawn) {
  constexpr double Max = std::numeric_limits<double>::max();
  constexpr double Inf = std::numeric_limits<double>::infinity();
  const double NaN = std::nan("");
  struct Case {
    const char* name;
    std::vector<Scan> scans;
    // A scan counts once for each plot that cannot show it. Three non-finite TICs are missing from
    // both the TIC and the base peak plot, 3 * 2 = 6; a bad retention time costs an MS1 scan three
    // plots and an MS2 scan two. A value of exactly 1e300 is still drawn.
    long notDrawn;  // summed over the plots
  };
  // Several spans are hard on an axis: 0 for two equal precursors, 128 between neighbouring
  // doubles at 1e18, and 1e-320, below the normal range of a double. A tick step can round to
  // nothing there, and a loop adding it would never end.
  const Case cases[] = {
      {"TIC 1.7e308", {ms1(1.0, 1.7e308)}, 2},  // the TIC and the base peak (a tenth of it)
      {"TIC and base peak at the largest double", {ms1(1.0, 1e9), ms1(2.0, Max), ms1(3.0, 2e9)}, 2},
      {"infinite and NaN TIC", {ms1(1.0, Inf), ms1(2.0, NaN), ms1(3.0, -Inf), ms1(4.0, 5e8)}, 6},
      {"precursors of 1e18", {ms2(1.0, 1e18, 2, 100, Scan::Fate::Kept), ms2(2.0, 1e18, 2, 100, Scan::Fate::Kept)}, 0},
      {"precursors one ulp apart",
       {ms2(1.0, 1e18, 2, 100, Scan::Fate::Kept), ms2(2.0, std::nextafter(1e18, Inf), 3, 100, Scan::Fate::Kept)}, 0},
      {"precursors at both ends of the drawable range",
       {ms2(1.0, -1e300, 2, 100, Scan::Fate::Kept), ms2(2.0, 1e300, 0, 100, Scan::Fate::Kept)}, 0},
      {"precursor at the largest double", {ms2(1.0, Max, 2, 100, Scan::Fate::Kept)}, 1},
      {"precursors too close to 0 for a step",
       {ms2(1.0, 0, 2, 100, Scan::Fate::Kept), ms2(2.0, 1e-320, 2, 100, Scan::Fate::Kept)}, 0},
      {"retention times not finite and huge",
       {ms1(NaN, 1e9), ms1(1e300, 1e9), ms1(-Inf, 1e9), ms2(Inf, 500, 2, 100, Scan::Fate::Kept)}, 2 * 3 + 2},  // 1e300 is drawable
      {"one retention-time spike", {ms1(1.0, 1e9), ms1(1e9, 2e9), ms1(1.1, 1e9)}, 0},
      {"injection times not finite and huge", {[] { Scan s = ms1(1.0, 1e9); s.injectionTime = Inf; return s; }(),
                                               [] { Scan s = ms1(2.0, 1e9); s.injectionTime = 1e300; return s; }()},
       1},
      {"peak counts at their limit", {ms2(1.0, 500, 2, std::numeric_limits<long>::max(), Scan::Fate::Kept)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Aggregator data;
    for (const Scan& scan : c.scans) data.add(scan);
    const std::string html = pageHtml(data, RunFacts());
    pugi::xml_document page;
    ASSERT_EQ(page.load_string(html.c_str()).status, pugi::status_ok);
    // The page may not grow with the values: a retention time of 1e9 must not bring a bin or a
    // tick for each unit up to it.
    EXPECT_LT(html.size(), 200'000u);
    expectFiniteDrawing(page);
    for (const pugi::xpath_node& svg : page.select_nodes("//*[local-name()='svg']"))
      EXPECT_LE(svg.node().select_nodes(".//*[@class='tick']").size(), 40u) << svg.node().attribute("data-plot").value();
    long notDrawn = 0;
    for (const pugi::xpath_node& n : page.select_nodes("//*[@data-not-drawn]"))
      notDrawn += n.node().attribute("data-not-drawn").as_int();
    EXPECT_EQ(notDrawn, c.notDrawn);
    if (c.notDrawn > 0) {
      EXPECT_NE(html.find("not drawn: not finite or beyond ±1e300"), std::string::npos);
    }
  }
}

// Names are bytes: what is not well-formed UTF-8 becomes U+FFFD, so the page stays XHTML.
TEST(Report, InvalidUtf8InNamesIsReplaced) {
  const std::string R = "\xEF\xBF\xBD";
  // Each byte of an ill-formed sequence gets its own U+FFFD, so a surrogate's three bytes become
  // three of them. U+FFFE is properly encoded but is no XML character, and its three bytes are
  // replaced in the same way.
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E"},  // é € 𝄞 stay
      {"a\xC3(b", "a" + R + "(b"},           // a lead byte without its continuation
      {"\xC0\xAF", R + R},                      // an overlong "/"
      {"\xED\xA0\x80", R + R + R},             // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},    // beyond U+10FFFF
      {"end\xE2\x82", "end" + R + R},           // cut short
      {"\xEF\xBF\xBE\xFF", R + R + R + R},    // U+FFFE and a byte UTF-8 never has
  };
  for (const auto& [name, shown] : cases) {
    RunFacts facts;
    // The name reaches the page both through the path and as a plain field. The overlong "/" must
    // not be taken for a path separator, or the heading would lose what stands before it.
    facts.file = "/data/" + name + ".RAW";
    facts.instrumentModel = name;
    const std::string html = pageHtml(Aggregator(), facts);
    pugi::xml_document page;
    ASSERT_EQ(page.load_string(html.c_str()).status, pugi::status_ok);
    EXPECT_EQ(std::string(page.select_node("//h1").node().child_value()), shown + ".RAW");
    EXPECT_EQ(std::string(page.select_node("//td[@data-field='instrument']").node().child_value()), shown);
  }
}

}  // namespace
}  // namespace quillon::report

namespace quillon::report {
namespace {

std::vector<double> numberList(pugi::xml_node node, const char* name) { return report_test::attributeNumbers(node, name); }

// Scans every 1/128 min, MS1 and MS2 alternating: 64 of each per minute in every
// bin, the last one only half covered by the run included.
TEST(ReportRates, SyntheticRunGivesExactRatesAlsoInAPartialLastBin) {
  Aggregator data;
  constexpr int N = 4 * 40 + 2;  // the last rate bin holds two of its scans
  for (int i = 0; i < N; ++i) {
    Scan s;
    s.kind = i % 2 == 0 ? ScanKind::Ms1 : ScanKind::Ms2;
    s.rt = i / 128.0;
    s.totalIonCurrent = 1e6;
    data.add(s);
  }
  EXPECT_EQ(data.endRt(), N / 128.0) << "the last scan stands for one scan interval";
  for (const ScanKind kind : {ScanKind::Ms1, ScanKind::Ms2}) {
    const Rates rates = scanRates(data, kind);
    ASSERT_FALSE(rates.perMinute.empty());
    EXPECT_LE(static_cast<double>(rates.perMinute.size()), MaxRateBins);
    double counted = 0;
    for (std::size_t k = 0; k < rates.perMinute.size(); ++k) {
      EXPECT_EQ(rates.perMinute[k], 64.0) << "bin " << k << " of " << rates.perMinute.size();
      counted += rates.counts[k];
    }
    EXPECT_EQ(counted, N / 2);
    EXPECT_NE(std::fmod(N / 128.0, rates.width), 0.0) << "the last bin is partial";
  }
  // The page carries the same rates.
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(pageHtml(data, RunFacts()).c_str()).status, pugi::status_ok);
  for (const char* series : {"MS1", "MS2"}) {
    for (double rate : numberList(seriesOf(page, "scan-rate", series), "data-per-minute")) EXPECT_EQ(rate, 64.0) << series;
  }
  EXPECT_STREQ(page.select_node("//*[@data-headline='ms2-rate']/*[@class='value']").node().child_value(), "64.4");  // 81 / (161/128)
}

// A damaged file's times may all lie before zero (one came from the fuzzer at
// -1.2e22 min): the rates count every scan and stay finite, the page builds.
TEST(ReportRates, TimesBeforeZeroGiveRatesOfEveryScan) {
  for (const double first : {-3.0, -1.2e22}) {
    SCOPED_TRACE(first);
    Aggregator data;
    for (int i = 0; i < 40; ++i) {
      Scan s;
      s.kind = ScanKind::Ms1;
      s.rt = first + std::abs(first) * i / 80.0;
      data.add(s);
    }
    const Rates rates = scanRates(data, ScanKind::Ms1);
    double counted = 0;
    for (const double c : rates.counts) counted += c;
    EXPECT_EQ(counted, 40);
    for (const double rate : rates.perMinute) EXPECT_FALSE(std::isinf(rate));
    pugi::xml_document page;
    EXPECT_EQ(page.load_string(pageHtml(data, RunFacts()).c_str()).status, pugi::status_ok);
  }
}

// An LTQ-FT alternates FTMS and ITMS full scans: one trace each, not a sawtooth;
// polarity is named only when both occur.
TEST(ReportTraces, Ms1ScanTypesGetATraceEach) {
  struct Case {
    std::vector<std::string> types;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {{"FTMS +", "ITMS +"}, {"MS1 FTMS", "MS1 ITMS"}},
      {{"FTMS +", "FTMS -"}, {"MS1 FTMS +", "MS1 FTMS -"}},
      {{"", ""}, {"MS1"}},
  };
  for (const Case& c : cases) {
    Aggregator data;
    for (int i = 0; i < 20; ++i) {
      Scan s;
      s.kind = ScanKind::Ms1;
      s.rt = i * 0.1;
      s.totalIonCurrent = (i % 2 == 0 ? 1e9 : 1e7) + i;
      s.basePeakIntensity = s.totalIonCurrent / 10;
      s.scanType = c.types[static_cast<std::size_t>(i) % c.types.size()];
      data.add(s);
    }
    pugi::xml_document page;
    ASSERT_EQ(page.load_string(pageHtml(data, RunFacts()).c_str()).status, pugi::status_ok);
    const pugi::xpath_node_set traces = page.select_nodes("//*[@data-plot='tic']//*[@data-scan-type]");
    ASSERT_EQ(traces.size(), c.labels.size());
    for (std::size_t t = 0; t < traces.size(); ++t) {
      const pugi::xml_node trace = traces[t].node();
      EXPECT_EQ(trace.attribute("data-label").value(), c.labels[t]);
      const std::vector<double> tic = numberList(trace, "data-y");
      EXPECT_EQ(tic.size(), 20 / c.labels.size());
      for (double v : tic) EXPECT_EQ(v >= 1e9, c.labels.size() == 1 ? v >= 1e9 : t == 0) << "a trace holds its own type only";
    }
  }
}

// SRM runs: the summed signal, and per precursor (the strongest few, the rest
// summed) chromatograms that add up to it.
TEST(ReportSrm, PrecursorChromatogramsSumToTheSignal) {
  Aggregator data;
  double total = 0;
  for (int i = 0; i < 900; ++i) {
    Scan s;
    s.kind = ScanKind::Srm;
    s.rt = 15 + i * 0.004;
    s.precursorMz = 500 + (i % 9) * 10.125;
    s.totalIonCurrent = 100.0 * (i % 9 + 1) + i;
    total += s.totalIonCurrent;
    data.add(s);
  }
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(pageHtml(data, RunFacts()).c_str()).status, pugi::status_ok);
  auto sum = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); };
  EXPECT_NEAR(sum(numberList(seriesOf(page, "srm-signal", "all"), "data-sums")), total, total * 1e-12);
  const pugi::xpath_node_set precursors = page.select_nodes("//*[@data-series='precursor']");
  ASSERT_EQ(precursors.size(), 5u) << "four precursors and the other five summed";
  double parts = 0;
  for (const pugi::xpath_node& p : precursors) parts += sum(numberList(p.node(), "data-sums"));
  EXPECT_NEAR(parts, total, total * 1e-12);
  EXPECT_STREQ(precursors[0].node().attribute("data-label").value(), "precursor m/z 581.000") << "strongest first";
  EXPECT_STREQ(precursors[4].node().attribute("data-label").value(), "the other 5 precursors, summed");
  // The MS1 plots say why they are empty.
  EXPECT_STREQ(page.select_node("//*[@data-plot='tic']//*[@data-empty]").node().attribute("data-empty").value(),
               "no MS1 scan: this run has 900 SRM scans (see SRM signal)");
}

// Every plot without data says why, whatever the run lacks.
TEST(ReportEmpty, EveryEmptyPlotSaysWhy) {
  std::vector<std::pair<const char*, Aggregator>> runs;
  runs.emplace_back("no scan", Aggregator());
  Aggregator ms1Only;
  for (int i = 0; i < 5; ++i) {
    Scan s;
    s.kind = ScanKind::Ms1, s.rt = i, s.totalIonCurrent = 1e6;
    ms1Only.add(s);
  }
  runs.emplace_back("MS1 without injection times", ms1Only);
  for (const auto& [name, data] : runs) {
    SCOPED_TRACE(name);
    pugi::xml_document page;
    ASSERT_EQ(page.load_string(pageHtml(data, RunFacts()).c_str()).status, pugi::status_ok);
    for (const pugi::xpath_node& svg : page.select_nodes("//*[local-name()='svg']")) {
      bool drawn = false;  // a point, a bar or a bin of signal
      for (const pugi::xpath_node& series : svg.node().select_nodes(".//*[@data-series]")) {
        drawn |= !numberList(series.node(), "data-y").empty();
        for (const char* attribute : {"data-counts", "data-sums"})
          for (double v : numberList(series.node(), attribute)) drawn |= v != 0;
      }
      const bool says = svg.node().select_node(".//*[@data-empty]");
      EXPECT_TRUE(drawn || says) << svg.node().attribute("data-plot").value();
    }
  }
}

// Axes of scan counts tick at whole numbers however few the scans; large
// values carry their power of ten as a raised exponent, not as "^".
TEST(ReportAxes, CountAxesTickWholeAndScalesAreRaised) {
  Aggregator data;
  for (const double rt : {1.0, 2.0}) {
    Scan s;
    s.kind = ScanKind::Ms1, s.rt = rt, s.totalIonCurrent = 3e8, s.injectionTime = 20;
    data.add(s);
  }
  Scan tandem;
  tandem.kind = ScanKind::Ms2, tandem.rt = 1.5, tandem.charge = 2, tandem.peaks = 40, tandem.injectionTime = 50;
  data.add(tandem);
  const std::string html = pageHtml(data, RunFacts());
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(html.c_str()).status, pugi::status_ok);
  for (const char* plot : {"charges", "peaks", "injection-time-MS1", "injection-time-tandem", "ms2-per-cycle"}) {
    const pugi::xpath_node_set ticks = page.select_nodes(("//*[@data-plot='" + std::string(plot) + "']//*[@text-anchor='end'][@class='tick']").c_str());
    ASSERT_GT(ticks.size(), 1u) << plot;
    for (const pugi::xpath_node& t : ticks)
      EXPECT_EQ(std::string(t.node().child_value()).find('.'), std::string::npos) << plot << ": " << t.node().child_value();
  }
  EXPECT_EQ(html.find("^"), std::string::npos);
  EXPECT_TRUE(page.select_node("//*[@data-plot='tic']//*[@class='exponent']"));
  EXPECT_NE(html.find("total ion current (counts)"), std::string::npos) << "intensities name their unit";
  // One scan at each level's maximum injection time, each level on its own axis.
  for (const char* panel : {"MS1", "tandem"}) {
    const pugi::xml_node svg = page.select_node(("//*[@data-panel='" + std::string(panel) + "']").c_str()).node();
    EXPECT_STREQ(svg.attribute("data-at-maximum").value(), std::string(panel) == "MS1" ? "2" : "1") << panel;
  }
}

// The footer names the program, the input as an absolute path and the options;
// the --min-peaks label stays inside its plot wherever the limit falls.
TEST(ReportFacts, FooterAndLimitLabel) {
  Aggregator data;
  Scan tandem;
  tandem.kind = ScanKind::Ms2, tandem.rt = 1.5, tandem.peaks = 10;
  data.add(tandem);
  RunFacts facts;
  facts.file = "/data/run.raw";
  facts.program = ProgramName;
  facts.options = "-ms2 --report --min-peaks 199";
  facts.minPeaks = 199;  // at the right end of its axis, 0 to 200
  facts.minPeaksOption = "--min-peaks";
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(pageHtml(data, facts).c_str()).status, pugi::status_ok);
  const std::string footer = page.select_node("//footer").node().child_value();
  EXPECT_NE(footer.find(ProgramName), std::string::npos) << footer;
  EXPECT_NE(footer.find("/data/run.raw"), std::string::npos) << footer;
  EXPECT_NE(footer.find("-ms2 --report --min-peaks 199"), std::string::npos) << footer;
  const pugi::xml_node label = page.select_node("//*[@data-plot='peaks']//*[@class='legend'][starts-with(., '--min-peaks')]").node();
  ASSERT_TRUE(label);
  EXPECT_STREQ(label.attribute("text-anchor").value(), "end") << "written leftwards of the line";
  EXPECT_LE(label.attribute("x").as_double(), 1000.0 - 20);
}

}  // namespace
}  // namespace quillon::report

namespace quillon::report {
namespace {

// Three cycles of one MS1 scan and ten MS2 scans; six MS2 scans of each cycle
// reach the longest injection time, 50 ms.
TEST(ReportHeadline, NumbersOfAKnownRun) {
  Aggregator data;
  for (int cycle = 0; cycle < 3; ++cycle) {
    for (int i = 0; i < 11; ++i) {
      Scan s;
      s.rt = cycle * 0.05 + i * 0.05 / 11;
      s.kind = i == 0 ? ScanKind::Ms1 : ScanKind::Ms2;
      s.injectionTime = i == 0 ? 10 : i <= 6 ? 50 : 20 + i;
      s.charge = i <= 8 ? 2 : 1;
      s.fate = i == 10 ? Scan::Fate::Dropped : Scan::Fate::Kept;
      data.add(s);
    }
  }
  const Headline h = headline(data, RunFacts());
  EXPECT_EQ(h.medianTandemPerCycle, 10);
  EXPECT_EQ(h.ms2AtMaximumMs, 50);
  EXPECT_EQ(h.ms2AtMaximumShare, 18.0 / 30);
  EXPECT_NEAR(h.run.medianCycleSeconds, 3.0, 0.001);  // to the millisecond bins
  EXPECT_EQ(twoPlusShare(h.run), 24.0 / 30);
  EXPECT_EQ(h.written, 30);
  EXPECT_EQ(h.dropped, 3);
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(pageHtml(data, RunFacts()).c_str()).status, pugi::status_ok);
  auto shown = [&](const char* field) {
    return std::string(page.select_node(("//*[@data-headline='" + std::string(field) + "']/*[@class='value']").c_str()).node().child_value());
  };
  EXPECT_EQ(shown("ms2-per-cycle"), "10");
  EXPECT_EQ(shown("ms2-at-maximum"), "60 %");
  EXPECT_EQ(shown("two-plus"), "80 %");
  EXPECT_EQ(shown("dropped"), "3");
}

// A colour means one thing across the page: a scan kind, or a charge.
TEST(ReportColours, EachColourHasOneMeaning) {
  Aggregator data;
  for (int i = 0; i < 60; ++i) {
    Scan s;
    s.rt = i * 0.01;
    s.kind = i % 6 == 0 ? ScanKind::Ms1 : i % 6 == 5 ? ScanKind::Srm : ScanKind::Ms2;
    s.totalIonCurrent = 1e6 + i, s.basePeakIntensity = 1e5, s.injectionTime = 5 + i % 7, s.peaks = 50 + i;
    s.precursorMz = 400 + i, s.charge = i % 7;
    s.scanType = i % 12 == 0 ? "FTMS +" : "ITMS +";
    data.add(s);
  }
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(pageHtml(data, RunFacts()).c_str()).status, pugi::status_ok);
  // What a series of each plot stands for.
  auto meaning = [](const std::string& plot, const std::string& series, const pugi::xml_node& mark) -> std::string {
    if (plot == "charges") return "z" + std::to_string(chargeClass(mark.attribute("data-charge").as_int()));
    if (plot == "precursors") return "z" + std::to_string(chargeClass(std::atoi(series.c_str())));
    if (plot.starts_with("srm")) return "SRM";
    if (series.starts_with("MS1") || series == "cycle") return "MS1";
    return "tandem";
  };
  std::map<std::string, std::set<std::string>> meanings;  // colour -> what it stood for
  for (const pugi::xpath_node& g : page.select_nodes("//*[@data-series]")) {
    const std::string plot = g.node().select_node("ancestor::*[@data-plot][1]").node().attribute("data-plot").value();
    const std::string series = g.node().attribute("data-series").value();
    for (const pugi::xpath_node& mark : g.node().select_nodes("descendant-or-self::*")) {
      for (const char* paint : {"stroke", "fill"}) {
        const std::string colour = mark.node().attribute(paint).value();
        if (colour.empty() || colour == "none" || colour == "#222") continue;  // outlines
        meanings[colour].insert(meaning(plot, series, mark.node()));
      }
    }
  }
  EXPECT_GE(meanings.size(), 8u);
  for (const auto& [colour, what] : meanings) {
    std::string list;
    for (const std::string& w : what) list += w + " ";
    EXPECT_EQ(what.size(), 1u) << colour << " stands for " << list;
  }
}

}  // namespace
}  // namespace quillon::report

namespace quillon::report {
namespace {

// CIE L*a*b* of an sRGB colour as a deuteranope sees it (Machado, Oliveira and
// Fernandes 2009, severity 1, on linear RGB).
std::array<double, 3> deuteranopeLab(const std::string& hex) {
  auto linear = [&](std::size_t at) {
    const double c = std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double r0 = linear(1), g0 = linear(3), b0 = linear(5);
  const double r = 0.367322 * r0 + 0.860646 * g0 - 0.227968 * b0;
  const double g = 0.280085 * r0 + 0.672501 * g0 + 0.047413 * b0;
  const double b = -0.011820 * r0 + 0.042940 * g0 + 0.968881 * b0;
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047, y = 0.2126 * r + 0.7152 * g + 0.0722 * b,
               z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// The charges of the precursor map stay apart under deuteranopia, and each has a
// marker of its own besides.
TEST(ReportColours, ChargesStayApartUnderDeuteranopia) {
  Aggregator data;
  for (int z = 0; z < 7; ++z) {
    Scan s;
    s.kind = ScanKind::Ms2, s.rt = z, s.precursorMz = 500, s.charge = z;
    data.add(s);
  }
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(pageHtml(data, RunFacts()).c_str()).status, pugi::status_ok);
  std::vector<std::pair<std::string, std::string>> marks;  // colour, path of the first marker
  for (const pugi::xpath_node& g : page.select_nodes("//*[@data-plot='precursors']//g[@data-charge]")) {
    const pugi::xml_node path = g.node().child("path");
    const std::string fill = path.attribute("fill").value();
    const std::string d = path.attribute("d").value();
    marks.push_back({fill == "none" ? path.attribute("stroke").value() : fill, d.substr(0, d.find('M', 1))});
  }
  ASSERT_EQ(marks.size(), static_cast<std::size_t>(ChargeClasses));
  for (std::size_t i = 0; i < marks.size(); ++i) {
    for (std::size_t j = i + 1; j < marks.size(); ++j) {
      const auto a = deuteranopeLab(marks[i].first), b = deuteranopeLab(marks[j].first);
      const double distance = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
      EXPECT_GE(distance, 15.0) << marks[i].first << " and " << marks[j].first;
    }
  }
  // Marker shapes differ: compare the path of one marker with the letters it is drawn with.
  std::set<std::string> shapes;
  for (const auto& [colour, d] : marks) {
    std::string letters;
    for (char c : d) if (std::isalpha(static_cast<unsigned char>(c))) letters += c;
    shapes.insert(letters + (d.find("h0") != std::string::npos ? "dot" : ""));
  }
  EXPECT_EQ(shapes.size(), marks.size());
}

}  // namespace
}  // namespace quillon::report

namespace quillon::report {
namespace {

// A steady TIC accumulates its area evenly: its quartiles fall at the quarters
// of the run (to the width of the area's bins), its area is TIC times seconds.
TEST(ReportValues, TicAreaAndQuartilesOfASteadySignal) {
  Aggregator data;
  for (int i = 0; i <= 400; ++i) {
    Scan s;
    s.kind = ScanKind::Ms1, s.rt = 2 + i * 0.01, s.totalIonCurrent = 1e6;
    data.add(s);
  }
  const RunValues v = runValues(data, RunFacts());
  EXPECT_NEAR(v.ticArea, 1e6 * 4 * 60, 1e-3);
  EXPECT_DOUBLE_EQ(v.durationSeconds, 240);
  const double tolerance = data.ticArea().width() / 4;  // one bin of the 4-minute run
  for (std::size_t q = 0; q < 4; ++q) EXPECT_NEAR(v.ticQuartiles[q], 0.25 * static_cast<double>(q + 1), tolerance) << q;
  EXPECT_EQ(v.ms1Scans, 401);
  EXPECT_NEAR(v.medianCycleSeconds, 0.6, 0.001);
}

}  // namespace
}  // namespace quillon::report
