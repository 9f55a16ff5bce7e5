// Some stages have a hand-tuned path (SSE2, rows split across the host's threads) next to
// their plain scalar path. Both give the same bytes; the plain one is the reference the tests
// hold the tuned one to.
#pragma once

// True: every stage takes its plain scalar path on the calling thread. False in the product.
// The Linux build, which the tests, tools and benchmarks use, starts it true when the
// environment variable FM2_REFERENCE_PATHS is set to anything but "" or "0".
extern bool reference_paths_only;
