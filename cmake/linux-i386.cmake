# 32-bit x86 Linux with the multilib compiler; the programs run under qemu-i386 (user mode),
# as this machine's kernel may not execute 32-bit code itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
find_program(FM2_QEMU_I386 qemu-i386 REQUIRED DOC "user-mode emulator that runs the 32-bit tests")
set(CMAKE_CROSSCOMPILING_EMULATOR ${FM2_QEMU_I386})
