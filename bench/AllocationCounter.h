#pragma once
// Counts every global operator new of the bench program, so a case can show
// that its hot path allocates nothing. One replacement serves every case.
#include <atomic>

long long allocationsSoFar();
