# Toolchain of the 16-bit DOS program: the system's g++ and GNU ld, making
# real-mode code with 32-bit operands (a 386 or later), no C library, and a
# small-model MZ executable laid out by host/dos/tresk.ld.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(TRESK_DOS_CODE_FLAGS
  "-m16 -march=i386 -ffreestanding -fno-pie -fcf-protection=none -fno-asynchronous-unwind-tables -fno-stack-protector -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT
  "${TRESK_DOS_CODE_FLAGS} -nostdinc++ -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-m16 -nostdlib -static -no-pie -Wl,-m,elf_i386 -Wl,--gc-sections")
