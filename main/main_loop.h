#pragma once
// The program's spine: conversion passes until the user leaves.

#include "conversion/convert_file.h"

namespace kal {

/// Whether the last pass found no file to convert; false while a pass is
/// under way, so a pass that ends early says nothing of it.
extern bool LastPassFoundNoFile;

/// Runs conversion passes, each file converted by `mode`, until a key other
/// than Enter ends the program.
[[noreturn]] void MainLoop(ConversionMode mode);

}  // namespace kal
