# The two commands of the README: `make run` and `make test`. Everything else is a step.
.PHONY: test run demo package deps build build-asan build-fuzz test-unit test-asan test-tsan test-fuzz test-windows clean

JOBS ?= $(shell nproc)

deps:
	scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# The sanitizer build only needs the tests it runs: the unit tests, the service's
# contract tests and the client's transport and updater tests.
build-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS) --target sanitized_tests

# The libFuzzer targets: a project of their own, built with clang (fuzz/CMakeLists.txt).
build-fuzz: deps
	cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
	cmake --build build/fuzz -j $(JOBS)

# Every suite on the normal build, those above again under ASan + UBSan, each fuzz target
# for a bounded time, then the Windows build's tests under Wine.
test: build build-asan build-fuzz
	ctest --preset default -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	ctest --test-dir build/fuzz -j $(JOBS) --output-on-failure
	JOBS=$(JOBS) scripts/test-windows

# The Windows lane alone: its libraries, the cross-build and its tests under Wine.
test-windows: deps
	JOBS=$(JOBS) scripts/test-windows

test-fuzz: build-fuzz
	ctest --test-dir build/fuzz -j $(JOBS) --output-on-failure

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan

# Builds, starts a local review service and opens QUELBO pointed at it (scripts/run).
run:
	@JOBS=$(JOBS) scripts/run

# make run with the lobby simulator and a seeded service: a scan without the game (scripts/demo).
demo:
	@JOBS=$(JOBS) scripts/demo

# The two Debian packages, quelbo and quelbo-service, from the release build, and the
# Windows installer quelbo-setup-<version>.exe from the Windows release build, all into
# build/release/packages/. Builds only what they hold; cpack runs the install rules.
package: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target quelbo quelbo-templatecapture quelbo-service quelbo-releasesign
	cd build/release && cpack
	scripts/build-windows-deps
	cmake --preset windows-release
	cmake --build --preset windows-release -j $(JOBS) --target installer
	cp build/windows-release/packages/quelbo-setup-*.exe build/release/packages/

clean:
	rm -rf build
