// The entry point of every DOS program of this project: the first bytes of
// the code segment (.startup), reached with CS = the code segment, SS:SP =
// the data segment's stack (from the MZ header), DS = ES = the PSP.
//
// It loads DS and ES from SS, keeps the data segment in a word of the code
// segment (interrupt handlers load DS from it), keeps the PSP's segment,
// zeroes the zeroed data, copies the command tail out of the PSP and enters
// the C++ start-up with ESP's high word cleared: code built with -m16
// addresses the stack through ESP.
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        mov     %es, %bx                // the PSP
        mov     %ss, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %cs:haldup_data_segment

        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        mov     %bx, haldup_psp_segment

        // The PSP's bytes 80h..FFh: the tail's length, then the tail and its CR.
        push    %ds
        mov     %bx, %ds
        mov     $0x80, %si
        mov     $haldup_psp_tail, %di
        mov     $0x80, %cx
        rep movsb
        pop     %ds

        movzwl  %sp, %esp
        and     $0xfff0, %sp
        xor     %ebp, %ebp
        calll   haldup_start_program
1:      hlt                             // haldup_start_program never returns
        jmp     1b

// The data segment, where an interrupt handler finds it.
        .globl  haldup_data_segment
haldup_data_segment:
        .word   0

// int haldup_call_main(int argc, char** argv): main, whichever form the
// program gave it. The caller pops the arguments, so a main that takes none
// ignores them, as under any C start-up.
        .section .text.haldup_call_main, "ax"
        .globl  haldup_call_main
haldup_call_main:
        jmp     main

        .section .note.GNU-stack, "", %progbits
