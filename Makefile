# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
CHANNEL ?= stable
JOBS ?= $(shell nproc)
# Extra CMake settings, for example CI's -DKIVANO_LINE_TABLES_ONLY=ON.
CMAKE_ARGS ?=

.PHONY: run test build configure deps bench sanitize clean

deps:
	@./scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DKIVANO_CHANNEL=$(CHANNEL) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@./scripts/install-desktop-entry $(BUILD_DIR)
	@./scripts/run-kivano $(BUILD_DIR)/app/kivano

test: build
	@cd $(BUILD_DIR) && ctest -j $(JOBS) --output-on-failure --timeout 300

# The value types, the platform's files, images and media, and the readers of outside input under
# AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of their own.
sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DKIVANO_SANITIZE=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(SANITIZE_DIR) --target kivano_sanitize_tests -j $(JOBS)
	@cd $(SANITIZE_DIR) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp \
		UBSAN_OPTIONS=print_stacktrace=1 ctest -j $(JOBS) --output-on-failure --timeout 300

bench: build
	@cmake --build $(BUILD_DIR) --target bench -j $(JOBS)
	@./bench/run-all $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
