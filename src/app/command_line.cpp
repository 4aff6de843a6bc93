#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/output_kinds.h"
#include "raw/text_number.h"

namespace quillon {

const char UsageText[] =
    "Quillon version 2.28\n"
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

struct Token {
  std::string text;
  bool wholeArgument = false;  // the first token of its argument
};

std::vector<Token> splitTokens(const std::vector<std::string>& args) {
  std::vector<Token> tokens;
  for (const std::string& arg : args) {
    std::size_t start = 0;
    bool first = true;
    while (start < arg.size()) {
      std::size_t cut = arg.find(" -", start);
      if (cut == std::string::npos) cut = arg.size();
      if (cut > start) tokens.push_back({arg.substr(start, cut - start), first});
      first = false;
      start = cut + 1;
    }
  }
  return tokens;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The registration switch counts only where it ends the whole line.
bool endsWithRegistrationSwitch(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '-' && line[i] != '/') continue;
    const std::string_view rest = std::string_view(line).substr(i + 1);
    if (equalsIgnoringCase(rest, "UnregServer") || equalsIgnoringCase(rest, "RegServer")) return true;
  }
  return false;
}

bool isServerSwitch(std::string_view token) {
  if (token.empty() || (token[0] != '-' && token[0] != '/')) return false;
  return equalsIgnoringCase(token.substr(1), "Embedding") ||
         equalsIgnoringCase(token.substr(1), "Automation");
}

bool applyFlag(std::string_view token, ConversionSettings& s, CommandLine& line) {
  struct Flag {
    std::string_view name;
    std::int32_t ConversionSettings::*field;
  };
  static constexpr Flag Flags[] = {
      {"-b", &ConversionSettings::binaryOutput},
      {"-c", &ConversionSettings::compressOutput},
  };
  if (token == "-h" || token == "--help") return line.usage = true;
  if (token == "--version") return line.version = true;
  for (const Flag& flag : Flags) {
    if (token == flag.name) return (s.*flag.field = 1), true;
  }
  for (const OutputKindInfo& kind : OutputKinds) {
    if (token == kind.option) return (s.*kind.flag = 1), true;
  }
  return false;
}

std::int32_t integerOf(std::string_view word) { return raw::leadingInteger(word).value_or(0); }

void applyValue(std::string_view name, std::string_view word, ConversionSettings& s) {
  if (name == "-bin_size") {
    s.binSizeText = std::string(word);
    s.binSize = raw::leadingDecimal(word).value_or(0.0);
  } else if (name == "-ms2Min") {
    s.ms2MinMH = integerOf(word);
  } else if (name == "-ms2Max") {
    s.ms2MaxMH = integerOf(word);
  } else if (name == "-mzMin") {
    s.mzMin = integerOf(word);
  } else if (name == "-mzMax") {
    s.mzMax = integerOf(word);
  } else if (name == "-pMZ") {
    s.roundMz = 1;
    s.mzPrecision = integerOf(word);
  } else if (name == "-pI") {
    s.roundIntensity = 1;
    s.intensityPrecision = integerOf(word);
  }
}

std::string_view firstWord(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find(' ', start);
  return text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
}

// A following argument serves as a value unless it reads as another option
// (a negative number is a value).
bool servesAsValue(const std::vector<Token>& tokens, std::size_t next) {
  if (next >= tokens.size() || !tokens[next].wholeArgument) return false;
  const std::string& text = tokens[next].text;
  if (text.empty() || text[0] != '-') return true;
  return text.size() > 1 && (std::isdigit(static_cast<unsigned char>(text[1])) || text[1] == '.');
}

class Parser {
 public:
  Parser(const std::vector<std::string>& args, ConversionSettings& s) : tokens_(splitTokens(args)), s_(s) {}
  CommandLine run();

 private:
  bool applyWithValue(std::size_t& i);
  bool applyPath(std::size_t& i);

  std::vector<Token> tokens_;
  ConversionSettings& s_;
  CommandLine line_;
};

bool Parser::applyWithValue(std::size_t& i) {
  static constexpr std::string_view Names[] = {"-bin_size", "-ms2Min", "-ms2Max", "-mzMin",
                                               "-mzMax",    "-pMZ",    "-pI"};
  const std::string_view token = tokens_[i].text;
  for (std::string_view name : Names) {
    if (!token.starts_with(name)) continue;
    if (token.size() == name.size()) {
      if (servesAsValue(tokens_, i + 1)) applyValue(name, firstWord(tokens_[++i].text), s_);
      return true;
    }
    if (token[name.size()] != ' ') continue;
    const std::string_view word = firstWord(token.substr(name.size()));
    if (!word.empty()) applyValue(name, word, s_);
    return true;
  }
  return false;
}

bool Parser::applyPath(std::size_t& i) {
  const std::string& token = tokens_[i].text;
  if (!token.starts_with("-path")) return false;
  std::string folder = token.size() > 6 ? token.substr(6) : std::string();
  if (token == "-path" && i + 1 < tokens_.size() && tokens_[i + 1].wholeArgument &&
      !tokens_[i + 1].text.starts_with("-")) {
    folder = tokens_[++i].text;
  }
  if (!folder.empty()) {
    s_.commandLinePath = folder;
    s_.commandLinePathGiven = 1;
  }
  return true;
}

CommandLine Parser::run() {
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    const std::string& token = tokens_[i].text;
    if (applyFlag(token, s_, line_) || applyWithValue(i) || applyPath(i)) continue;
    if (isServerSwitch(token)) continue;
    if (token[0] != '-') {
      s_.rawFiles.push_back(token);
    } else {
      line_.ignored.push_back(token);
    }
  }
  return line_;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args, ConversionSettings& settings) {
  settings.commandLinePath.clear();
  settings.commandLinePathGiven = 0;
  settings.rawFiles.clear();
  if (endsWithRegistrationSwitch(args)) {
    CommandLine line;
    line.registration = true;
    return line;
  }
  return Parser(args, settings).run();
}

}  // namespace quillon
