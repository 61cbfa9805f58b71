# Two commands for a new user:  `make run` builds quendix alone (no tests)
# and starts it in the current terminal;  `make test` builds everything and
# runs every test.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all deps configure build run run-min test test-asan format-check bench clean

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

clean:
	rm -rf $(BUILD) $(BUILD)-bench

# The unit and scenario tests again under AddressSanitizer and UBSan.
test-asan: deps
	cmake -S . -B $(BUILD)-asan -G Ninja -DQUENDIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(BUILD)-asan -j$(JOBS)
	ctest --test-dir $(BUILD)-asan --output-on-failure -j$(JOBS) -LE e2e

# Fails when a source file is not formatted as .clang-format says.
format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')
