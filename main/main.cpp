#include "main/program.h"

int main() { return kal::RunKalmiron(); }
