# Everything runs through here: set-up (idempotent), build, tests, demo, bench.
BUILD   ?= build
JOBS    ?= $(shell nproc)
export WINEPREFIX ?= $(CURDIR)/$(BUILD)/wineprefix
WINE_RUN = $(CURDIR)/tools/wine-run.sh

.PHONY: all setup configure build test demo bench clean

all: build

setup:
	@bash tools/setup.sh

$(BUILD)/Makefile: CMakeLists.txt
	@cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -G "Unix Makefiles" >/dev/null

configure: setup $(BUILD)/Makefile

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

test: build
	@cd $(BUILD) && ctest -j$(JOBS) --output-on-failure --timeout 180

demo: build
	@$(WINE_RUN) $(BUILD)/bin/launcher-host.exe demo

bench: build
	@bash bench/run.sh $(BUILD)

clean:
	@rm -rf $(BUILD)/CMakeFiles $(BUILD)/bin $(BUILD)/lib
