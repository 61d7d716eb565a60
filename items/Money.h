#pragma once
// Money is one signed amount of copper pieces; 100 copper make a silver and
// 100 silver a gold. These write it in the coin colours with translation keys.

#include <cstdint>

#include "foundation/String.h"

// Nothing but zeros for an amount of 0 or less.
void splitMoney(int32_t amount, int32_t& gold, int32_t& silver, int32_t& copper);
int32_t joinMoney(int32_t gold, int32_t silver, int32_t copper);
// The usual price text: a red minus for a debt, then each coin kind present;
// copper also when nothing else is.
String formatMoney(int32_t amount, bool spaced);
// Gold/silver/copper with slashes, silver shown between gold and copper.
String formatMoneyCompact(int32_t amount);
// One line per coin kind, with plural endings.
String formatMoneyLong(int32_t amount);
String formatCoinExchange();
