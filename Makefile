# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
CHANNEL ?= stable
JOBS ?= $(shell nproc)

.PHONY: run test build deps bench clean

deps:
	@./scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DKIVANO_CHANNEL=$(CHANNEL) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@./scripts/install-desktop-entry $(BUILD_DIR)
	@./scripts/run-kivano $(BUILD_DIR)/app/kivano

test: build
	@cd $(BUILD_DIR) && ctest -j $(JOBS) --output-on-failure --timeout 300

bench: build
	@cmake --build $(BUILD_DIR) --target bench -j $(JOBS)
	@./bench/run-all $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
