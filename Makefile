# Thin wrappers over the one CMake build in $(BUILD). The two everyday
# commands: `make run` plays the default scene in a window, `make test` builds
# everything and runs every test. The rest:
#   make deps       install the Debian packages the build needs (when missing)
#   make dos        LAGOON.COM in $(BUILD)/dos   make dos-test  its DOSBox check
#   make web        the site in $(BUILD)/web/site  make serve  show it on localhost
#   make web-release  the site as one archive, $(BUILD)/web/lagoon-web.zip
#   make web-test   the page in Chromium         make bench     the benchmarks
#   make install PREFIX=/usr/local               make package   a Debian package (.deb)
#   make dos-release  build/LAGOON.ZIP for a DOS PC or DOSBox
#   make fuzz FUZZ_SECONDS=60  every fuzz target for that long (clang, in build-fuzz)
#   make bench-window  the window's CPU, memory and first frame beside a minimal player
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
WEB_PORT ?= 8000
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

# The package check runs once per build tree, and again only when the list of
# packages changes.
DEPS_STAMP := $(BUILD)/.deps-installed
CONFIGURED := $(BUILD)/CMakeCache.txt

.PHONY: all deps configure build run test bench dos dos-test web web-release serve web-test install package dos-release fuzz bench-window clean

all: build

deps: $(DEPS_STAMP)

$(DEPS_STAMP): scripts/install-deps
	@scripts/install-deps
	@mkdir -p $(BUILD) && touch $@

$(CONFIGURED): $(DEPS_STAMP)
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

configure: $(DEPS_STAMP)
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program, quietly: the build's output is shown if it fails.
run: $(CONFIGURED)
	@echo "Building lagoon..."
	@cmake --build $(BUILD) -j $(JOBS) --target lagoon > $(BUILD)/run-build.log 2>&1 \
	  || { cat $(BUILD)/run-build.log; exit 1; }
	$(BUILD)/lagoon --scene data

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target lagoon_bench
	$(BUILD)/bench/lagoon_bench

# The window against a minimal SDL2 player on a virtual X server.
bench-window: configure
	@cmake --build $(BUILD) --target bench-window

dos: configure
	@cmake --build $(BUILD) -j $(JOBS) --target dos
	@echo "$(BUILD)/dos/LAGOON.COM: $$(wc -c < $(BUILD)/dos/LAGOON.COM) bytes"

dos-test: build
	ctest --test-dir $(BUILD) --output-on-failure -R '^dos_'

web: configure
	@cmake --build $(BUILD) -j $(JOBS) --target web
	@echo "web: the page is in $(BUILD)/web/site/ (make serve shows it)"

web-release: web
	@echo "web-release: $(BUILD)/web/lagoon-web.zip"

serve: web
	@echo "serve: Lagoon is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	@python3 -m http.server --bind 127.0.0.1 --directory $(BUILD)/web/site $(WEB_PORT)

web-test: build
	ctest --test-dir $(BUILD) --output-on-failure -R '^web_'

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	@cmake --build $(BUILD) --target package

dos-release: configure
	@cmake --build $(BUILD) -j $(JOBS) --target dos-release
	@echo "dos-release: $(BUILD)/LAGOON.ZIP"

fuzz: $(DEPS_STAMP)
	fuzz/run-all.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
