# Everything runs through here: set-up (idempotent), build, tests, demo, bench.
BUILD   ?= build
JOBS    ?= $(shell nproc)
export WINEPREFIX ?= $(CURDIR)/$(BUILD)/wineprefix
WINE_RUN = $(CURDIR)/scripts/wine-run.sh

.PHONY: all setup configure build test demo bench clean

all: build

setup:
	@bash scripts/setup.sh

$(BUILD)/Makefile: CMakeLists.txt
	@cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -G "Unix Makefiles" >/dev/null

configure: setup $(BUILD)/Makefile

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# Before the tests the previous run's logs go; after them whatever test
# programs left in the prefix's temporary folder (scripts/test-housekeeping.sh).
# Every case shares one Wine session with the others running beside it. Now
# and then, under heavy parallel load, that session wedges and every case
# running at that moment stalls until its time-out, whatever it tests. So
# the cases that failed are run once more in a fresh session (the old one
# ended with wineserver -k); a case that fails there too fails the run.
test: build
	@sh scripts/test-housekeeping.sh start $(BUILD)
	@cd $(BUILD) && { ctest -j$(JOBS) --output-on-failure --timeout 180 || { \
	  echo "make test: running the failed cases again in a fresh Wine session"; \
	  wineserver -k 2>/dev/null; sleep 1; \
	  ctest -j$(JOBS) --rerun-failed --output-on-failure --timeout 180; }; }; status=$$?; \
	cd $(CURDIR) && sh scripts/test-housekeeping.sh end $(BUILD); exit $$status

# The demo shows one line for the build; set-up and compiler output go to its log.
BUILD_LOG = $(BUILD)/build.log
demo:
	@mkdir -p $(BUILD)
	@printf 'build: set-up and build (output in %s) ... ' '$(BUILD_LOG)'; \
	if $(MAKE) --no-print-directory build JOBS=$(JOBS) >'$(BUILD_LOG)' 2>&1; then echo done; \
	else echo FAILED; echo "build: the last lines of $(BUILD_LOG):"; tail -n 25 '$(BUILD_LOG)'; exit 1; fi
	@$(WINE_RUN) $(BUILD)/bin/launcher-host.exe demo

bench: build
	@bash bench/run.sh $(BUILD)

clean:
	@rm -rf $(BUILD)/CMakeFiles $(BUILD)/bin $(BUILD)/lib
