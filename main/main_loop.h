#pragma once
// The program's spine: conversion passes until the user leaves.

#include <cstdint>

#include "runtime/byte_string.h"

namespace kal {

/// Names taken from the name list file in the current pass.
extern int16_t FileCount;
/// The last name read from the name list file.
extern ByteString CurrentName;
/// The result of the last key poll.
extern ByteString KeyText;

/// Runs conversion passes until a key other than Enter ends the program.
[[noreturn]] void MainLoop();

}  // namespace kal
