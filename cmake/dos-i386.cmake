# LAGOON.COM: the system as a real-mode DOS program for a 386, compiled by
# clang as 32-bit code for a 16-bit segment (-m16) and linked by lld into one
# flat image at offset 100h (the tiny model: code, data and stack in 64 KB).
#   cmake -S . -B build/dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386.cmake
# The desktop build does this by itself when clang and lld are installed.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(LAGOON_PLATFORM dos)

find_program(LAGOON_CLANG NAMES clang-14 clang REQUIRED)
find_program(LAGOON_CLANGXX NAMES clang++-14 clang++ REQUIRED)
find_program(CMAKE_LINKER NAMES ld.lld-14 ld.lld REQUIRED)
set(CMAKE_C_COMPILER ${LAGOON_CLANG})
set(CMAKE_CXX_COMPILER ${LAGOON_CLANGXX})
set(CMAKE_ASM_COMPILER ${LAGOON_CLANG})
set(CMAKE_C_COMPILER_TARGET i386-pc-none-elf)
set(CMAKE_CXX_COMPILER_TARGET i386-pc-none-elf)
set(CMAKE_ASM_COMPILER_TARGET i386-pc-none-elf)

# Nothing of the host: no C library, no unwind tables, no stack protector,
# every function and object in a section of its own for --gc-sections.
set(LAGOON_DOS_FLAGS "-m16 -march=i386 -O2 -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic -fno-stack-protector -fno-threadsafe-statics -ffunction-sections -fdata-sections -nostdlibinc")
set(CMAKE_CXX_FLAGS_INIT "${LAGOON_DOS_FLAGS}")
set(CMAKE_C_FLAGS_INIT "-m16 -march=i386 -O2 -ffreestanding -nostdlibinc")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")

# The compiler checks cannot link a program for a machine without a C library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
