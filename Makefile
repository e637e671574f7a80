# Front door: make run, make test, make bench.
BUILD ?= build
JOBS ?= $(shell nproc)
CLOCK_RUNS ?= 5

.PHONY: all build run test test-elsewhen bench test-sanitize fuzz package package-twice clean deps-run \
	deps-test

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
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=$(TESTS) -DQUINTAVO_WERROR=ON

build: $(BUILD)/Makefile
	@if [ "$(TESTS)" = ON ] && grep -q '^BUILD_TESTING:BOOL=OFF$$' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -DBUILD_TESTING=ON; fi
	cmake --build $(BUILD) -j $(JOBS)

run: deps-run
	@$(MAKE) --no-print-directory build TESTS=OFF
	cd demo && ../$(BUILD)/quintavo

# As a plain user the tests that need root skip, and are named with their reason at the end.
test: deps-test
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS); status=$$?; \
	  awk -f $(CURDIR)/tests/needs_root.awk Testing/Temporary/LastTest.log; exit $$status

# The suite where no day, zone or year may matter: the tests without a terminal under libfaketime
# on a night the clocks change and in 2038, then all but the slow ones in a zone 5:45 from UTC
# with the C locale. The wall clock alone moves: files keep their times, and the steady clock
# its own (libfaketime would move it too, but not the deadlines of a thread's timed wait).
FAKE_WALL_CLOCK = NO_FAKE_STAT=1 DONT_FAKE_MONOTONIC=1 faketime
test-elsewhen:
	@tools/deps ci
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && TZ=Europe/Berlin $(FAKE_WALL_CLOCK) '2031-03-30 01:59:30' \
	  ctest --output-on-failure -j $(JOBS) -LE 'e2e|slow'
	cd $(BUILD) && TZ=UTC $(FAKE_WALL_CLOCK) '2038-01-19 03:14:00' \
	  ctest --output-on-failure -j $(JOBS) -LE 'e2e|slow'
	cd $(BUILD) && TZ=Asia/Kathmandu LANG=C LC_ALL=C ctest --output-on-failure -j $(JOBS) -LE slow

bench:
	@tools/deps bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DQUINTAVO_BENCH=ON -DBUILD_TESTING=OFF -DQUINTAVO_WERROR=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	cd $(BUILD)-bench && ./bench/pty_check
	cd $(BUILD)-bench && ./bench/quintavo_bench
	cd $(BUILD)-bench && ./bench/quintavo_total_bench
	cd $(BUILD)-bench && ./bench/archive_bench
	cd $(BUILD)-bench && ./bench/durability_bench
	cd $(BUILD)-bench && ./bench/cashier_clock --runs $(CLOCK_RUNS)
	cd $(BUILD)-bench && ./bench/web_bench
	cd $(BUILD)-bench && ./bench/printer_bench

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer (but the tests that build
# the register afresh in a folder of their own, which make test runs).
test-sanitize: deps-test
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINTAVO_SANITIZE=ON -DQUINTAVO_WERROR=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS)

# libFuzzer targets, each for a bounded time (FUZZ_SECONDS each).
FUZZ_SECONDS ?= 60
fuzz:
	@tools/deps ci
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINTAVO_FUZZ=ON -DBUILD_TESTING=OFF -DQUINTAVO_WERROR=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh $(BUILD)-fuzz

# The Debian package from debian/ (dpkg-buildpackage: source and binary), built from a copy of
# the files git tracks or would track, then judged as Debian judges it: lintian on the .changes
# (errors and warnings fail, pedantic tags shown) and hardening-check on every program.
PACKAGE_DIR ?= $(BUILD)-package
package:
	@tools/deps package
	rm -rf $(PACKAGE_DIR) && mkdir -p $(PACKAGE_DIR)/quintavo
	if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then \
	  git ls-files -z --cached --others --exclude-standard | tr '\0' '\n' | \
	    while read -r f; do [ ! -e "$$f" ] || echo "$$f"; done | tar -cf - --no-recursion -T -; \
	else tar -cf - --exclude='./build*' .; fi | tar -xf - -C $(PACKAGE_DIR)/quintavo
	cd $(PACKAGE_DIR)/quintavo && dpkg-buildpackage -us -uc -j$(JOBS)
	lintian --fail-on error,warning --pedantic --display-info $(PACKAGE_DIR)/*.changes
	@# Bookworm's own start files carry no control-flow note, so no program linked with them
	@# can: that one check waits for a toolchain whose Scrt1.o has it (trixie's); meanwhile
	@# the programs' own code must carry the landing pads -fcf-protection puts in (x86 only).
	@set -e; rm -rf $(PACKAGE_DIR)/root; dpkg-deb -x $(PACKAGE_DIR)/quintavo_*.deb $(PACKAGE_DIR)/root; \
	  cf=; pads=; case $$(dpkg --print-architecture) in amd64 | i386) pads=endbr ;; *) cf=--nocfprotection ;; esac; \
	  if [ -n "$$pads" ] && ! readelf -n "$$(gcc -print-file-name=Scrt1.o)" | grep -q 'x86 feature: IBT, SHSTK'; then \
	    cf=--nocfprotection; echo "hardening-check: $$cf, the start files of this toolchain lack IBT/SHSTK"; fi; \
	  for bin in $(PACKAGE_DIR)/root/usr/bin/*; do hardening-check $$cf "$$bin"; \
	    [ -z "$$pads" ] || objdump -d "$$bin" | grep -q "$$pads" || \
	      { echo "$$bin: compiled without -fcf-protection"; exit 1; }; done
	@ls $(PACKAGE_DIR)/*.deb

# Two package builds of this tree in two folders, which must give the same bytes.
package-twice:
	$(MAKE) --no-print-directory package PACKAGE_DIR=$(BUILD)-package-a
	$(MAKE) --no-print-directory package PACKAGE_DIR=$(BUILD)-package-b
	cd $(BUILD)-package-a && sha256sum *.deb
	@for deb in $(BUILD)-package-a/*.deb; do \
	  cmp "$$deb" $(BUILD)-package-b/$$(basename "$$deb") || exit 1; done; \
	  echo "the two builds are byte-identical"

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-sanitize $(BUILD)-fuzz $(BUILD)-package $(BUILD)-package-a \
	  $(BUILD)-package-b
