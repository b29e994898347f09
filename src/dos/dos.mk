# LAGOON.COM, the scene as a real DOS program, and its checks in DOSBox.
# Included by the root Makefile; also usable alone: make -f src/dos/dos.mk dos
#
#   make dos        build-dos/LAGOON.COM
#   make dos-test   LAGOON.COM against the desktop's frames, in DOSBox

DOS_ROOT := $(abspath $(dir $(lastword $(MAKEFILE_LIST)))/../..)
DOS_BUILD ?= $(DOS_ROOT)/build-dos

DOS_CXX ?= $(firstword $(shell command -v clang++-14 clang++ 2>/dev/null))
DOS_LD ?= $(firstword $(shell command -v ld.lld-14 ld.lld 2>/dev/null))
DOS_HOST_CXX ?= c++
DOS_PYTHON ?= python3

# 32-bit code for a 16-bit real-mode segment: the tiny model, everything in
# one 64 KB segment.
DOS_TARGET := --target=i386-pc-none-elf -m16 -march=i386
DOS_WARNINGS := -Wall -Wextra -Wshadow -Wpedantic -Werror
DOS_CXXFLAGS := $(DOS_TARGET) -std=c++17 -O2 -ffreestanding -fno-exceptions -fno-rtti \
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic -fno-stack-protector \
  -fno-threadsafe-statics -ffunction-sections -fdata-sections -nostdlibinc $(DOS_WARNINGS) \
  -I$(DOS_ROOT)/src/dos -I$(DOS_ROOT)/src/dos/include \
  -I$(DOS_ROOT)/src/video -I$(DOS_ROOT)/src/assets -I$(DOS_ROOT)/src/scene
DOS_ASFLAGS := $(DOS_TARGET)

DOS_CORE_SOURCES := $(wildcard $(DOS_ROOT)/src/video/*.cpp $(DOS_ROOT)/src/assets/*.cpp \
  $(DOS_ROOT)/src/scene/*.cpp)
DOS_OWN_SOURCES := $(wildcard $(DOS_ROOT)/src/dos/*.cpp)
DOS_OBJECTS := $(DOS_BUILD)/obj/start.o \
  $(patsubst $(DOS_ROOT)/src/%.cpp,$(DOS_BUILD)/obj/%.o,$(DOS_CORE_SOURCES) $(DOS_OWN_SOURCES))

.PHONY: dos dos-test dos-tools

dos-tools:
	@test -n "$(DOS_CXX)" -a -n "$(DOS_LD)" || \
	  { echo "make dos needs clang and lld: apt-get install clang lld" >&2; exit 1; }

dos: $(DOS_BUILD)/LAGOON.COM

# A flat image for offset 100h; the linker script refuses an image, .bss and
# stack above 64 KB. To read the code: objdump -D -b binary -m i386 -M i8086
# --adjust-vma=0x100 LAGOON.COM, with lagoon.map at hand.
$(DOS_BUILD)/LAGOON.COM: $(DOS_OBJECTS) $(DOS_ROOT)/src/dos/link.ld
	$(DOS_LD) -m elf_i386 -nostdlib --gc-sections -T $(DOS_ROOT)/src/dos/link.ld --oformat=binary \
	  -Map=$(DOS_BUILD)/lagoon.map -o $@ $(DOS_OBJECTS)
	@echo "$@: $$(wc -c < $@) bytes"

$(DOS_BUILD)/obj/start.o: $(DOS_ROOT)/src/dos/start.S | dos-tools
	@mkdir -p $(dir $@)
	$(DOS_CXX) $(DOS_ASFLAGS) -c -o $@ $<

$(DOS_BUILD)/obj/%.o: $(DOS_ROOT)/src/%.cpp | dos-tools
	@mkdir -p $(dir $@)
	$(DOS_CXX) $(DOS_CXXFLAGS) -MMD -MP -c -o $@ $<

-include $(DOS_OBJECTS:.o=.d)

# The desktop's frames to compare with: the same core on the emulated PC.
DOS_REFERENCE_SOURCES := $(DOS_CORE_SOURCES) $(DOS_ROOT)/src/host/pc.cpp \
  $(DOS_ROOT)/tests/frame_dump.cpp

$(DOS_BUILD)/frame_dump: $(DOS_REFERENCE_SOURCES) $(wildcard $(DOS_ROOT)/src/*/*.h)
	@mkdir -p $(dir $@)
	$(DOS_HOST_CXX) -std=c++17 -O2 $(DOS_WARNINGS) -I$(DOS_ROOT)/src/video -I$(DOS_ROOT)/src/assets \
	  -I$(DOS_ROOT)/src/scene -I$(DOS_ROOT)/src/host -o $@ $(DOS_REFERENCE_SOURCES) -lm

# The real scene when data/ has it, else a small one the test makes itself.
dos-test: $(DOS_BUILD)/LAGOON.COM $(DOS_BUILD)/frame_dump
	$(DOS_PYTHON) $(DOS_ROOT)/tests/dos/dosbox_test.py --com $(DOS_BUILD)/LAGOON.COM \
	  --reference $(DOS_BUILD)/frame_dump \
	  $(if $(wildcard $(DOS_ROOT)/data/diaenoit.zvf),--scene $(DOS_ROOT)/data)
