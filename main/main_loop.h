#pragma once
// The program's spine: conversion passes until the user leaves.

#include "conversion/convert_file.h"

namespace kal {

/// Runs conversion passes, each file converted by `mode`, until a key other
/// than Enter ends the program.
[[noreturn]] void MainLoop(ConversionMode mode);

}  // namespace kal
