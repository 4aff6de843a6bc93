// quillon: with arguments a console batch converter, without them the dialog.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  if (argc > 1) {
    std::fputs("quillon: conversion is not available yet\n", stderr);
    return 1;
  }
  std::fputs("quillon: the dialog is not available yet\n", stderr);
  return 1;
}
