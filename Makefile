# Front over the CMake presets: `make` builds the module, `make test` runs
# every test. Both install what is missing first.
.PHONY: all setup win32 native bench-native dist test fuzz bench clean

MODULE = Z:$(CURDIR)/build/win32/module/tunebridge.asi

all: dist
	@tools/wine-run build/win32/demo/demo.exe "$(MODULE)"

setup:
	@bash tools/setup.sh

win32: setup
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32

native: setup
	@cmake --preset native >/dev/null
	@cmake --build --preset native

dist: win32
	@rm -rf dist && mkdir -p dist
	@cp build/win32/release/tunebridge.asi build/win32/release/tunebridge.cfg \
	    build/win32/release/README.txt build/win32/release/tunebridge-*.zip dist/
	@echo "dist/: $$(cd dist && echo *)"

test: win32 native
	@ctest --preset native
	@tools/wine-run
	@ctest --preset win32

# The long fuzzing campaign: each target until FUZZ_RUNS executions or
# FUZZ_SECONDS, both at once, under ASan and UBSan.
FUZZ_RUNS ?= 10000000
FUZZ_SECONDS ?= 900
fuzz: native
	@mkdir -p build/fuzz-campaign/settings build/fuzz-campaign/tag
	@for t in settings tag; do \
	    build/native/fuzz/$${t}_fuzz -runs=$(FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) \
	        -max_len=65536 -print_final_stats=1 build/fuzz-campaign/$$t fuzz/corpus/$$t \
	        > build/fuzz-campaign/$$t.log 2>&1 & \
	done; wait; \
	for t in settings tag; do \
	    echo "$$t: $$(grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' build/fuzz-campaign/$$t.log | tr '\n' ' ')"; \
	    grep -qE 'ERROR|crash-|deadly signal' build/fuzz-campaign/$$t.log && { echo "$$t: FAILED"; exit 1; }; \
	done; echo "fuzzing: no crash"

bench-native: setup
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench

bench: win32 bench-native
	@build/bench/bench/tag_bench
	@echo
	@tools/wine-run build/win32/bench/module_bench.exe "$(MODULE)"

clean:
	rm -rf build dist
