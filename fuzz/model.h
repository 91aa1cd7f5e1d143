// The fuzz targets' own models and checks are built without coverage
// instrumentation: the fuzzer's features are then those of the code under
// test alone, and a model's loops over every byte cost what they would in a
// plain build instead of a trace call per comparison.
#pragma once

#define HALDUP_MODEL __attribute__((no_sanitize("coverage")))
