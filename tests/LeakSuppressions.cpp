/*
 * Expands the platform header's leak suppression macro once at file scope.
 */
#include "platform/linux/LeakSuppressions.h"

QM_LEAK_SUPPRESSIONS
