# `make run`  — set up, build and start VexaAI.
# `make test` — set up, build (with sanitizers) and run every test.
# `make fuzz` — set up clang and libFuzzer, build the fuzz targets; `fuzz/run [seconds]` runs them.
# `make fuzz-check` — the same targets compiled and linked with clang, uninstrumented and unoptimised:
#   quick enough for CI (.ci/run), it finds what only clang refuses before `make fuzz` does.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: all bootstrap build run test bench fuzz fuzz-check clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_BUILD_TESTS=OFF >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	build/bin/vexa_ai

# Line tables only: enough for the sanitizers' traces; full debug information made every test
# binary half a gigabyte and a fresh build-test over 20 GB.
test: bootstrap
	@cmake -S . -B build-test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
		-DVEXA_SANITIZE=ON -DVEXA_BUILD_BENCH=ON >/dev/null
	@cmake --build build-test -j $(JOBS)
	@cd build-test && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: bootstrap
	@cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVEXA_BUILD_TESTS=OFF \
		-DVEXA_BUILD_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bench/run build-bench

fuzz: bootstrap
	@scripts/bootstrap-fuzz
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DVEXA_BUILD_TESTS=OFF \
		-DVEXA_BUILD_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@echo "fuzz targets in build-fuzz/fuzz/bin; run them with fuzz/run [seconds]"

fuzz-check: bootstrap
	@scripts/bootstrap-fuzz
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz-check $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0" -DVEXA_BUILD_TESTS=OFF \
		-DVEXA_BUILD_FUZZ=ON -DVEXA_FUZZ_INSTRUMENT=OFF >/dev/null
	@cmake --build build-fuzz-check -j $(JOBS) --target fuzzers

clean:
	rm -rf build build-test build-bench build-fuzz build-fuzz-check
