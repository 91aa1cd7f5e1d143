// The program's interrupt handlers and the EXEC call, in 16-bit code. A
// handler may be entered with any DS: it loads the program's data segment
// from the word that startup.S keeps in the code segment, and ends in IRET.
        .code16
        .text

// INT 24h, DOS's critical-error handler: answers "fail" (AL = 3), so that
// the DOS call that met the device error fails with it instead of asking
// the user. The device error (DI's low byte) is kept for that call.
        .section .text.haldup_critical_error, "ax"
        .globl  haldup_critical_error
haldup_critical_error:
        push    %ds
        mov     %cs:haldup_data_segment, %ds
        push    %di
        and     $0x00ff, %di
        inc     %di                             // 1 + the device error: 0 is none
        mov     %di, haldup_device_error
        pop     %di
        pop     %ds
        mov     $3, %al
        iret

// INT 1Bh (the BIOS's Ctrl-Break) and INT 23h (DOS's Ctrl-C): notes the
// break and returns, so that DOS goes on with what it was doing.
        .section .text.haldup_break, "ax"
        .globl  haldup_break
haldup_break:
        push    %ds
        mov     %cs:haldup_data_segment, %ds
        movb    $1, haldup_break_seen
        pop     %ds
        iret

// uint32_t haldup_exec(const char* program, void* parameters): INT 21h
// function 4B00h. DOS before 3.0 gives back none of the registers, the stack
// included, so the stack is kept in the code segment across the call.
// Yields AX in the low word and the carry flag in bit 16.
        .section .text.haldup_exec, "ax"
        .globl  haldup_exec
haldup_exec:
        push    %ebp
        push    %ebx
        push    %esi
        push    %edi
        mov     20(%esp), %edx
        mov     24(%esp), %ebx
        push    %ds
        push    %es
        mov     %ss, %cs:exec_ss
        mov     %sp, %cs:exec_sp
        mov     $0x4b00, %ax
        int     $0x21
        cli
        mov     %cs:exec_ss, %ss
        mov     %cs:exec_sp, %sp
        sti
        movzwl  %sp, %esp
        pop     %es
        pop     %ds
        movzwl  %ax, %eax
        jnc     1f
        or      $0x10000, %eax
1:      pop     %edi
        pop     %esi
        pop     %ebx
        pop     %ebp
        retl
exec_ss:
        .word   0
exec_sp:
        .word   0

        .section .note.GNU-stack, "", %progbits
