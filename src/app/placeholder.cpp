// placeholder until the subsystem lands
#include <cstdio>

#include "app/console.h"

namespace quillon {
int runConsole(const std::vector<std::string>&) {
  std::fputs("quillon: conversion is not available yet\n", stderr);
  return 1;
}
}  // namespace quillon
