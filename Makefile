# Short forms of the CMake build; see README.md. Each target first installs
# the Debian packages it needs (tools/install-deps): `make run` only what
# building and running takes, `make test` adds the test tools. `./setup run`
# and `./setup test` install make as well and then run these targets.
BUILD ?= build
JOBS ?= $(shell nproc)
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
# A first `make run` configures without the tests, so it needs no GoogleTest;
# a build directory that exists keeps its choice.
RUN_OPTIONS = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DKALMIRON_TESTS=OFF)

# The Windows build (cmake/mingw-w64-x86_64.cmake) in a tree of its own; its
# tests run under Wine.
WINDOWS_BUILD ?= build-windows
WINDOWS_CONFIGURE = cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

.PHONY: all build run test bench clean windows test-windows windows-zip

all: build

build:
	@tools/install-deps run
	$(CONFIGURE) $(RUN_OPTIONS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target kalmiron kalmiron-command

run: build
	$(BUILD)/kalmiron

test:
	@tools/install-deps test
	$(CONFIGURE) -DKALMIRON_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Windows programs join the benchmarks where the cross compiler is there.
bench:
	@tools/install-deps bench
	$(CONFIGURE) -DKALMIRON_TESTS=ON -DKALMIRON_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	@if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then \
	  $(WINDOWS_CONFIGURE) >/dev/null && \
	  cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target kalmiron kalmiron-command; fi
	bench/run-benchmarks $(BUILD) $(WINDOWS_BUILD)

windows:
	@tools/install-deps windows
	$(WINDOWS_CONFIGURE) >/dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

test-windows: windows
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)

# kalmiron-<version>-win64.zip in the Windows build tree (the CPack block at
# the end of cmake/windows.cmake).
windows-zip: windows
	cd $(WINDOWS_BUILD) && cpack -G ZIP

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)
