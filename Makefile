# Quick start: `make run` starts the server on stdin/stdout, `make test` runs every test.
# Build output goes to standard error so that `make run` keeps standard output for the protocol.
SHELL := /bin/bash
MAKEFLAGS += --no-print-directory
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps run release test asan tsan bench bench-all fuzz fuzz-evaluator install deb vscode-extension clean

deps:
	@./scripts/install-deps.sh >&2

release: deps
	@cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVEX_TESTS=OFF $(CMAKE_FLAGS) >&2
	@cmake --build build/release -j $(JOBS) --target quorvex >&2

run: release
	@exec build/release/quorvex lsp

asan: deps
	@cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=ON $(CMAKE_FLAGS) >&2
	@cmake --build build/asan -j $(JOBS) >&2

test: asan
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

tsan: deps
	@cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_TSAN=ON $(CMAKE_FLAGS) >&2
	@cmake --build build/tsan -j $(JOBS) >&2
	cd build/tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L tsan --timeout 900

# One table of ratios on the generated 4 MB document; bench-all runs every
# benchmark program with Google Benchmark's own output.
bench: deps
	@cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUORVEX_TESTS=OFF -DQUORVEX_BENCH=ON $(CMAKE_FLAGS) >&2
	@cmake --build build/bench -j $(JOBS) --target ratio_table_bench >&2
	@build/bench/bench/ratio_table_bench

bench-all: deps
	@cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUORVEX_TESTS=OFF -DQUORVEX_BENCH=ON $(CMAKE_FLAGS) >&2
	@cmake --build build/bench -j $(JOBS) --target run_benches

FUZZ_SECONDS ?= 60
fuzz: deps
	@CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_TESTS=OFF -DQUORVEX_FUZZ=ON $(CMAKE_FLAGS) >&2
	@cmake --build build/fuzz -j $(JOBS) --target fuzz_syntax >&2
	mkdir -p build/fuzz/corpus
	build/fuzz/fuzz/fuzz_syntax -max_total_time=$(FUZZ_SECONDS) -max_len=4096 build/fuzz/corpus fuzz/seeds

# Our evaluator against the Jsonnet library on random programs (ASan build).
fuzz-evaluator: deps
	@cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=ON $(CMAKE_FLAGS) >&2
	@cmake --build build/asan -j $(JOBS) --target fuzz_evaluator >&2
	build/asan/fuzz/fuzz_evaluator -seconds=$(FUZZ_SECONDS) -out=build/asan

# The VS Code extension, editors/vscode/quorvex-<version>.vsix, from npm
# packages (their Node.js among them) staged in build/vscode-extension.
vscode-extension: deps
	@./editors/vscode/build.sh build/vscode-extension editors/vscode >/dev/null

install: release
	install -D -m 755 build/release/quorvex $(DESTDIR)$(PREFIX)/bin/quorvex
	install -D -m 644 build/release/packaging/quorvex.1 $(DESTDIR)$(PREFIX)/share/man/man1/quorvex.1

# The Debian package build/release/quorvex_VERSION_ARCH.deb (packaging/):
# the Release binary, its manual page and the VS Code extension.
deb: release
	@cmake --build build/release --target deb >&2

clean:
	rm -rf build
