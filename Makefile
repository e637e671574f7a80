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
# TESTS=OFF (make run) configures the register alone, without the test tools; a later build
# with the tests turns them on in the same folder.
TESTS ?= ON
$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=$(TESTS)

build: $(BUILD)/Makefile
	@if [ "$(TESTS)" = ON ] && grep -q '^BUILD_TESTING:BOOL=OFF$$' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -DBUILD_TESTING=ON; fi
	cmake --build $(BUILD) -j $(JOBS)

run: deps-run
	@$(MAKE) --no-print-directory build TESTS=OFF
	cd demo && ../$(BUILD)/quintavo

test: deps-test
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@tools/deps bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DQUINTAVO_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	cd $(BUILD)-bench && ./bench/pty_check
	cd $(BUILD)-bench && ./bench/quintavo_bench
	cd $(BUILD)-bench && ./bench/quintavo_total_bench
	cd $(BUILD)-bench && ./bench/archive_bench
	cd $(BUILD)-bench && ./bench/durability_bench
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

# A Debian package of the installed files, built for the /usr prefix it installs to.
package:
	@tools/deps package
	cmake -S . -B $(BUILD)-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF
	cmake --build $(BUILD)-package -j $(JOBS)
	cd $(BUILD)-package && cpack -G DEB

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-sanitize $(BUILD)-fuzz $(BUILD)-package
