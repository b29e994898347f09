# The browser build: the system compiled to WebAssembly with clang and lld
# (wasm32-wasi, no emscripten), its stack made resumable at the key test by
# binaryen's asyncify, and the page beside it. Included by the root Makefile;
# also usable alone: make -f src/web/web.mk web
#
#   make web       builds the page into $(WEB_SITE), for any static server
#   make serve     serves it on 127.0.0.1:$(WEB_PORT)
#   make web-test  plays it in Chromium and compares its frames with the desktop's

WEB_OUT ?= build-web
WEB_SITE := $(WEB_OUT)/site
WEB_PORT ?= 8000
WEB_CXX ?= $(shell command -v clang++-14 || command -v clang++ || echo clang++)
WEB_OPT ?= wasm-opt
WEB_PYTHON ?= python3
WEB_NPM ?= npm
WEB_NODE ?= node
WEB_CHROMIUM ?= $(shell command -v chromium || echo chromium)
WEB_JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# Debian's wasi-libc and libc++ for wasm32, and nothing from the host.
web_resource_dir = $(shell $(WEB_CXX) --target=wasm32-wasi -print-resource-dir)
WEB_CXXFLAGS ?= -O2
web_cxxflags = --target=wasm32-wasi -nostdinc \
  -isystem /usr/include/wasm32-wasi/c++/v1 -isystem $(web_resource_dir)/include -isystem /usr/include/wasm32-wasi \
  -std=c++17 -fno-exceptions -fno-rtti -Wall -Wextra -Wshadow -Wpedantic -Werror \
  -Isrc/video -Isrc/assets -Isrc/scene -Isrc/host $(WEB_CXXFLAGS)
# A reactor: the page calls lagoon_run for every run, no _start. Stack first,
# so that running out of it traps instead of overwriting data.
web_ldflags = --target=wasm32-wasi -mexec-model=reactor -Wl,--stack-first -Wl,-z,stack-size=262144 -Wl,--strip-all
# Only the lagoon.frame import unwinds; asyncify instruments the functions
# on a path to it and leaves the drawing loops alone.
web_asyncify = --asyncify --pass-arg=asyncify-imports@lagoon.frame

# The system as it is, on the emulated PC of the desktop, plus the browser's entry points.
web_sources = $(sort $(wildcard src/video/*.cpp src/assets/*.cpp src/scene/*.cpp)) src/host/pc.cpp \
  $(sort $(wildcard src/web/*.cpp))
web_objects = $(web_sources:%.cpp=$(WEB_OUT)/obj/%.o)
web_page = index.html lagoon.css lagoon.js wasi.js
web_scene = dia.col noit.col sol.zvf lua.zvf diaenoit.zvf
web_site_files = $(WEB_SITE)/lagoon.wasm $(web_page:%=$(WEB_SITE)/%) $(web_scene:%=$(WEB_SITE)/%)

.PHONY: web serve web-deps web-test web-clean

web: $(web_site_files)
	@echo "web: the page is in $(WEB_SITE)/ (make serve shows it)"

$(WEB_OUT)/obj/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(WEB_CXX) $(web_cxxflags) -MMD -MP -c $< -o $@

$(WEB_OUT)/lagoon-plain.wasm: $(web_objects)
	$(WEB_CXX) $(web_ldflags) $(web_objects) -o $@

$(WEB_SITE)/lagoon.wasm: $(WEB_OUT)/lagoon-plain.wasm
	@mkdir -p $(dir $@)
	$(WEB_OPT) $(web_asyncify) -O2 $< -o $@

$(web_page:%=$(WEB_SITE)/%): $(WEB_SITE)/%: web/%
	@mkdir -p $(dir $@)
	cp $< $@

$(web_scene:%=$(WEB_SITE)/%): $(WEB_SITE)/%: data/%
	@mkdir -p $(dir $@)
	cp $< $@

serve: web
	@echo "serve: Lagoon is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	@$(WEB_PYTHON) -m http.server --bind 127.0.0.1 --directory $(WEB_SITE) $(WEB_PORT)

# playwright-core, exactly as package-lock.json has it; installed again only
# when the lock file changes.
web-deps: tests/web/node_modules/.package-lock.json

tests/web/node_modules/.package-lock.json: tests/web/package-lock.json tests/web/package.json
	cd tests/web && $(WEB_NPM) ci --no-audit --no-fund --prefer-offline
	@touch $@

# The desktop's frames come from frame_dump, built here in a tree of its own.
web_dump = $(WEB_OUT)/host/tests/frame_dump

web-test: web web-deps
	cmake -S . -B $(WEB_OUT)/host -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(WEB_OUT)/host -j $(WEB_JOBS) --target frame_dump
	cd tests/web && $(WEB_NODE) run.mjs --site $(abspath $(WEB_SITE)) --dump $(abspath $(web_dump)) \
	  --data $(abspath data) --chromium $(WEB_CHROMIUM)

web-clean:
	rm -rf $(WEB_OUT)

-include $(web_objects:.o=.d)
