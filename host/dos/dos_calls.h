// The machine routines of the start-up code (start.S): DOS calls, program
// exec, bytes outside the data segment, the idle halt.
#pragma once

#include <stdint.h>

namespace tresk {

// The registers of one int 21h call, in and out.
struct DosRegisters {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
  uint16_t si;
  uint16_t di;
  uint16_t flags;  // out only; bit 0 is the carry: the call failed, AX holds the error
};

// DOS error codes that the host tells apart.
constexpr uint16_t dos_file_not_found = 2;
constexpr uint16_t dos_path_not_found = 3;

}  // namespace tresk

extern "C" {
void tresk_int21(tresk::DosRegisters* registers);
// Runs the program with the exec parameter block; 0, or the DOS error negated.
int32_t tresk_exec(const char* program, void* parameter_block);
uint8_t tresk_peek_far(uint16_t segment, uint16_t offset);
void tresk_halt();
extern uint16_t tresk_psp_segment;  // set by the start-up code
extern uint8_t __stack_bottom[];    // the stack's lowest byte (linker script)
extern uint8_t __stack_top[];       // just above its highest byte
}
