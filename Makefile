# Front door: `make run` and `make test` set up everything on a fresh Debian machine.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test bench clean demo

all: build

deps:
	@scripts/bootstrap

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/brainwick

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# The bot on a loopback server with simulated players; needs a desktop session.
demo: build
	@python3 demo/run_demo.py --build $(BUILD)

clean:
	rm -rf $(BUILD)
