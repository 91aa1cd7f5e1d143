// CASERUN's Ctrl-Break key: an INT 21h handler that, at the start of the
// program's write (function 40h) numbered caserun_break_at_write, raises
// INT 1Bh as the BIOS's keyboard handler does for Ctrl-Break, then goes on
// to DOS with the call as it came. Counting stops there (0: no key).
        .code16
        .section .text.caserun_dos_calls, "ax"
        .globl  caserun_dos_calls
caserun_dos_calls:
        cmp     $0x40, %ah
        jne     2f
        push    %ds
        mov     %cs:haldup_data_segment, %ds
        cmpw    $0, caserun_break_at_write
        je      1f
        decw    caserun_break_at_write
        jnz     1f
        pop     %ds
        int     $0x1b
        jmp     2f
1:      pop     %ds
2:      ljmpw   *%cs:caserun_dos_vector

// DOS's own INT 21h, as it was before the hook.
        .globl  caserun_dos_vector
caserun_dos_vector:
        .word   0, 0

        .section .note.GNU-stack, "", %progbits
