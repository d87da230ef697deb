# The two everyday commands: `make test` and `make demo`. Each installs what is missing,
# configures, builds and runs.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
FUZZ_BUILD_DIR ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 60
# A fixed libFuzzer seed for every target (CI's), or empty for a seed of each run's own.
FUZZ_SEED ?=
JOBS ?= $(shell nproc)
# Extra CMake settings, such as -DKOBU_WERROR=ON in CI.
CMAKE_FLAGS ?=
# The end-to-end benchmark's scene size, and the least seconds each micro benchmark runs.
BENCH_FIBRES ?= 1000000
BENCH_MIN_TIME ?= 0.5
# Fibre counts for the scaling table of the production groom, such as "0.25M 1M 4M 10M"; when
# given, `make bench` runs that table alone.
SCALE ?=

PREFIX ?= /usr/local

.PHONY: deps configure build test test-asan test-tsan format-check demo bench fuzz install package package-test clean

deps:
	@./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DKOBU_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	cd $(ASAN_BUILD_DIR) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The layers that run threads of their own making: engine, nodes and the tools.
test-tsan: deps
	./scripts/build-tsan-tbb.sh $(TSAN_BUILD_DIR)/tbb
	cmake -S . -B $(TSAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DKOBU_TSAN=ON \
		-DTBB_DIR=$(abspath $(TSAN_BUILD_DIR))/tbb/lib/cmake/TBB $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) --target test_engine test_nodes test_tools hxKobuGenPTC hxKobuFur
	cd $(TSAN_BUILD_DIR) && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/sanitizer/tsan.supp" \
		sh -c './tests/engine/test_engine && ./tests/nodes/test_nodes && ./tests/tools/test_tools'

format-check: deps
	./scripts/format.sh --check

demo: build
	./scripts/run-demo.sh $(BUILD_DIR)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	cd $(BUILD_DIR) && cpack

package-test: package
	./scripts/test-package.sh $(BUILD_DIR)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKOBU_BUILD_BENCH=ON -DKOBU_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS)
ifneq ($(SCALE),)
	./bench/scaling.sh build-bench $(SCALE)
else
	BENCH_MIN_TIME=$(BENCH_MIN_TIME) ./bench/run-benchmarks.sh build-bench
	BENCH_FIBRES=$(BENCH_FIBRES) ./bench/end-to-end.sh build-bench
	BENCH_FIBRES=$(BENCH_FIBRES) ./bench/guide-nodes.sh build-bench
	BENCH_FIBRES=$(BENCH_FIBRES) ./bench/shaping-nodes.sh build-bench
	BENCH_FIBRES=$(BENCH_FIBRES) ./bench/production.sh build-bench
endif

fuzz: deps
	KOBU_FUZZ_DEPS=1 ./scripts/install-deps.sh
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
		-DKOBU_BUILD_FUZZ=ON -DKOBU_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzzers
	FUZZ_SEED=$(FUZZ_SEED) ./scripts/run-fuzz.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR) $(FUZZ_BUILD_DIR) build-bench
