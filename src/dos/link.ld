/* LAGOON.COM: one flat image loaded by DOS at offset 100h of its segment,
   with .bss and the stack after it in the same 64 KB. */
ENTRY(_start)

/* main keeps some 21.5 KB of arrays on the stack. */
MIN_STACK = 26K;

SECTIONS
{
    . = 0x100;
    .text : {
        *(.text.start)
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .data : {
        *(.data .data.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /* ESP must stay below 64 KB: the compiled code addresses the stack
       through the whole 32-bit register. */
    __stack_top = 0xFFF0;
    ASSERT(__bss_end + MIN_STACK <= __stack_top,
           "LAGOON.COM: the image, .bss and stack do not fit in 64 KB")

    /DISCARD/ : {
        *(.comment)
        *(.note .note.*)
        *(.eh_frame .eh_frame_hdr)
        *(.fini_array .fini_array.*)
    }
}
