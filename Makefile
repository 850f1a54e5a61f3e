# Everything runs through here: set-up (idempotent), build, tests, demo, bench.
BUILD   ?= build
JOBS    ?= $(shell nproc)
# The project's own prefix, whatever the caller's environment says: the
# tests' session and everything that ends it belong to this build.
export WINEPREFIX := $(CURDIR)/$(BUILD)/wineprefix
WINE_RUN = $(CURDIR)/scripts/wine-run.sh

.PHONY: all setup configure build quiet-build test demo bench clean

all: build

setup:
	@bash scripts/setup.sh

$(BUILD)/Makefile: CMakeLists.txt
	@cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -G "Unix Makefiles" >/dev/null

configure: setup $(BUILD)/Makefile

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# One line for set-up and build; their output goes to $(BUILD_LOG), and
# its last lines are shown when the build fails.
BUILD_LOG = $(BUILD)/build.log
quiet-build:
	@mkdir -p $(BUILD)
	@printf 'build: set-up and build (output in %s) ... ' '$(BUILD_LOG)'; \
	if $(MAKE) --no-print-directory build JOBS=$(JOBS) >'$(BUILD_LOG)' 2>&1; then echo done; \
	else echo FAILED; echo "build: the last lines of $(BUILD_LOG):"; tail -n 25 '$(BUILD_LOG)'; exit 1; fi

# The whole suite in the project's Wine session (scripts/run-tests.sh): a
# second run only for cases that timed out, each named on a FLAKY: line;
# a summary at the end.
test: quiet-build
	@bash scripts/run-tests.sh $(BUILD) $(JOBS)

demo: quiet-build
	@$(WINE_RUN) $(BUILD)/bin/launcher-host.exe demo
	@echo 'demo: the launcher window a player sees is launcher.exe; it needs an X display (a desktop, or Xvfb):'
	@echo '      launcher-host sample try; launcher-host serve try/versions --port 8643 &;'
	@echo '      scripts/launcher-window.sh --settings try/launcher.ini   (README: "The launcher window")'

bench: build
	@bash bench/run.sh $(BUILD)

# The release package: an optimized build in build-release/, installed,
# stripped (debug files beside the zip), with notices and SHA256SUMS, zipped
# into dist/ and checked from an empty folder (scripts/make-dist.sh).
.PHONY: dist
dist: setup
	@JOBS=$(JOBS) bash scripts/make-dist.sh

clean:
	@rm -rf $(BUILD)/CMakeFiles $(BUILD)/bin $(BUILD)/lib
