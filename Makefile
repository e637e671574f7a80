# Front door: make run, make test, make bench.
BUILD ?= build
JOBS ?= $(shell nproc)
CLOCK_RUNS ?= 5

.PHONY: all build run test bench test-sanitize fuzz package clean deps-run deps-test

all: build

# What each command needs from Debian, installed when missing (tools/deps says why each is there).
deps-run:
	@tools/deps run
deps-test:
	@tools/deps test

# Configured whenever the folder holds no finished configuration: a configure that failed
# leaves CMakeCache.txt but no Makefile, so fixing what it missed and retyping the command works.
$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

run: deps-run
	@$(MAKE) --no-print-directory build
	cd demo && ../$(BUILD)/quintavo

test: deps-test
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@tools/deps bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DQUINTAVO_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	cd $(BUILD)-bench && ./bench/quintavo_bench
	cd $(BUILD)-bench && ./bench/archive_bench
	cd $(BUILD)-bench && ./bench/cashier_clock --runs $(CLOCK_RUNS)

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps-test
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINTAVO_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS)

# libFuzzer targets, each for a bounded time (FUZZ_SECONDS each).
FUZZ_SECONDS ?= 60
fuzz:
	@tools/deps ci
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINTAVO_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh $(BUILD)-fuzz

# A Debian package of the installed files.
package:
	@tools/deps package
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-sanitize $(BUILD)-fuzz
