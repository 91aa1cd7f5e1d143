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
//   minor number), BX and CX 0, without reaching DOS.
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
1:      cmpw    $0, caserun_fault_count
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

// DOS's own INT 21h, as it was before the hook.
        .globl  caserun_dos_vector
caserun_dos_vector:
        .word   0, 0

        .section .note.GNU-stack, "", %progbits
