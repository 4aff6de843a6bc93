/*
 * Turns the program's arguments into conversion settings and a CommandLine. parseCommandLine()
 * clears the inputs and the output folder, treats a line ending in a registration switch apart,
 * and otherwise hands over to Parser. Parser cuts the arguments into tokens and offers them to the
 * flags, the short options with a value, the path and the long options, in that order, until one
 * takes the token. What is left becomes an input file, an error or an ignored token, apart from
 * server switches, which are passed over. Errors are gathered, not thrown, so reading goes on
 * after a bad value.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>

#include "app/field_rules.h"
#include "base/text_number.h"
#include "engine/output_kinds.h"
#include "engine/settings_table.h"

namespace quillon {

// Holds the short options; the long ones are listed by longOptionsHelp() from their table.
// QUILLON_VERSION has to be a string literal, because it is joined to its neighbours at compile
// time.
const char UsageText[] =
    "Quillon version " QUILLON_VERSION "\n"
    "Command Line Usage: Quillon [file] [paramters]\n"
    " -b        = Binary output\n"
    " -c        = Compress file\n"
    " -h        = Help menu\n"
    " -ms1      = MS1 file\n"
    " -ms2      = MS2 file\n"
    " -ms3      = MS3 file\n"
    " -ms2Min # = Min precursor mass (MS2)\n"
    " -ms2Max # = Max precursor mass (MS2)\n"
    " -mzMin #  = Lower MZ boundary\n"
    " -mzMax #  = Upper MZ boundary\n"
    " -path *   = Path of output file\n"
    " -pI #     = Intensity precision\n"
    " -pMZ #    = MZ precision\n"
    " -srm      = SRM file\n"
    " -uzs      = UZS file\n"
    " -zs       = ZS file\n"
    " -msmat    = MSMAT file\n";

namespace {

// The mark matters when an option looks at the next token for its value: a token cut from the
// middle of an argument is not taken as one.
struct Token {
  std::string text;
  bool wholeArgument = false;  // the first token of its argument
};

// One argument may hold several options: "-ms2 -mzMin 400" becomes "-ms2" and "-mzMin 400". No
// token is ever empty, since an empty argument adds none and an empty piece is dropped;
// Parser::run() relies on this when it reads a token's first character.
std::vector<Token> splitTokens(const std::vector<std::string>& args) {
  std::vector<Token> tokens;
  for (const std::string& arg : args) {
    std::error_code error;
    if (arg.find(" -") != std::string::npos && std::filesystem::is_regular_file(arg, error)) {
      tokens.push_back({arg, true});  // a file's own name is never cut at " -"
      continue;
    }
    std::size_t start = 0;
    bool first = true;
    while (start < arg.size()) {
      std::size_t cut = arg.find(" -", start);
      if (cut == std::string::npos) cut = arg.size();
      if (cut > start) tokens.push_back({arg.substr(start, cut - start), first});
      first = false;
      // Steps over the blank but keeps the "-", which begins the next token.
      start = cut + 1;
    }
  }
  return tokens;
}

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts are needed because tolower is undefined for a negative char.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The registration switch counts only where it ends the whole line.
bool endsWithRegistrationSwitch(const std::vector<std::string>& args) {
  // The arguments are joined with blanks and the text after every "-" or "/" is compared as a
  // whole. "in.raw /RegServer" matches at its slash; "-RegServer in.raw" does not, because more
  // text follows the switch.
  std::string line;
  for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '-' && line[i] != '/') continue;
    const std::string_view rest = std::string_view(line).substr(i + 1);
    if (equalsIgnoringCase(rest, "UnregServer") || equalsIgnoringCase(rest, "RegServer")) return true;
  }
  return false;
}

// Without this test a token such as "/Embedding" would be taken for an input file, since it does
// not begin with "-".
bool isServerSwitch(std::string_view token) {
  if (token.empty() || (token[0] != '-' && token[0] != '/')) return false;
  return equalsIgnoringCase(token.substr(1), "Embedding") ||
         equalsIgnoringCase(token.substr(1), "Automation");
}

// Compares whole tokens, so "-ms2" does not swallow "-ms2Min", which is left for applyWithValue().
// True means the token is used up.
bool applyFlag(std::string_view token, ConversionSettings& s, CommandLine& line) {
  struct Flag {
    std::string_view name;
    std::int32_t ConversionSettings::*field;
  };
  static constexpr Flag Flags[] = {
      {optionName(&ConversionSettings::binaryOutput), &ConversionSettings::binaryOutput},
      {optionName(&ConversionSettings::compressOutput), &ConversionSettings::compressOutput},
  };
  // "--help" sets both marks and "-h" just the usage one, so this line has to come before the
  // next, which returns.
  if (token == "--help") line.longOptions = true;
  if (token == "-h" || token == "--help") return line.usage = true;
  if (token == "--version") return line.version = true;
  for (const Flag& flag : Flags) {
    if (token == flag.name) return (s.*flag.field = 1), true;
  }
  for (int kind = 0; kind < OutputCount; ++kind) {
    // OutputKinds and OutputFlags are read with the same index, so their order must agree. A kind
    // without a choice is not matched here even if it has an option name.
    if (OutputKinds[kind].choice && token == OutputKinds[kind].option)
      return (s.*OutputFlags[kind] = 1), true;
  }
  return false;
}

// A short option's integer. The whole word must be a number; its whole part
// is the value ("400.7" gives 400, as the C library's reading does). Words the
// C library would read as 0 or as their first digits ("abc", "nan", "1e999",
// "3x") are refused, as the long forms refuse them.
std::optional<std::int32_t> shortInteger(std::string_view word) {
  const std::optional<DecimalPrefix> number = decimalPrefix(word);
  if (!number || number->length != word.size() || number->range == DecimalPrefix::TooLarge) return std::nullopt;
  // The fraction goes before the range is tested, so "2147483647.9" is accepted as 2147483647. The
  // test has to come before the cast, which is undefined for a double that does not fit.
  const double whole = std::trunc(number->value);
  if (whole < std::numeric_limits<std::int32_t>::min() || whole > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(whole);
}

// A precision from a short option: as given, up to a bound that keeps a typo from filling a disk.
void applyPrecision(std::string_view name, std::string_view word, std::int32_t value, std::int32_t& precision,
                    std::vector<std::string>& errors) {
  // A value above the bound leaves the earlier precision in place and adds an error.
  if (value > MaxDecimals) {
    errors.push_back(std::string(name) + " " + std::string(word) + ": at most " + std::to_string(MaxDecimals) +
                     " decimals.");
    return;
  }
  precision = value;
}

void applyValue(std::string_view name, std::string_view word, ConversionSettings& s,
                std::vector<std::string>& errors) {
  // Handled before the integer reading, which would turn "0.5" into 0. The text is kept beside the
  // number, and text without a leading number gives 0.
  if (name == "-bin_size") {
    s.binSizeText = std::string(word);
    s.binSize = leadingDecimal(word).value_or(0.0);
    return;
  }
  const std::optional<std::int32_t> value = shortInteger(word);
  if (!value) {
    errors.push_back(std::string(name) + " " + std::string(word) + ": Enter an integer.");
    return;
  }
  if (name == "-ms2Min") {
    s.ms2MinMH = *value;
  } else if (name == "-ms2Max") {
    s.ms2MaxMH = *value;
  } else if (name == "-mzMin") {
    s.mzMin = *value;
  } else if (name == "-mzMax") {
    s.mzMax = *value;
  } else if (name == "-pMZ") {
    s.roundMz = 1;
    applyPrecision(name, word, *value, s.mzPrecision, errors);
  } else if (name == "-pI") {
    s.roundIntensity = 1;
    applyPrecision(name, word, *value, s.intensityPrecision, errors);
  }
}

// Blanks alone separate words. "  400 x" has its start at 2 and its end at 5 and gives "400"; text
// that is empty or all blanks gives an empty view. The result points into the caller's text and
// must not outlive it.
std::string_view firstWord(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find(' ', start);
  return text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
}

// A following argument serves as a value unless it reads as another option
// (a negative number is a value).
bool servesAsValue(const std::vector<Token>& tokens, std::size_t next) {
  // "-5" and "-.5" serve as values; "-b" and a lone "-" do not, nor does a token that does not
  // begin its argument.
  if (next >= tokens.size() || !tokens[next].wholeArgument) return false;
  const std::string& text = tokens[next].text;
  if (text.empty() || text[0] != '-') return true;
  return text.size() > 1 && (std::isdigit(static_cast<unsigned char>(text[1])) || text[1] == '.');
}


using S = ConversionSettings;

// A dialog setting as a long option: read with the rules and messages of its field.
struct LongOption {
  // The first four kinds must keep the numbers of SettingRow's, because field() casts one to the
  // other. Kinds without a setting row follow them.
  enum Kind { Flag, Integer, Number, Text, Format, Folder, FileList, Jobs, PrintOutputs, ReportSet, Compression };
  std::string_view name;
  std::string_view shortName;  // "" when there is none
  Kind kind;
  std::string_view valueName;
  std::string_view help;
  // Which of the three member pointers is used depends on the kind. The others stay null and must
  // not be followed.
  std::int32_t S::*integer = nullptr;  // Flag, Integer, Format
  double S::*number = nullptr;
  std::string S::*text = nullptr;
  // Set after the value has been read without error, so a refused value does not switch the
  // feature on.
  std::int32_t S::*enables = nullptr;  // switched on by giving the option
  std::optional<IntRange> intRange = {};
  std::optional<NumberRange> numberRange = {};
};

// Stops the build if the two enumerations drift apart; otherwise field() would give options the
// wrong kind without any warning.
static_assert(static_cast<int>(LongOption::Flag) == SettingRow::Flag &&
                  static_cast<int>(LongOption::Integer) == SettingRow::Integer &&
                  static_cast<int>(LongOption::Number) == SettingRow::Number &&
                  static_cast<int>(LongOption::Text) == SettingRow::Text,
              "a setting's kind is the long option's");

// A setting as a long option: its name, member and range are the setting's row.
template <typename T>
constexpr LongOption field(T S::*member, std::string_view help, std::int32_t S::*enables = nullptr) {
  const SettingRow& f = settingRow(member);
  // Indexed by the row's kind: nothing for a flag, N for an integer, X for a number, TEXT for
  // text. A further kind of setting row needs an entry here too.
  constexpr std::string_view ValueNames[] = {"", "N", "X", "TEXT"};
  const auto kind = static_cast<LongOption::Kind>(f.kind);
  return {settingOption(member), "", kind, ValueNames[f.kind], help, f.integer, f.number, f.text, enables,
          f.intRange, f.numberRange};
}

// The order here is the order of the help text, and it also settles ties in closestOption(). It
// does not matter for matching, where a name has to be followed by the token's end, a blank or
// "=".
constexpr LongOption LongOptions[] = {
    field(&S::ms2MinPeaks, "fewest peaks of a kept MS2/MS3 scan"),
    field(&S::ms2MinMH, "lowest (M+H)+ of a kept charge state"),
    field(&S::ms2MaxMH, "highest (M+H)+ of a kept charge state"),
    field(&S::mzMin, "lowest m/z of a written peak"),
    field(&S::mzMax, "highest m/z of a written peak"),
    field(&S::rtMin, "start of the retention-time window (minutes)"),
    field(&S::rtMax, "end of the retention-time window (minutes)"),
    field(&S::chargeFromPrecursor, "take the charge the file gives the precursor"),
    field(&S::usePrecursorMonoMz, "use the monoisotopic precursor m/z when given"),
    field(&S::exactPrecursor, "precursor m/z as the scan stores it, not the filter line's"),
    field(&S::allowChargeAbove5, "keep precursor charges above 5"),
    field(&S::chargeScreening, "screen +1 from the peaks"),
    field(&S::considerCharge4, "also try charge 4"),
    field(&S::considerCharge5, "also try charge 5"),
    field(&S::filterText, "keep only scans whose filter line holds TEXT", &S::filterTextEnabled),
    field(&S::customFilterText, "write only scans whose filter line holds TEXT, as one file",
          &S::customFileEnabled),
    {"--custom-format", "", LongOption::Format, "ms1|ms2", "form of the custom file", &S::customFileFormat},
    field(&S::averageWidth, "average MS1 scans over N scans", &S::averageScans),
    field(&S::intensityCutoff, "intensity below which averaged peaks are left out"),
    field(&S::binSizeText, "MSMAT bin size"),
    field(&S::mzPrecision, "round m/z of text files to N decimals", &S::roundMz),
    field(&S::intensityPrecision, "round intensities of text files to N decimals", &S::roundIntensity),
    field(&S::writeReport, "also write <base>.qc.html, a quality-control report, and its <base>.mzQC"),
    field(&S::reportOnly, "write only the report (every scan kind when none is given)", &S::writeReport),
    field(&S::outputMzml, "also write <base>.mzML (indexed mzML 1.1.0) of every scan"),
    field(&S::outputMgf, "also write <base>.mgf of the MS2 spectra"),
    {"--mzml-compress", "", LongOption::Compression, "zlib|none", "compression of the mzML arrays", &S::mzmlZlib},
    field(&S::mzmlNumpress, "MS-Numpress the mzML arrays (m/z linear, intensity slof)"),
    {"--print-outputs", "", LongOption::PrintOutputs, "", "print the names of the files each input would write"},
    {"--outdir", "-o", LongOption::Folder, "DIR", "output folder, as -path (made when missing)"},
    {"--filelist", "-f", LongOption::FileList, "FILE", "read input files from FILE, one per line"},
    {"--jobs", "-j", LongOption::Jobs, "N", "convert up to N files at a time, 0: one per three cores and one more"},
    {"--report-set", "", LongOption::ReportSet, "DIR",
     "write DIR/quillon-batch.qc.html from the .mzQC files in DIR, convert nothing"},
};

// The whole value must read, not only its start: "12abc" is no integer here.
bool readsWhole(std::string_view text, bool integer) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes no leading plus sign, so one is stepped over here.
  if (first != last && *first == '+') ++first;
  if (integer) {
    // Read into 64 bits, so "3000000000" still counts as an integer, and judging its range is left
    // to the field's own reader.
    std::int64_t v;
    const auto r = std::from_chars(first, last, v);
    return r.ec == std::errc() && r.ptr == last;
  }
  double v;
  const auto r = std::from_chars(first, last, v, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == last;
}

// Integers, numbers and texts show what a fresh ConversionSettings holds. The words for the other
// kinds are written out here and have to be changed by hand when a default changes.
std::string defaultText(const LongOption& o) {
  const S defaults;
  switch (o.kind) {
    case LongOption::Flag:
      return "off";
    case LongOption::Integer:
      // An integer that belongs to a switch shows "off" while that switch is off by default,
      // because its number has no effect until then.
      return o.enables != nullptr && defaults.*o.enables == 0 ? "off" : std::to_string(defaults.*o.integer);
    case LongOption::Number:
      return showNumber(defaults.*o.number);
    case LongOption::Text:
      return o.enables != nullptr || (defaults.*o.text).empty() ? "none" : defaults.*o.text;
    case LongOption::Format:
      return "ms1";
    case LongOption::Folder:
      return "current folder";
    case LongOption::FileList:
      return "none";
    case LongOption::Jobs:
      return "1";
    case LongOption::PrintOutputs:
      return "off";
    case LongOption::ReportSet:
      return "none";
    case LongOption::Compression:
      return "zlib";
  }
  return {};
}

// One input per line; blanks around a name are not part of it, and empty lines
// and lines starting with "#" are no input.
void readFileList(const std::string& path, S& s, std::vector<std::string>& errors) {
  std::error_code error;
  // Asked first because on some systems a folder opens as a stream and then gives no lines, which
  // would look like an empty list.
  if (std::filesystem::is_directory(path, error)) {
    errors.push_back("cannot read the file list " + path + ": it is a folder");
    return;
  }
  std::ifstream in(path);
  if (!in) {
    errors.push_back("cannot read the file list " + path);
    return;
  }
  // The carriage return is among the blanks, so lists with Windows line ends give clean names.
  constexpr const char* Blanks = " \t\r";
  for (std::string entry; std::getline(in, entry);) {
    const std::size_t first = entry.find_first_not_of(Blanks);
    if (first == std::string::npos || entry[first] == '#') continue;
    // For " a.raw " the first kept character is at 1 and the last at 5, so 5 + 1 - 1 = 5
    // characters are taken. The names go straight to the inputs without passing splitTokens(), so
    // a " -" inside one does not cut it.
    s.rawFiles.push_back(entry.substr(first, entry.find_last_not_of(Blanks) + 1 - first));
  }
}

// Applies `value` to the option's setting, or adds the field's message to the errors.
void applyLong(const LongOption& o, const std::string& value, S& s, CommandLine& line) {
  // Kinds that cannot fail here leave this as it is, so the code counts on a fresh FieldRead being
  // ok.
  FieldRead read;
  switch (o.kind) {
    case LongOption::Flag:
      s.*o.integer = 1;
      break;
    case LongOption::Integer:
      // The whole-value test runs first, and the field's reader sees just what passed it. "12abc"
      // therefore gets the message here and leaves the setting alone.
      read = readsWhole(value, true) ? readIntegerField(value, s.*o.integer, o.intRange)
                                     : FieldRead{false, "Enter an integer."};
      break;
    case LongOption::Number:
      read = readsWhole(value, false) ? readNumberField(value, s.*o.number, o.numberRange)
                                      : FieldRead{false, "Enter a number."};
      break;
    case LongOption::Text:
      s.*o.text = value;
      // The bin size is held as text and as a number, and both must change together, as
      // applyValue() does for "-bin_size".
      if (o.text == &S::binSizeText) s.binSize = leadingDecimal(value).value_or(0.0);
      break;
    case LongOption::Format:
      if (value == "ms1" || value == "ms2") {
        s.*o.integer = value == "ms2" ? 1 : 0;
      } else {
        read = {false, "Enter ms1 or ms2."};
      }
      break;
    case LongOption::Folder:
      s.outputDirectory = value;
      break;
    case LongOption::FileList:
      // Adds its own errors to the line, so the shared message below is not used for a list that
      // cannot be read.
      readFileList(value, s, line.errors);
      break;
    case LongOption::Jobs:
      read = readsWhole(value, true) ? readIntegerField(value, line.jobs, IntRange{0, MaxJobs})
                                     : FieldRead{false, "Enter an integer."};
      break;
    case LongOption::PrintOutputs:
      line.printOutputs = true;
      break;
    case LongOption::ReportSet:
      line.reportSet = value;
      break;
    case LongOption::Compression:
      if (value == "zlib" || value == "none") {
        s.*o.integer = value == "zlib" ? 1 : 0;
      } else {
        read = {false, "Enter zlib or none."};
      }
      break;
  }
  if (!read.ok) {
    line.errors.push_back(std::string(o.name) + " " + value + ": " + read.message);
    return;
  }
  if (o.enables != nullptr) s.*o.enables = 1;
}

// Counts the fewest insertions, deletions and replacements that turn a into b, ignoring case:
// "--job" and "--jobs" are 1 apart. A single row is kept; after round i, row[j] is the distance
// from the first i characters of a to the first j of b.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs it as its diagonal.
      const std::size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Works through the tokens once, and line_ gathers the result along the way. The apply methods
// return true when they used the token, and they move i forward when they also used the next one
// as its value. The settings are the caller's own, held by reference, so they change while the
// line is being read.
class Parser {
 public:
  Parser(const std::vector<std::string>& args, ConversionSettings& s) : tokens_(splitTokens(args)), s_(s) {}
  CommandLine run();

 private:
  bool applyWithValue(std::size_t& i);
  bool applyPath(std::size_t& i);
  bool applyLongOption(std::size_t& i);

  std::vector<Token> tokens_;
  ConversionSettings& s_;
  CommandLine line_;
};

// Takes "-mzMin 400" as one token or as two arguments. A name without a usable value still counts
// as handled and leaves its setting unchanged.
bool Parser::applyWithValue(std::size_t& i) {
  static constexpr std::string_view Names[] = {"-bin_size", "-ms2Min", "-ms2Max", "-mzMin",
                                               "-mzMax",    "-pMZ",    "-pI"};
  const std::string_view token = tokens_[i].text;
  for (std::string_view name : Names) {
    if (!token.starts_with(name)) continue;
    if (token.size() == name.size()) {
      // Moving i past the value keeps run() from taking it for an input file.
      if (servesAsValue(tokens_, i + 1)) applyValue(name, firstWord(tokens_[++i].text), s_, line_.errors);
      return true;
    }
    // A longer word such as "-mzMinimum" is not this option, so the search goes on with the other
    // names.
    if (token[name.size()] != ' ') continue;
    const std::string_view word = firstWord(token.substr(name.size()));
    if (!word.empty()) applyValue(name, word, s_, line_.errors);
    return true;
  }
  return false;
}

bool Parser::applyPath(std::size_t& i) {
  const std::string& token = tokens_[i].text;
  if (!token.starts_with("-path")) return false;
  // "-path" has 5 characters and the one after it is dropped as a separator, so "-path out" and
  // "-path=out" both give "out". The rest is kept whole, blanks included: "-path my data" gives
  // "my data".
  std::string folder = token.size() > 6 ? token.substr(6) : std::string();
  if (token == "-path" && i + 1 < tokens_.size() && tokens_[i + 1].wholeArgument &&
      !tokens_[i + 1].text.starts_with("-")) {
    folder = tokens_[++i].text;
  }
  // Without a folder the option is still used up, and the output directory stays as it was.
  if (!folder.empty()) s_.outputDirectory = folder;
  return true;
}

// "--name=value", "--name value" in one token, or "--name" and the next argument;
// a short alias ("-o", "-f") takes its value the same ways but "=".
bool Parser::applyLongOption(std::size_t& i) {
  const std::string& token = tokens_[i].text;
  for (const LongOption& o : LongOptions) {
    std::optional<std::string> value;
    std::string_view name;
    for (std::string_view candidate : {o.name, o.shortName}) {
      if (candidate.empty() || !token.starts_with(candidate)) continue;
      if (token.size() == candidate.size()) {
        name = candidate;
      } else if (token[candidate.size()] == ' ' || (candidate == o.name && token[candidate.size()] == '=')) {
        name = candidate;
        value = token.substr(candidate.size() + 1);
        // Further blanks before the value are removed: "--jobs   4" gives "4". After "=" the value
        // is kept exactly as written.
        if (token[candidate.size()] == ' ') value->erase(0, value->find_first_not_of(' '));
      } else if (o.kind == LongOption::Jobs && candidate == o.shortName &&
                 std::isdigit(static_cast<unsigned char>(token[candidate.size()]))) {
        name = candidate;  // "-j4", as make takes it
        value = token.substr(candidate.size());
      }
      if (!name.empty()) break;
    }
    if (name.empty()) continue;
    // A flag never looks at the next argument, so a file name after it stays an input.
    // "--print-outputs=1" is an error, since a value would otherwise be lost unnoticed.
    if (o.kind == LongOption::Flag || o.kind == LongOption::PrintOutputs) {
      if (value) line_.errors.push_back(std::string(o.name) + " takes no value");
      else applyLong(o, {}, s_, line_);
      return true;
    }
    // Unlike servesAsValue(), this takes the next argument whatever it begins with, so negative
    // numbers need no special case. After "--outdir" even "-b" is read as the folder.
    if (!value && i + 1 < tokens_.size() && tokens_[i + 1].wholeArgument) value = tokens_[++i].text;
    if (!value) {
      line_.errors.push_back(std::string(o.name) + " needs a value: " + std::string(o.valueName));
      return true;
    }
    applyLong(o, *value, s_, line_);
    return true;
  }
  return false;
}

CommandLine Parser::run() {
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    const std::string& token = tokens_[i].text;
    // The order counts: the first method that returns true ends the search. A method that returns
    // false has left i where it was, so the next one sees the same token.
    if (applyFlag(token, s_, line_) || applyWithValue(i) || applyPath(i) || applyLongOption(i)) continue;
    if (isServerSwitch(token)) continue;
    if (token[0] != '-') {
      s_.rawFiles.push_back(token);
    } else if (token.starts_with("--")) {
      // A mistyped long option would run with a default the user meant to change
      // and take its value for an input: refused before any work.
      line_.errors.push_back("unknown option " + token.substr(0, token.find_first_of(" =")) + " (closest known option: " +
                             closestOption(token) + ")");
    } else {
      // An unknown option with a single dash is recorded and is no error, unlike one with two.
      line_.ignored.push_back(token);
    }
  }
  return line_;
}

}  // namespace

// The result is never empty, because the first name always beats the starting distance. Among
// equally close names the earliest in the list is kept.
std::string closestOption(const std::string& unknown) {
  const std::string_view word = firstWord(unknown);
  // These names are written out by hand. An option added to applyFlag() or applyWithValue() has to
  // be added here as well, or it will not be suggested.
  std::vector<std::string_view> known = {optionName(&S::binaryOutput), optionName(&S::compressOutput),
                                         "-h", "--help", "--version", "-path", "-bin_size", "-ms2Min", "-ms2Max",
                                         "-mzMin", "-mzMax", "-pMZ", "-pI"};
  for (const OutputKindInfo& kind : OutputKinds) {
    if (kind.choice) known.push_back(kind.option);  // the report's is a long option
  }
  for (const LongOption& o : LongOptions) known.push_back(o.name);
  std::string_view best;
  std::size_t bestDistance = std::string_view::npos;
  for (std::string_view name : known) {
    const std::size_t d = editDistance(word, name);
    if (d < bestDistance) bestDistance = d, best = name;
  }
  return std::string(best);
}

std::string longOptionsHelp() {
  std::string text = "Long options (--name=value or --name value; defaults in brackets):\n";
  for (const LongOption& o : LongOptions) {
    std::string left = " ";
    if (!o.shortName.empty()) left += std::string(o.shortName) + ", ";
    left += std::string(o.name);
    if (!o.valueName.empty()) left += " " + std::string(o.valueName);
    // Lines up the "=" signs: " -j, --jobs N" has 13 characters and gets 17 blanks. A longer entry
    // is not cut and pushes its sign to the right.
    if (left.size() < 30) left.append(30 - left.size(), ' ');
    text += left + " = " + std::string(o.help) + " [" + defaultText(o) + "]\n";
  }
  text += "                                (files run side by side, each on its own; a stop stops them\n"
          "                                all; a setting that fails a file, --average 0, ends the batch:\n"
          "                                no further file starts, those running finish or fail alike)\n";
  text += " --version                    = print the program version (the run header's\n"
          "                                ExtractorVersion is the output format's version, 2.0)\n";
  return text;
}

CommandLine parseCommandLine(const std::vector<std::string>& args, ConversionSettings& settings) {
  // Inputs and the output folder come from this line alone. The other settings keep what the
  // caller put in them unless an option changes them.
  settings.outputDirectory.clear();
  settings.rawFiles.clear();
  // Decided before the arguments are split, so nothing else on such a line is applied and no input
  // is recorded.
  if (endsWithRegistrationSwitch(args)) {
    CommandLine line;
    line.registration = true;
    return line;
  }
  return Parser(args, settings).run();
}

}  // namespace quillon
