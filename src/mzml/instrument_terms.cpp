// The Thermo instrument models of the PSI-MS vocabulary (psi-ms.obo 4.1.257,
// the children of its Thermo instrument model terms), by the name a RAW file
// gives its instrument.
#include <cctype>
#include <charconv>
#include <string_view>

#include "mzml/mzml_writer.h"

namespace quillon {
namespace {

// clang-format off
constexpr CvTerm Models[] = {
    {"MS:1000153", "DELTA plusAdvantage"},
    {"MS:1000154", "DELTAplusXP"},
    {"MS:1000167", "LCQ Advantage"},
    {"MS:1000168", "LCQ Classic"},
    {"MS:1000169", "LCQ Deca XP Plus"},
    {"MS:1000179", "neptune"},
    {"MS:1000185", "PolarisQ"},
    {"MS:1000193", "Surveyor MSQ"},
    {"MS:1000196", "TEMPUS TOF"},
    {"MS:1000197", "TRACE DSQ"},
    {"MS:1000198", "TRITON"},
    {"MS:1000199", "TSQ Quantum"},
    {"MS:1000447", "LTQ"},
    {"MS:1000448", "LTQ FT"},
    {"MS:1000449", "LTQ Orbitrap"},
    {"MS:1000450", "LXQ"},
    {"MS:1000554", "LCQ Deca"},
    {"MS:1000555", "LTQ Orbitrap Discovery"},
    {"MS:1000556", "LTQ Orbitrap XL"},
    {"MS:1000557", "LTQ FT Ultra"},
    {"MS:1000558", "GC Quantum"},
    {"MS:1000578", "LCQ Fleet"},
    {"MS:1000622", "Surveyor PDA"},
    {"MS:1000623", "Accela PDA"},
    {"MS:1000634", "DSQ"},
    {"MS:1000635", "ITQ 700"},
    {"MS:1000636", "ITQ 900"},
    {"MS:1000637", "ITQ 1100"},
    {"MS:1000638", "LTQ XL ETD"},
    {"MS:1000639", "LTQ Orbitrap XL ETD"},
    {"MS:1000640", "DFS"},
    {"MS:1000641", "DSQ II"},
    {"MS:1000642", "MALDI LTQ XL"},
    {"MS:1000643", "MALDI LTQ Orbitrap"},
    {"MS:1000644", "TSQ Quantum Access"},
    {"MS:1000645", "Element XR"},
    {"MS:1000646", "Element 2"},
    {"MS:1000647", "Element GD"},
    {"MS:1000648", "GC IsoLink"},
    {"MS:1000649", "Exactive"},
    {"MS:1000743", "TSQ Quantum Ultra AM"},
    {"MS:1000751", "TSQ Quantum Ultra"},
    {"MS:1000854", "LTQ XL"},
    {"MS:1000855", "LTQ Velos"},
    {"MS:1000856", "LTQ Velos/ETD"},
    {"MS:1001510", "TSQ Vantage"},
    {"MS:1001742", "LTQ Orbitrap Velos"},
    {"MS:1001908", "ISQ"},
    {"MS:1001909", "Velos Plus"},
    {"MS:1001910", "Orbitrap Elite"},
    {"MS:1001911", "Q Exactive"},
    {"MS:1002416", "Orbitrap Fusion"},
    {"MS:1002417", "Orbitrap Fusion ETD"},
    {"MS:1002418", "TSQ Quantiva"},
    {"MS:1002419", "TSQ Endura"},
    {"MS:1002523", "Q Exactive HF"},
    {"MS:1002525", "TSQ 8000 Evo"},
    {"MS:1002526", "Exactive Plus"},
    {"MS:1002634", "Q Exactive Plus"},
    {"MS:1002732", "Orbitrap Fusion Lumos"},
    {"MS:1002835", "LTQ Orbitrap Classic"},
    {"MS:1002874", "TSQ Altis"},
    {"MS:1002875", "TSQ Quantis"},
    {"MS:1002876", "TSQ 9000"},
    {"MS:1002877", "Q Exactive HF-X"},
    {"MS:1002992", "Orbitrap Exploris GC-MS"},
    {"MS:1002993", "Q Exactive Focus"},
    {"MS:1002994", "Orbitrap Excedion Pro"},
    {"MS:1003028", "Orbitrap Exploris 480"},
    {"MS:1003029", "Orbitrap Eclipse"},
    {"MS:1003094", "Orbitrap Exploris 240"},
    {"MS:1003095", "Orbitrap Exploris 120"},
    {"MS:1003096", "Orbitrap Velos Pro"},
    {"MS:1003112", "Orbitrap ID-X"},
    {"MS:1003245", "Q Exactive UHMR"},
    {"MS:1003292", "TSQ Altis Plus"},
    {"MS:1003356", "Orbitrap Ascend"},
    {"MS:1003378", "Orbitrap Astral"},
    {"MS:1003395", "Q Exactive GC Orbitrap"},
    {"MS:1003409", "Stellar"},
    {"MS:1003411", "Orbitrap IQ-X"},
    {"MS:1003423", "Orbitrap Exploris GC 240"},
    {"MS:1003442", "Orbitrap Astral Zoom"},
    {"MS:1003449", "ISQ 7000"},
    {"MS:1003495", "Velos Pro"},
    {"MS:1003496", "MALDI LTQ Orbitrap XL"},
    {"MS:1003497", "MALDI LTQ Orbitrap Discovery"},
    {"MS:1003498", "TSQ Quantum Access MAX"},
    {"MS:1003499", "LTQ Orbitrap Velos/ETD"},
    {"MS:1003500", "ISQ LT"},
    {"MS:1003501", "ITQ"},
    {"MS:1003502", "TSQ Quantum XLS"},
    {"MS:1003503", "TSQ 8000"},
    {"MS:1003504", "DeltaPlus IRMS"},
    {"MS:1003554", "ThermoQuest Voyager"},
    {"MS:1003800", "TSQ Certis"},
    {"MS:1003987", "Orbitrap Tribrid Apex"},
    {"MS:1003990", "Orbitrap Excedion"},
};
// clang-format on

bool sameName(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && b[i] == '\0';
}

}  // namespace

// RAW files name some models with the maker before them or the analyzer after
// them ("Thermo Scientific LTQ FT", "Q Exactive Orbitrap").
const CvTerm* instrumentModelTerm(const std::string& model) {
  std::string name = model;
  for (const char* maker : {"Thermo Scientific ", "Thermo Fisher Scientific ", "Thermo Finnigan ", "Thermo ", "Finnigan "}) {
    if (name.starts_with(maker)) {
      name.erase(0, std::string(maker).size());
      break;
    }
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (const CvTerm& term : Models) {
      if (sameName(name, term.name)) return &term;
    }
    if (!name.ends_with(" Orbitrap")) break;
    name.erase(name.size() - 9);
  }
  return nullptr;
}

// Readers built on a vocabulary of 2018 (ProteoWizard 3.0.18 of Debian 12)
// refuse a whole file for one accession they do not know; the models added to
// the vocabulary since (MS:1002982 on: its msconvert knows MS:1002981 and none
// after) are named by the parent term instead.
bool widelyKnown(const CvTerm& term) {
  int number = 0;
  const std::string_view accession = term.accession;
  std::from_chars(accession.data() + 3, accession.data() + accession.size(), number);
  return number < 1002982;
}

}  // namespace quillon
