# Start-up of LAGOON.COM and the bridge from the compiled code to real-mode
# interrupts. The compiled code is 32-bit code in a 16-bit segment (clang
# -m16): it calls with calll, passes 32-bit arguments on the stack and keeps
# 32-bit pointers whose high halves must stay zero, ESP's included.

	.code16

	.section .text.start, "ax"
	.globl _start
_start:
	# DOS enters a .COM with CS = DS = ES = SS = the PSP, at offset 100h.
	# Only 8086 instructions until the processor is known to be a 386.
	pushf
	pushf
	pop %ax
	and $0x0fff, %ax
	push %ax
	popf
	pushf
	pop %ax
	and $0xf000, %ax
	cmp $0xf000, %ax
	je .Lno_386			# 8086, 8088, 80186: bits 12..15 stay set
	mov $0x7000, %ax
	push %ax
	popf
	pushf
	pop %ax
	test $0x7000, %ax
	jz .Lno_386			# 80286 in real mode: bits 12..14 stay clear
	popf

	# A maths coprocessor answers fninit with a clear status word and the
	# default control word; without one the probe keeps its pattern.
	fninit
	movw $0x5a5a, fpu_probe
	fnstsw fpu_probe
	cmpb $0, fpu_probe
	jne .Lno_fpu
	fnstcw fpu_probe
	movw fpu_probe, %ax
	and $0x103f, %ax
	cmp $0x003f, %ax
	jne .Lno_fpu
	# An 80287 has no fsin. After fninit its infinities are projective, and
	# +infinity equals -infinity; an 80387's are not equal.
	fld1
	fdivs fpu_zero
	fld %st(0)
	fchs
	fcompp
	fnstsw %ax
	sahf
	je .Lno_fpu
	fninit

	# The image, .bss and stack take one whole 64 KB segment.
	mov %cs, %ax
	add $0x1000, %ax
	jc .Lno_memory
	cmp 0x0002, %ax			# PSP:2, the segment just past our memory
	ja .Lno_memory

	movl $__stack_top, %esp
	cld
	mov $__bss_start, %di
	mov $__bss_end, %cx
	sub %di, %cx
	xor %al, %al
	rep stosb

	# Round every x87 result to double, as the desktop's SSE2 does, so the
	# water's sine moves the same pixels.
	fldcw fpu_control

	mov $0xa000, %ax
	mov %ax, %fs

	mov $__init_array_start, %si
1:	cmp $__init_array_end, %si
	jae 2f
	calll *(%si)
	add $4, %si
	jmp 1b
2:
	pushl $0x80			# the command tail in the PSP
	calll dos_main
	movb $0x4c, %ah
	int $0x21

.Lno_386:
	popf
	mov $msg_no_386, %dx
	jmp .Lfail
.Lno_fpu:
	mov $msg_no_fpu, %dx
	jmp .Lfail
.Lno_memory:
	mov $msg_no_memory, %dx
.Lfail:
	mov $0x09, %ah
	int $0x21
	mov $0x4c01, %ax
	int $0x21

	.section .rodata
fpu_control:
	.word 0x027f			# all exceptions masked, 53-bit precision, round to nearest
fpu_zero:
	.float 0
msg_no_386:
	.ascii "LAGOON needs an 80386 or later processor.\r\n$"
msg_no_fpu:
	.ascii "LAGOON needs a maths coprocessor (80387, or an 80486DX or later).\r\n$"
msg_no_memory:
	.ascii "LAGOON needs 64 KB of free memory.\r\n$"

	.bss
fpu_probe:
	.word 0


# int real_interrupt(int intno, REGS* in, REGS* out, SREGS* seg)
#
# Calls the handler of interrupt intno as the int instruction would: flags,
# then a far call through the interrupt vector table, interrupts disabled on
# entry. With seg, ES and DS are loaded from it and their values after the
# call are stored back; without, they stay ours. FS and GS are kept for the
# display memory. Returns out->ax.
	.text
	.globl real_interrupt
real_interrupt:
	pushl %ebp
	movl %esp, %ebp
	pushl %ebx
	pushl %esi
	pushl %edi
	pushw %es
	pushw %fs
	pushw %gs

	xorw %ax, %ax
	movw %ax, %es
	movzbw 8(%ebp), %bx
	shlw $2, %bx
	movl %es:(%bx), %eax
	movl %eax, vector

	movw %ds, %ax
	movw %ax, %es
	movl 20(%ebp), %esi
	testw %si, %si
	jz 1f
	movw 0(%si), %es
	movw 6(%si), %ax
1:	pushw %ax			# DS for the call, loaded last

	movl 12(%ebp), %esi
	movw 0(%si), %ax
	movw 2(%si), %bx
	movw 4(%si), %cx
	movw 6(%si), %dx
	movw 10(%si), %di
	pushw 8(%si)
	popw %si
	popw %ds

	pushl %ebp			# some BIOSes lose BP
	pushfw
	cli
	lcallw *%cs:vector
	popl %ebp
	cld

	pushfw
	pushw %ds
	pushw %es
	pushw %si
	pushw %cs
	popw %ds
	movl 16(%ebp), %esi
	movw %ax, 0(%si)
	movw %bx, 2(%si)
	movw %cx, 4(%si)
	movw %dx, 6(%si)
	movw %di, 10(%si)
	popw 8(%si)
	popw %cx			# ES after the call
	popw %dx			# DS after the call
	popw %ax			# flags
	movw %ax, 14(%si)
	andw $1, %ax
	movw %ax, 12(%si)
	movl 20(%ebp), %edi
	testw %di, %di
	jz 2f
	movw %cx, 0(%di)
	movw %dx, 6(%di)
2:	movzwl 0(%si), %eax

	popw %gs
	popw %fs
	popw %es
	popl %edi
	popl %esi
	popl %ebx
	popl %ebp
	retl


# Interrupt 23h, Ctrl+C or Ctrl+Break seen by DOS: noted for the key test, so
# that the run ends as for any key, back in text mode, instead of being
# aborted in graphics mode.
	.globl break_handler
break_handler:
	movb $1, %cs:break_pressed
	iret

	.data
vector:
	.long 0
