# The two everyday commands: `make test` and `make demo`. Each installs what is missing,
# configures, builds and runs.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: deps configure build test test-asan demo bench install package package-test clean

deps:
	@./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DKOBU_SANITIZE=ON
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	cd $(ASAN_BUILD_DIR) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

demo: build
	./scripts/run-demo.sh $(BUILD_DIR)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	cd $(BUILD_DIR) && cpack

package-test: package
	./scripts/test-package.sh $(BUILD_DIR)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKOBU_BUILD_BENCH=ON -DKOBU_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	./bench/run-benchmarks.sh build-bench
	./bench/end-to-end.sh build-bench

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) build-bench
