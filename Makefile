# Two commands for a new user:  `make run` builds quendix alone (no tests)
# and starts it in the current terminal;  `make test` builds everything and
# runs every test.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

# The sanitizer build: clang (it compiles the instrumented tests about twice
# as fast as g++), AddressSanitizer and UBSan, no optimisation.
ASAN_BUILD ?= build-asan
ASAN_FLAGS = -DQUENDIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++

# `make test SANITIZE=1` runs every test (unit, scenario, end-to-end and
# interop) against the sanitizer build: what CI runs, one build in all.
ifeq ($(SANITIZE),1)
BUILD := $(ASAN_BUILD)
CMAKE_FLAGS += $(ASAN_FLAGS)
endif

.PHONY: all deps configure build run run-min test test-asan format-check bench deb check-deb clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: configure
	cmake --build $(BUILD) -j$(JOBS) --target quendix
	./$(BUILD)/quendix

run-min: configure
	cmake --build $(BUILD) -j$(JOBS) --target quenmin
	./$(BUILD)/quenmin

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDIX_BENCH=ON
	cmake --build $(BUILD)-bench -j$(JOBS)

# The Debian package: an optimised build of the two programs (no tests) and
# CPack; the .deb lands in build-deb/.
# Debian's flags (dpkg-buildflags: -O2 and the hardening options) are the
# whole of this build's flags, as Debian builds CMake projects (build type
# None).
deb: deps
	DEB_BUILD_MAINT_OPTIONS=hardening=+all; export DEB_BUILD_MAINT_OPTIONS; \
	CXXFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS) -DNDEBUG" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=None -DQUENDIX_TESTS=OFF
	cmake --build build-deb -j$(JOBS)
	cd build-deb && cpack -G DEB

# Checks the package without installing it system-wide.
check-deb: deb
	./scripts/check-deb.sh

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(ASAN_BUILD) build-deb

# The unit and scenario tests again under AddressSanitizer and UBSan.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja $(ASAN_FLAGS)
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS) -LE 'e2e|interop'

# Fails when a source file is not formatted as .clang-format says.
format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')
