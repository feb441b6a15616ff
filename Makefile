# The README's commands. Release build in build/, sanitizer build of the tests in build-test/.
JOBS ?= $(shell nproc)

.PHONY: deps deps-demo deps-full build run test bench fuzz clean demo

deps:
	@scripts/install-deps

# The demo needs nginx besides the build.
deps-demo:
	@scripts/install-deps --demo

# The tests, the demo and the benchmarks also need nginx, Chromium and Node.js.
deps-full:
	@scripts/install-deps --full

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIREL_TESTS=OFF
	cmake --build build -j $(JOBS)

run: build
	sqlite3 site/data/db/data.db < scripts/example-product.sql
	./build/mirel-site site

test: deps-full
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIREL_SANITIZE=ON -DMIREL_TESTS=ON
	cmake --build build-test -j $(JOBS)
	ctest --test-dir build-test --output-on-failure -j $(JOBS) --timeout 600

bench: deps-full
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIREL_TESTS=OFF -DMIREL_BENCH=ON
	cmake --build build -j $(JOBS)
	for b in build/bench/*_bench; do $$b --benchmark_min_time=0.5; done
	bench/run.sh
	bench/tls.sh

# Each fuzz target for FUZZ_SECONDS (default 600), built with clang's libFuzzer.
FUZZ_SECONDS ?= 600
fuzz:
	@scripts/install-deps --fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/fuzz

# Ctrl-C reaches the terminal's whole foreground process group, make included,
# and make then ends by the signal (status 130) whatever the demo does. From a
# terminal, an interactive shell gives the demo a process group of its own in the
# foreground, so that Ctrl-C ends only the demo, which stops quietly with 0.
demo: deps-demo build
	@if [ -t 0 ]; then exec bash --norc --noprofile -ic scripts/run-demo; else exec scripts/run-demo; fi

clean:
	rm -rf build build-test build-fuzz
