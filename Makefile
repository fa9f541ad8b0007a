# Front door: `make run` and `make test` set up everything on a fresh Debian machine.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps deps-build configure build run test bench clean demo check chaos fuzz fuzz-build fuzz-smoke install package

all: build

deps:
	@scripts/bootstrap

# Only what building the program and its package needs.
deps-build:
	@scripts/bootstrap build

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/brainwick

# The program, its desktop entry, icon, AppStream data, readme, sample
# question set and systemd user units under PREFIX (DESTDIR is honoured for
# packaging). UNITDIR names another folder for the units than the one
# PREFIX implies, such as $HOME/.config/systemd/user: cmake --install takes
# no variables, so the install script is run with -P.
PREFIX ?= /usr/local
UNITDIR ?=
install: build
	cmake $(if $(UNITDIR),-DBRAINWICK_UNIT_DIR="$(UNITDIR)") -DCMAKE_INSTALL_PREFIX="$(PREFIX)" \
	    -P $(BUILD)/cmake_install.cmake

# The Debian package $(PACKAGE_BUILD)/brainwick_VERSION_ARCH.deb, which
# `sudo apt install ./$(PACKAGE_BUILD)/brainwick_*.deb` installs with what it
# needs: the program alone (and its manual page), built in a folder of its
# own without the tests, from the build packages alone.
PACKAGE_BUILD ?= build-package
package: deps-build
	@cmake -S . -B $(PACKAGE_BUILD) $(CMAKE_FLAGS) -DBRAINWICK_TESTS=OFF -DBRAINWICK_BENCH=OFF >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target brainwick brainwick_man
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls $(PACKAGE_BUILD)/brainwick_*.deb

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# The whole bot for a simulated week of faults on a virtual clock (ctest runs
# a day). A fresh seed each time unless CHAOS_SEED names one to replay;
# CHAOS_CHAT=api runs it on the chat API.
CHAOS_DAYS ?= 7
CHAOS_SEED ?= $(shell od -An -N4 -tu4 /dev/urandom | tr -d ' ')
CHAOS_CHAT ?=
chaos:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target test_chaos
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen BRAINWICK_CHAOS_DAYS=$(CHAOS_DAYS) BRAINWICK_CHAOS_SEED=$(CHAOS_SEED) \
	    BRAINWICK_CHAOS_CHAT=$(CHAOS_CHAT) ./test_chaos --gtest_filter=ChaosRun.*

# The bot on a loopback server with simulated players; needs a desktop session.
# CHAT=api plays it on a loopback Battle.net chat API instead.
CHAT ?=
demo: build
	@python3 demo/run_demo.py --build $(BUILD) $(if $(CHAT),--chat $(CHAT))

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# acceptance test (the real window under Xvfb) included.
ASAN_BUILD ?= build-asan
SAN_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
          LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp:print_suppressions=0 \
          UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
check: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBRAINWICK_SANITIZE=ON -DBRAINWICK_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS) --timeout 600

# libFuzzer targets, built with clang. `make fuzz` runs one target for
# FUZZ_TIME seconds (FUZZ_TARGET=fuzz_profile ...); `make fuzz-smoke` runs
# each for 30 s over its committed corpus.
FUZZ_BUILD ?= build-fuzz
FUZZ_TARGETS = fuzz_connection fuzz_profile fuzz_chat fuzz_chatapi fuzz_wsframe
FUZZ_TARGET ?= fuzz_chat
FUZZ_TIME ?= 600
fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAINWICK_FUZZ=ON \
	    -DBRAINWICK_TESTS=OFF -DBRAINWICK_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)

fuzz: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/live/$(FUZZ_TARGET)
	cd $(FUZZ_BUILD) && ./$(FUZZ_TARGET) -max_total_time=$(FUZZ_TIME) -max_len=4096 -timeout=10 \
	    $$([ -f $(CURDIR)/fuzz/$(FUZZ_TARGET).dict ] && echo -dict=$(CURDIR)/fuzz/$(FUZZ_TARGET).dict) \
	    live/$(FUZZ_TARGET) $(CURDIR)/fuzz/corpus/$(FUZZ_TARGET)

fuzz-smoke: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/smoke/$$t; \
	    dict=$(CURDIR)/fuzz/$$t.dict; [ -f $$dict ] && dict="-dict=$$dict" || dict=; \
	    ( cd $(FUZZ_BUILD) && ./$$t -max_total_time=30 -max_len=4096 -timeout=10 -print_final_stats=1 $$dict \
	        smoke/$$t $(CURDIR)/fuzz/corpus/$$t > smoke/$$t.log 2>&1 ) \
	        || { tail -60 $(FUZZ_BUILD)/smoke/$$t.log; exit 1; }; \
	    echo "$$t: $$(grep -h 'stat::number_of_executed_units' $(FUZZ_BUILD)/smoke/$$t.log)"; \
	done
