# The two commands of the README: `make run` and `make test`. Everything else is a step.
.PHONY: test run demo package deps build build-asan test-unit test-asan test-tsan clean

JOBS ?= $(shell nproc)

deps:
	scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# The sanitizer build only needs the unit-test binaries.
build-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS) --target unit_tests

# Every suite on the normal build, then the unit tests again under ASan + UBSan.
test: build build-asan
	ctest --preset default -j $(JOBS)
	ctest --preset asan -j $(JOBS)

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

# The two Debian packages, quelbo and quelbo-service, from the release build into
# build/release/packages/. Builds only what they hold; cpack runs the install rules.
package: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target quelbo quelbo-templatecapture quelbo-service quelbo-releasesign
	cd build/release && cpack

clean:
	rm -rf build
