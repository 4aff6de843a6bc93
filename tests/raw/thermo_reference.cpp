#include "thermo_reference.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <pugixml.hpp>
#include <stdexcept>

namespace quillon::test {
namespace {

// Collects 6 bits per character and emits a byte whenever 8 or more are waiting. "QUI=" brings 18
// bits, so two bytes come out and the 2 left over are dropped. Older bits shifted out of the top
// of acc have already been written.
std::string decodeBase64(const char* text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char* p = text; *p; ++p) {
    const auto at = alphabet.find(*p);
    if (at == std::string::npos) continue;  // padding and white space
    acc = (acc << 6) | std::uint32_t(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  return out;
}

// The unpacked size is not known beforehand, so the buffer starts at a guess and doubles until the
// data fits: 1000 bytes of input try 5024, then 10048. Each try unpacks from the start again.
std::string inflate(const std::string& in) {
  std::string out(in.size() * 4 + 1024, '\0');
  for (;;) {
    // Reset on each pass, because uncompress takes the capacity here and overwrites it with the
    // length produced.
    uLongf len = out.size();
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                              reinterpret_cast<const Bytef*>(in.data()), in.size());
    if (rc == Z_OK) {
      out.resize(len);
      return out;
    }
    if (rc != Z_BUF_ERROR) throw std::runtime_error("bad zlib data in reference file");
    out.resize(out.size() * 2);
  }
}

// Reads values of 32 or 64 bits; stride and first count values, not bytes. With 32 bits, stride 2
// and first 1, the reads start at bytes 4, 12 and 20. An incomplete value at the end is left out.
std::vector<double> toDoubles(const std::string& bytes, int bits, bool bigEndian, std::size_t stride,
                              std::size_t first) {
  std::vector<double> out;
  const std::size_t width = std::size_t(bits / 8);
  for (std::size_t at = first * width; at + width <= bytes.size(); at += stride * width) {
    unsigned char b[8];
    std::memcpy(b, bytes.data() + at, width);
    // The copy below uses the host's byte order, taken to be little-endian, so big-endian input is
    // turned round first.
    if (bigEndian) std::reverse(b, b + width);
    if (bits == 64) {
      double d;
      std::memcpy(&d, b, 8);
      out.push_back(d);
    } else {
      float f;
      std::memcpy(&f, b, 4);
      out.push_back(f);
    }
  }
  return out;
}

// Looks at direct children alone, so a term inside a nested element has to be asked for on that
// element.
pugi::xml_node cv(pugi::xml_node node, const char* accession) {
  return node.find_child_by_attribute("cvParam", "accession", accession);
}

// An id ending in "scan=17" gives 17; an id without "scan=" gives 0.
int scanFromId(const char* id) {
  const char* at = std::strstr(id, "scan=");
  return at ? std::atoi(at + 5) : 0;
}

void readMzmlArrays(pugi::xml_node list, ReferenceSpectrum& s) {
  for (pugi::xml_node array : list.children("binaryDataArray")) {
    const int bits = cv(array, "MS:1000523") ? 64 : 32;
    // An array that is neither m/z nor intensity is decoded as well, then dropped.
    std::string bytes = decodeBase64(array.child_value("binary"));
    if (cv(array, "MS:1000574")) bytes = inflate(bytes);
    std::vector<double> values = toDoubles(bytes, bits, false, 1, 0);
    if (cv(array, "MS:1000514")) s.mz = std::move(values);
    if (cv(array, "MS:1000515")) s.intensity = std::move(values);
  }
}

ReferenceSpectrum readMzmlSpectrum(pugi::xml_node sp) {
  ReferenceSpectrum s;
  s.scan = scanFromId(sp.attribute("id").value());
  s.msLevel = cv(sp, "MS:1000511").attribute("value").as_int();
  s.tic = cv(sp, "MS:1000285").attribute("value").as_double();
  s.basePeakMz = cv(sp, "MS:1000504").attribute("value").as_double();
  s.basePeakIntensity = cv(sp, "MS:1000505").attribute("value").as_double();
  pugi::xml_node scan = sp.child("scanList").child("scan");
  pugi::xml_node rt = cv(scan, "MS:1000016");
  s.rtMinutes = rt.attribute("value").as_double();
  // 90 seconds become 1.5; any other unit, or none, is taken as minutes already.
  if (std::strcmp(rt.attribute("unitName").value(), "second") == 0) s.rtMinutes /= 60.0;
  s.filter = cv(scan, "MS:1000512").attribute("value").value();
  // Tested first because reading an absent node would give 0 and replace the -1 that marks a
  // missing time.
  if (pugi::xml_node inj = cv(scan, "MS:1000927")) s.injectionTime = inj.attribute("value").as_double();
  for (pugi::xml_node u : scan.children("userParam"))
    s.userParams[u.attribute("name").value()] = u.attribute("value").value();
  pugi::xml_node ion =
      sp.child("precursorList").child("precursor").child("selectedIonList").child("selectedIon");
  s.precursorMz = cv(ion, "MS:1000744").attribute("value").as_double();
  s.charge = cv(ion, "MS:1000041").attribute("value").as_int();
  // With several precursors the isolation target comes from the last, while the selected ion above
  // comes from the first.
  if (pugi::xml_node last = sp.child("precursorList").last_child())
    s.isolationTargetMz = cv(last.child("isolationWindow"), "MS:1000827").attribute("value").as_double();
  readMzmlArrays(sp.child("binaryDataArrayList"), s);
  return s;
}

void loadInto(const std::string& path, pugi::xml_document& doc) {
  const pugi::xml_parse_result r = doc.load_file(path.c_str());
  if (!r) throw std::runtime_error(path + ": " + r.description());
}

// Skips to the first digit or dot, and atof stops at the unit letter, so the duration has to be
// given in seconds alone. Empty text gives 0.
double isoSeconds(const char* text) {  // "PT12.5S"
  const char* p = text;
  while (*p && (*p < '0' || *p > '9') && *p != '.') ++p;
  return std::atof(p);
}

ReferenceSpectrum readMzxmlScan(pugi::xml_node scan) {
  ReferenceSpectrum s;
  s.scan = scan.attribute("num").as_int();
  s.msLevel = scan.attribute("msLevel").as_int();
  s.filter = scan.attribute("filterLine").value();
  s.rtMinutes = isoSeconds(scan.attribute("retentionTime").value()) / 60.0;
  s.tic = scan.attribute("totIonCurrent").as_double();
  s.basePeakMz = scan.attribute("basePeakMz").as_double();
  s.basePeakIntensity = scan.attribute("basePeakIntensity").as_double();
  pugi::xml_node precursor = scan.child("precursorMz");
  s.precursorMz = std::atof(precursor.child_value());
  s.charge = precursor.attribute("precursorCharge").as_int();
  pugi::xml_node peaks = scan.child("peaks");
  std::string bytes = decodeBase64(peaks.child_value());
  if (std::strcmp(peaks.attribute("compressionType").value(), "zlib") == 0) bytes = inflate(bytes);
  const int bits = peaks.attribute("precision").as_int(32);
  // One big-endian list holds m/z and intensity in turn, so both calls step by two values and
  // differ in where they start.
  s.mz = toDoubles(bytes, bits, true, 2, 0);
  s.intensity = toDoubles(bytes, bits, true, 2, 1);
  return s;
}

}  // namespace

std::vector<ReferenceSpectrum> readReferenceMzml(const std::string& path) {
  pugi::xml_document doc;
  loadInto(path, doc);
  std::vector<ReferenceSpectrum> out;
  // The mzML element may be the root or sit inside an indexedmzML wrapper.
  pugi::xml_node root = doc.child("indexedmzML") ? doc.child("indexedmzML").child("mzML") : doc.child("mzML");
  for (pugi::xml_node sp : root.child("run").child("spectrumList").children("spectrum"))
    out.push_back(readMzmlSpectrum(sp));
  return out;
}

std::vector<ReferenceSpectrum> readReferenceMzxml(const std::string& path) {
  pugi::xml_document doc;
  loadInto(path, doc);
  std::vector<ReferenceSpectrum> out;
  for (pugi::xml_node scan : doc.child("mzXML").child("msRun").children("scan"))
    out.push_back(readMzxmlScan(scan));
  return out;
}

}  // namespace quillon::test
