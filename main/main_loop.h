#pragma once
// The program's spine: conversion passes until the user leaves.

namespace kal {

/// Whether the last pass found no file to convert; false while a pass is
/// under way, so a pass that ends early says nothing of it.
extern bool LastPassFoundNoFile;

/// Runs conversion passes until a key other than Enter ends the program.
[[noreturn]] void MainLoop();

}  // namespace kal
