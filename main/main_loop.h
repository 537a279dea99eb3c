#pragma once
// The program's spine: conversion passes until the user leaves.

namespace kal {

/// Runs conversion passes until a key other than Enter ends the program.
[[noreturn]] void MainLoop();

}  // namespace kal
