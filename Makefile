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
	@rm -rf dist && mkdir -p dist
	@cp build/win32/release/tunebridge.asi build/win32/release/tunebridge.cfg \
	    build/win32/release/README.txt build/win32/release/tunebridge-*.zip dist/
	@echo "dist/: $$(cd dist && echo *)"

test: win32 native
	@ctest --preset native
	@ctest --preset win32

clean:
	rm -rf build dist
