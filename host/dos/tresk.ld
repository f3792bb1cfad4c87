/* The DOS program as a small-model MZ executable: a 32-byte header, the code
   segment (offsets from 0), then the data segment (constants, initialised
   data; behind them in memory only: zeroed data and the stack). The stack
   segment is the data segment, so the image needs no relocations. */

OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = 0x1800;

SECTIONS
{
  .mzheader 0 : AT(0) { KEEP(*(.mzheader)) }

  .text 0 : AT(0x20)
  {
    KEEP(*(.start))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_size = SIZEOF(.text);

  .data 0 : AT(0x20 + __code_size)
  {
    /* Nothing lies at offset 0, so no object's address is a null pointer. */
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
    *(.data.rel.ro .data.rel.ro.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_size = SIZEOF(.data);

  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
    __stack_bottom = .;
    . += __stack_size;
    __stack_top = .;
  }

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) }
}

__bss_size = __bss_end - __bss_start;
__mz_file_size = 0x20 + __code_size + __data_size;
__mz_last_page_bytes = __mz_file_size % 512;
__mz_pages = (__mz_file_size + 511) / 512;
__mz_stack_segment = __code_size / 16;
__mz_data_paragraphs = __stack_top / 16;
__mz_extra_paragraphs = (__stack_top - __data_size) / 16;

ASSERT(__code_size <= 0x10000, "the code does not fit one 64 KiB segment")
ASSERT(__stack_top <= 0xfff0, "data, constants and stack do not fit one 64 KiB segment")
