# The browser build: the system compiled to WebAssembly by clang for
# wasm32-wasi with Debian's wasi-libc and libc++, no emscripten; the module's
# stack is made resumable at the key test by binaryen's wasm-opt --asyncify.
#   cmake -S . -B build/web -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake
# The desktop build does this by itself when the toolchain is installed.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(LAGOON_PLATFORM web)

find_program(LAGOON_CLANG NAMES clang-14 clang REQUIRED)
find_program(LAGOON_CLANGXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_COMPILER ${LAGOON_CLANG})
set(CMAKE_CXX_COMPILER ${LAGOON_CLANGXX})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# Debian's wasm32 headers, and nothing from the host.
execute_process(COMMAND ${LAGOON_CLANGXX} --target=wasm32-wasi -print-resource-dir
  OUTPUT_VARIABLE LAGOON_CLANG_RESOURCE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
set(LAGOON_WASI_INCLUDES "-nostdinc -isystem /usr/include/wasm32-wasi/c++/v1 -isystem ${LAGOON_CLANG_RESOURCE_DIR}/include -isystem /usr/include/wasm32-wasi")
# Two features every current browser has: 128-bit SIMD, which the window's
# row blend is written for, and bulk memory, which makes a memcpy one
# memory.copy instead of a call into the C library's byte loop (with it clang
# lays out thread-locals such as errno, and only the local-exec model is
# supported outside emscripten: the module has one thread).
set(LAGOON_WASM_FEATURES "-msimd128 -mbulk-memory -ftls-model=local-exec")
set(CMAKE_CXX_FLAGS_INIT "-O2 ${LAGOON_WASM_FEATURES} -fno-exceptions -fno-rtti ${LAGOON_WASI_INCLUDES}")
set(CMAKE_C_FLAGS_INIT "-O2 ${LAGOON_WASM_FEATURES} -nostdinc -isystem ${LAGOON_CLANG_RESOURCE_DIR}/include -isystem /usr/include/wasm32-wasi")
# Reactors: the page calls their exports, there is no _start. Stack first, so
# that running out of it traps instead of overwriting data. Debug sections
# go; the section naming the features stays, for the wasm-opt that clang runs
# after linking (the names go with our own wasm-opt pass after it).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wno-unused-command-line-argument -mexec-model=reactor -Wl,--stack-first -Wl,-z,stack-size=262144 -Wl,--strip-debug")
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
