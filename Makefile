# The two commands of the README. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test setup configure build clean fuzz fuzz-build bench

# `make run` installs only what the build and the program need, and builds the tests and
# benchmarks only when what they need is already installed; every other target installs
# everything and builds them all. The prerequisites take these values from the target asked for.
SETUP_FOR = test
WITH_TESTS = ON
run: SETUP_FOR = run
run: WITH_TESTS = AUTO

setup:
	@scripts/setup $(SETUP_FOR)

configure: setup
	@cmake --preset default -DDICTOVA_BUILD_TESTS=$(WITH_TESTS) -DDICTOVA_BUILD_BENCH=$(WITH_TESTS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/src/app/dictova

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)

# The benchmarks (never part of `make test`): the whole program's release-to-text latency, idle
# memory and idle CPU on a private display and sound server, then where that memory and CPU go
# and how often each thread wakes up.
bench: build
	$(BUILD_DIR)/bench/latency/dictova_latency_bench
	$(BUILD_DIR)/bench/idle/dictova_idle_bench

# The libFuzzer harnesses (clang, ASan, UBSan), each run FUZZ_SECONDS from its seeds, all at
# once. `make test` gives each a few seconds; longer runs: make fuzz FUZZ_SECONDS=300
FUZZ_SECONDS ?= 10
TEST_FUZZ_SECONDS ?= 10
fuzz-build: setup
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	fuzz/run $(FUZZ_SECONDS) build-fuzz

clean:
	rm -rf $(BUILD_DIR)
