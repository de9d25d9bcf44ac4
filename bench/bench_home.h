// The settings every benchmark's home starts from, installed as the program's
// configuration: the tables in C:\DATA (QUFILES) and C:\CATALOG (QUCAT, QUVOL,
// QUARC), the work folder C:\WORK, the list folder C:\LISTS, no activity log,
// exclude-before date 1 January, duplicate check length 4. The benchmark's own
// settings (its sources, report names, options) are made by `extra`; then the
// source table is built from the source names.
#pragma once

#include "app/core/config.h"

void bench_configure(void (*extra)(SetupRecord& setup, OptionsRecord& options));
