# Front over the CMake presets: `make` builds the module, `make test` runs
# every test. Both install what is missing first.
.PHONY: all setup win32 native dist test fuzz bench clean

all: dist

setup:
	@bash tools/setup.sh

win32: setup
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32

native: setup
	@cmake --preset native >/dev/null
	@cmake --build --preset native

dist: win32
	@mkdir -p dist
	@cp build/win32/module/tunebridge.asi release/tunebridge.cfg dist/
	@echo "dist/tunebridge.asi and dist/tunebridge.cfg are ready"

test: win32 native
	@ctest --preset native
	@ctest --preset win32

clean:
	rm -rf build dist
