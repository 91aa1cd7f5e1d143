// CASERUN's INT 21h hook, for the program that it runs. Each act is armed
// by CASERUN before the EXEC and fires once:
// - the key: at the start of the program's write (function 40h) numbered
//   caserun_break_at_write, raises INT 1Bh as the BIOS's keyboard handler
//   does for Ctrl-Break, then goes on to DOS with the call as it came;
// - a fault: the call of function caserun_fault_function numbered
//   caserun_fault_count fails without reaching DOS. Kind 1: with the DOS
//   error caserun_fault_code (carry set, AX the code). Kind 2: as a device
//   error would, the program's own INT 24h is raised with the device error
//   caserun_fault_code (DI), the C: drive (AL) and a data-area disk error
//   that allows fail, retry and ignore (AH, with the write bit for function
//   40h); the call then fails with error 83, "failed on INT 24h", which is
//   what DOS gives when the handler answers fail (ours always do);
// - the version: function 30h answers caserun_version (AL the major, AH the
//   minor number), BX and CX 0, without reaching DOS;
// - the log: with caserun_log_on set, each call of a function that
//   caserun_logged marks goes through caserun_log_enter before DOS and
//   caserun_log_leave after it (caserun.cpp), on a stack of CASERUN's own;
//   enter decides the fault of a logged function instead (caserun_action:
//   0 pass on, 1 the DOS error, 2 the device error, 3 a write of half its
//   count, which leave puts back in CX). The frame they read holds GS, FS,
//   ES, DS, then PUSHAL's registers (EDI first, EAX last), then (after DOS)
//   the flags DOS gave back.
// Counting stops at the act (0: none armed).
        .code16
        .section .text.caserun_dos_calls, "ax"
        .globl  caserun_dos_calls
caserun_dos_calls:
        push    %ds
        mov     %cs:haldup_data_segment, %ds
        cmp     $0x30, %ah
        jne     1f
        cmpw    $0, caserun_version
        je      1f
        mov     caserun_version, %ax
        xor     %bx, %bx
        xor     %cx, %cx
        pop     %ds
        iret
1:      cmpw    $0, caserun_log_on
        je      8f
        push    %bx
        movzbw  %ah, %bx
        cmpb    $0, caserun_logged(%bx)
        pop     %bx
        jne     logged
8:      cmpw    $0, caserun_fault_count
        je      3f
        cmp     caserun_fault_function, %ah
        jne     3f
        decw    caserun_fault_count
        jnz     3f
        cmpw    $2, caserun_fault_kind
        je      2f
        mov     caserun_fault_code, %ax
        jmp     5f
2:      push    %bx
        push    %di
        push    %si
        push    %bp
        mov     caserun_fault_code, %di
        mov     $0x3e, %bh                      // fail, retry, ignore allowed; data area
        cmp     $0x40, %ah
        jne     6f
        or      $0x01, %bh                      // a write
6:      mov     %bh, %ah
        mov     $2, %al                         // drive C:
        xor     %si, %si
        xor     %bp, %bp
        int     $0x24
        pop     %bp
        pop     %si
        pop     %di
        pop     %bx
        mov     $83, %ax
5:      pop     %ds
        push    %bp                             // carry set in the flags IRET takes back
        mov     %sp, %bp
        orw     $1, 6(%bp)
        pop     %bp
        iret
3:      cmp     $0x40, %ah
        jne     4f
        cmpw    $0, caserun_break_at_write
        je      4f
        decw    caserun_break_at_write
        jnz     4f
        pop     %ds
        int     $0x1b
        jmp     7f
4:      pop     %ds
7:      ljmpw   *%cs:caserun_dos_vector

// A logged call: the registers as the program made the call, saved on its
// stack for caserun_log_enter to read.
logged: pop     %ds
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
        call    to_log_enter
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        push    %ds
        mov     %cs:haldup_data_segment, %ds
        cmpw    $1, caserun_action
        jne     9f
        mov     caserun_fault_code, %ax
        jmp     5b
9:      cmpw    $2, caserun_action
        je      2b
        pop     %ds
        pushf
        lcallw  *%cs:caserun_dos_vector
        pushf
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
        call    to_log_leave
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        popf
        push    %bp                             // DOS's carry in the flags IRET takes back
        mov     %sp, %bp
        jc      10f
        andw    $0xfffe, 6(%bp)
        pop     %bp
        iret
10:     orw     $1, 6(%bp)
        pop     %bp
        iret

// Calls caserun_log_enter or caserun_log_leave on CASERUN's own stack, DS
// and ES its data segment, with interrupts held (as the INT left them);
// the program's frame is at caserun_frame_segment:caserun_frame_offset, 2
// bytes above the return address of this near call.
to_log_enter:
        mov     $caserun_log_enter, %eax
        jmp     11f
to_log_leave:
        mov     $caserun_log_leave, %eax
11:     mov     %cs:haldup_data_segment, %bx
        mov     %bx, %ds
        mov     %ss, caserun_frame_segment
        mov     %sp, caserun_frame_offset
        addw    $2, caserun_frame_offset
        mov     %bx, %ss                        // no interrupt before the next instruction
        mov     $caserun_log_stack + 2048, %esp
        mov     %bx, %es
        cld
        calll   *%eax
        mov     caserun_frame_segment, %ss
        mov     caserun_frame_offset, %sp
        sub     $2, %sp
        ret

// INT 08h while the log is on: the BIOS's timer handler runs as ever (the
// end of the interrupt, the drives' motors), but the count of ticks since
// midnight (0040:006Ch) is put back as it was: the program's clock is the
// count of its own instructions (caserun_step), the same in every run that
// makes the same steps.
        .globl  caserun_timer
caserun_timer:
        push    %ds
        push    %ax
        mov     $0x40, %ax
        mov     %ax, %ds
        pushw   0x6e
        pushw   0x6c
        pushf
        lcallw  *%cs:caserun_timer_vector
        mov     $0x40, %ax
        mov     %ax, %ds
        popw    0x6c
        popw    0x6e
        pop     %ax
        pop     %ds
        iret

// INT 01h, the single step, while the log is on: caserun_log_enter sets the
// trap flag for the program, so that this runs after each of its
// instructions (DOS's and the BIOS's own run without it, as an INT clears
// the flag) and adds a tick to the count. Between any two readings of the
// clock, time has passed: a console that holds text back for 1/60 s writes
// it at once, so that the screen shows every text as the program writes it.
        .globl  caserun_step
caserun_step:
        push    %ds
        push    %ax
        mov     $0x40, %ax
        mov     %ax, %ds
        addw    $1, 0x6c
        adcw    $0, 0x6e
        pop     %ax
        pop     %ds
        iret

// The BIOS's INT 08h, as it was before.
        .globl  caserun_timer_vector
caserun_timer_vector:
        .word   0, 0

// DOS's own INT 21h, as it was before the hook.
        .globl  caserun_dos_vector
caserun_dos_vector:
        .word   0, 0

        .section .note.GNU-stack, "", %progbits
