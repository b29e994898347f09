# The browser build: the system compiled to WebAssembly with clang and lld
# (wasm32-wasi, no emscripten), its stack made resumable at the key test by
# binaryen's asyncify, and the page beside it. Included by the root Makefile;
# also usable alone: make -f src/web/web.mk web
#
#   make web       builds the page into $(WEB_SITE), for any static server
#   make serve     serves it on 127.0.0.1:$(WEB_PORT)
#   make web-test  plays it in Chromium and compares its frames with the desktop's
#   make web-release  the site as one archive, $(WEB_RELEASE)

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
WEB_RELEASE := $(WEB_OUT)/lagoon-web.zip

# Debian's wasi-libc and libc++ for wasm32, and nothing from the host.
web_resource_dir = $(shell $(WEB_CXX) --target=wasm32-wasi -print-resource-dir)
WEB_CXXFLAGS ?= -O2
web_cxxflags = --target=wasm32-wasi -nostdinc \
  -isystem /usr/include/wasm32-wasi/c++/v1 -isystem $(web_resource_dir)/include -isystem /usr/include/wasm32-wasi \
  -std=c++17 -fno-exceptions -fno-rtti -Wall -Wextra -Wshadow -Wpedantic -Werror \
  -Isrc/video -Isrc/assets -Isrc/scene -Isrc/host -Itools $(WEB_CXXFLAGS)
# A reactor: the page calls lagoon_run for every run, no _start. Stack first,
# so that running out of it traps instead of overwriting data.
web_ldflags = --target=wasm32-wasi -mexec-model=reactor -Wl,--stack-first -Wl,-z,stack-size=262144 -Wl,--strip-all
# Only the lagoon.frame import unwinds; asyncify instruments the functions
# on a path to it and leaves the drawing loops alone.
web_asyncify = --asyncify --pass-arg=asyncify-imports@lagoon.frame

# The system as it is, on the emulated PC of the desktop, plus the browser's entry points.
web_sources = $(sort $(wildcard src/video/*.cpp src/assets/*.cpp src/scene/*.cpp)) src/host/pc.cpp \
  src/web/web_main.cpp
web_objects = $(web_sources:%.cpp=$(WEB_OUT)/obj/%.o)
web_page = index.html lagoon.css lagoon.js wasi.js zip.js convert.js testing.js
web_scene = dia.col noit.col sol.zvf lua.zvf diaenoit.zvf
web_site_files = $(WEB_SITE)/lagoon.wasm $(web_page:%=$(WEB_SITE)/%) $(web_scene:%=$(WEB_SITE)/%)

# The converter module: lagoon-scene's picture-to-scene core and its entry
# points, with libc++ (no exceptions: a failed allocation traps), in a module
# of its own so that the player stays small.
convert_core = $(wildcard tools/scene_new.cpp tools/quantize.cpp tools/scene_check.cpp)
ifneq ($(convert_core),)
convert_sources = $(convert_core) src/web/convert_main.cpp src/assets/palette.cpp src/assets/zvf.cpp
convert_objects = $(convert_sources:%.cpp=$(WEB_OUT)/obj/%.o)
web_site_files += $(WEB_SITE)/lagoon-convert.wasm
endif
convert_ldflags = --target=wasm32-wasi -mexec-model=reactor -Wl,--stack-first -Wl,-z,stack-size=1048576 -Wl,--strip-all

.PHONY: web serve web-deps web-test web-release web-clean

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

$(WEB_OUT)/lagoon-convert-plain.wasm: $(convert_objects)
	$(WEB_CXX) $(convert_ldflags) $(convert_objects) -o $@

$(WEB_SITE)/lagoon-convert.wasm: $(WEB_OUT)/lagoon-convert-plain.wasm
	@mkdir -p $(dir $@)
	$(WEB_OPT) -O2 $< -o $@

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

# The hostable site as one archive: a folder lagoon-web/ to unpack on any
# static server.
web-release: $(WEB_RELEASE)

$(WEB_RELEASE): $(web_site_files)
	rm -rf $(WEB_OUT)/release && mkdir -p $(WEB_OUT)/release/lagoon-web
	cp $(web_site_files) $(WEB_OUT)/release/lagoon-web/
	cd $(WEB_OUT)/release && cmake -E tar cf ../$(notdir $@).tmp --format=zip lagoon-web
	mv $@.tmp $@
	rm -rf $(WEB_OUT)/release
	@echo "web-release: $@"

web-clean:
	rm -rf $(WEB_OUT)

-include $(web_objects:.o=.d) $(convert_objects:.o=.d)
