# Front over the CMake presets: `make` builds the download and runs the demo,
# `make test` runs every test. Both install what is missing first.
.PHONY: all setup configure-win32 win32 native bench-native dist test fuzz bench clean

MODULE = Z:$(CURDIR)/build/win32/module/tunebridge.asi
# Wine loads the stand-in XInput DLL beside the demo and the benchmark.
STAND_IN_XINPUT = xinput1_4,xinput1_3,xinput9_1_0=n
# The wine server's trace of the input benchmark needs a server started for
# it alone: a prefix of its own.
TRACE_PREFIX = $(CURDIR)/build/wineprefix-trace

all: dist
	@cmake --build --preset win32 --target demo
	@TUNEBRIDGE_DLL_OVERRIDES="$(STAND_IN_XINPUT)" tools/wine-run build/win32/demo/demo.exe "$(MODULE)"

setup:
	@bash tools/setup.sh

configure-win32: setup
	@cmake --preset win32 >/dev/null

win32: configure-win32
	@cmake --build --preset win32

native: setup
	@cmake --preset native >/dev/null
	@cmake --build --preset native

dist: configure-win32
	@cmake --build --preset win32 --target release
	@rm -rf dist && mkdir -p dist
	@cp build/win32/release/tunebridge.asi build/win32/release/tunebridge.cfg build/win32/release/overlay.html \
	    build/win32/release/README.txt build/win32/release/tunebridge-*.zip dist/
	@echo "dist/: $$(cd dist && echo *)"

test: win32 native
	@ctest --preset native
	@tools/wine-run --start-server
	@ctest --preset win32; status=$$?; tools/wine-run --stop-server; exit $$status

# The long fuzzing campaign under ASan and UBSan: each target in FUZZ_JOBS
# parallel jobs until FUZZ_RUNS executions in all, or FUZZ_SECONDS.
FUZZ_RUNS ?= 10000000
FUZZ_SECONDS ?= 900
FUZZ_JOBS ?= 4
FUZZ_TARGETS = settings tag id3v2 title_format replay_gain folder_walk resume cache now_playing_json
fuzz: native
	@for t in $(FUZZ_TARGETS); do \
	    rm -rf build/fuzz-campaign/$$t && mkdir -p build/fuzz-campaign/$$t/corpus && \
	    ( cd build/fuzz-campaign/$$t && ../../native/fuzz/$${t}_fuzz \
	        -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) -runs=$$(( $(FUZZ_RUNS) / $(FUZZ_JOBS) )) \
	        -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -print_final_stats=1 \
	        corpus ../../../fuzz/corpus/$$t > campaign.log 2>&1 ) & \
	done; wait; status=0; \
	for t in $(FUZZ_TARGETS); do \
	    runs=$$(cat build/fuzz-campaign/$$t/fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' \
	        | awk '{ n += $$1 } END { print n + 0 }'); \
	    if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|UndefinedBehaviorSanitizer)|runtime error' \
	        build/fuzz-campaign/$$t/fuzz-*.log; then echo "$$t: $$runs executions, FAILED"; status=1; \
	    else echo "$$t: $$runs executions, no crash"; fi; \
	done; exit $$status

bench-native: setup
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench

bench: win32 bench-native
	@build/bench/bench/tag_bench
	@echo
	@tools/wine-run build/win32/bench/module_bench.exe "$(MODULE)"
	@echo
	@tools/wine-run build/win32/bench/module_bench.exe "$(MODULE)" id3v2
	@echo
	@tools/wine-run build/win32/bench/module_bench.exe "$(MODULE)" log
	@echo
	@tools/wine-run build/win32/bench/module_bench.exe "$(MODULE)" walk
	@echo
	@tools/wine-run build/win32/bench/module_bench.exe "$(MODULE)" resume
	@echo
	@tools/wine-run build/win32/bench/module_bench.exe "$(MODULE)" rescan 1000
	@echo
	@tools/wine-run build/win32/bench/module_bench.exe "$(MODULE)" rescan 10000
	@echo
	@tools/wine-run build/win32/bench/module_bench.exe "$(MODULE)" cache
	@echo
	@TUNEBRIDGE_DLL_OVERRIDES="$(STAND_IN_XINPUT)" tools/wine-run build/win32/bench/input_bench.exe "$(MODULE)"
	@echo
	@TUNEBRIDGE_DLL_OVERRIDES="$(STAND_IN_XINPUT)" tools/wine-run build/win32/bench/input_bench.exe "$(MODULE)" queries
	@echo
	@for keys in window queries; do \
	    TUNEBRIDGE_WINEPREFIX="$(TRACE_PREFIX)" tools/wine-run --wait-server; \
	    TUNEBRIDGE_WINEPREFIX="$(TRACE_PREFIX)" TUNEBRIDGE_WINEDEBUG=+server \
	    TUNEBRIDGE_DLL_OVERRIDES="$(STAND_IN_XINPUT)" tools/wine-run build/win32/bench/input_bench.exe \
	        "$(MODULE)" $$([ $$keys = queries ] && echo queries) trace >/dev/null 2>build/win32/bench/server-$$keys.trace; \
	    TUNEBRIDGE_WINEPREFIX="$(TRACE_PREFIX)" tools/wine-run --wait-server; \
	done
	@python3 tools/server_requests.py build/win32/bench/server-window.trace build/win32/bench/server-queries.trace
	@echo
	@tools/wine-run build/win32/bench/stream_bench.exe "$(MODULE)" wake
	@tools/wine-run build/win32/bench/stream_bench.exe "$(MODULE)"
	@tools/wine-run build/win32/bench/stream_bench.exe "$(MODULE)" files
	@echo
	@echo "tunebridge.asi: $$(stat -c %s build/win32/module/tunebridge.asi) bytes"

clean:
	rm -rf build dist
