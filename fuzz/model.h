// The fuzz targets' own models and checks are built without coverage
// instrumentation: the fuzzer's features are then those of the code under
// test alone, and a model's loops over every byte cost what they would in a
// plain build instead of a trace call per comparison.
#pragma once

#define HALDUP_MODEL __attribute__((no_sanitize("coverage")))

// A model's loop over the bytes of long strings, not checked by the address
// sanitizer either: it reads only bytes of the model's own buffers and of
// strings that the code under test hands out, and a check per load would cost
// more than the operation it checks.
#define HALDUP_MODEL_LOOP __attribute__((no_sanitize("coverage", "address")))
