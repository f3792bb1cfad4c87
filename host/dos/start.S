// Start-up and the few machine routines of the DOS program.
//
// Small model: code in one segment (CS), data, constants and the stack in
// another; DS, ES and SS all point at the data segment, so every pointer of
// the program is an offset in it. The code runs in real mode with 32-bit
// operands (a 386 or later); the upper half of ESP stays 0.

        .code16

// The MZ header: two paragraphs, no relocations. Every value comes from the
// linker script.
        .section .mzheader, "a"
        .ascii  "MZ"
        .word   __mz_last_page_bytes    // bytes used in the last 512-byte page
        .word   __mz_pages              // 512-byte pages of the file
        .word   0                       // relocations
        .word   2                       // paragraphs of this header
        .word   __mz_extra_paragraphs   // memory needed behind the image (bss, stack)
        .word   __mz_extra_paragraphs   // and no more: the rest stays free for System
        .word   __mz_stack_segment      // SS relative to the image
        .word   __stack_top             // SP
        .word   0                       // checksum
        .word   _start                  // IP
        .word   0                       // CS relative to the image
        .word   0x1c                    // where relocations would be
        .word   0                       // overlay number
        .fill   4, 1, 0

        .section .start, "ax"
        .globl  _start
_start:
        // DOS enters with DS = ES = PSP and SS:SP from the header.
        movw    %ds, %bx                // the PSP, kept in BX
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movl    $__stack_top, %esp      // clears the upper half of ESP
        xorl    %ebp, %ebp
        cld

        // DOS does not clear the memory behind the image.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, tresk_psp_segment

        // The stack is filled with a mark, so a probe can find its deepest use.
        movw    $__stack_bottom, %di
        movw    $__stack_top, %cx
        subw    %di, %cx
        movb    $0x5a, %al
        rep stosb

        // Keep only the program's own memory, so System can start a program.
        movw    %ss, %ax
        subw    %bx, %ax
        addw    $__mz_data_paragraphs, %ax
        movw    %bx, %es
        movw    %ax, %bx
        movb    $0x4a, %ah
        int     $0x21
        movw    %ds, %ax
        movw    %ax, %es

        // Constructors of objects in static storage, if any.
        movl    $__init_array_start, %esi
1:      cmpl    $__init_array_end, %esi
        jae     2f
        calll   *(%esi)
        addl    $4, %esi
        jmp     1b
2:
        calll   tresk_dos_main
        movb    $0x4c, %ah              // exit with the status in AL
        int     $0x21

        .text

// void tresk_int21(DosRegisters* registers)
// Loads AX, BX, CX, DX, SI and DI from the block, calls DOS, and stores the
// six registers and the flags back.
        .globl  tresk_int21
tresk_int21:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    8(%ebp), %ebx
        movw    0(%bx), %ax
        movw    4(%bx), %cx
        movw    6(%bx), %dx
        movw    8(%bx), %si
        movw    10(%bx), %di
        movw    2(%bx), %bx
        int     $0x21
        pushfw
        pushw   %bx
        movl    8(%ebp), %ebx
        movw    %ax, 0(%bx)
        popw    2(%bx)
        movw    %cx, 4(%bx)
        movw    %dx, 6(%bx)
        movw    %si, 8(%bx)
        movw    %di, 10(%bx)
        popw    12(%bx)
        movw    %ss, %ax                // some calls hand back a segment in ES
        movw    %ax, %ds
        movw    %ax, %es
        cld
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

// int32_t tresk_exec(const char* program, void* parameter_block)
// Runs a program (DOS exec, AX = 4B00h) and waits for it. Returns 0, or the
// DOS error code negated. DOS may not keep SS:SP across the call, so they are
// kept in the code segment.
        .globl  tresk_exec
tresk_exec:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    8(%ebp), %edx
        movl    12(%ebp), %ebx
        movw    %ss, %cs:saved_ss
        movl    %esp, %cs:saved_esp
        movw    $0x4b00, %ax
        int     $0x21
        cli
        movw    %cs:saved_ss, %ss
        movl    %cs:saved_esp, %esp
        sti
        pushw   %ss
        popw    %ds
        pushw   %ss
        popw    %es
        cld
        jc      1f
        xorl    %eax, %eax
        jmp     2f
1:      movzwl  %ax, %eax
        negl    %eax
2:      popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
saved_ss:
        .word   0
saved_esp:
        .long   0

// uint8_t tresk_peek_far(uint16_t segment, uint16_t offset)
// One byte from outside the data segment (the PSP, the environment).
        .globl  tresk_peek_far
tresk_peek_far:
        movw    4(%esp), %fs
        movl    8(%esp), %eax
        movzwl  %ax, %eax
        movzbl  %fs:(%eax), %eax
        retl

// void tresk_halt()
// Waits for the next interrupt (the timer ticks 18.2 times a second).
        .globl  tresk_halt
tresk_halt:
        sti
        hlt
        retl

        .section .note.GNU-stack, "", @progbits
