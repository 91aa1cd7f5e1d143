// PROFILE.EXE's timer handler (bench/dos_profile.cpp), in 16-bit code: IRQ 0
// at the rate the program sets. Each tick counts the interrupted code's
// place: a tick in the child's code segment (the first segment met above
// the profiler's own and below the video memory) adds one to the counter of
// its 8 bytes of code (16-bit counters that stop at 65535), any other tick to
// profile_other. Every
// profile_chain_every ticks the BIOS's own handler runs, so that the BIOS's
// clock keeps its 18.2 ticks a second; the other ticks end the interrupt
// themselves.
        .code16
        .section .text.profile_tick, "ax"
        .globl  profile_tick
profile_tick:
        push    %ds
        push    %ax
        push    %bx
        push    %bp
        mov     %sp, %bp
        mov     %cs:haldup_data_segment, %ds
        // 0(%bp) BP, 2 BX, 4 AX, 6 DS, 8 IP, 10 CS of the interrupted code.
        mov     10(%bp), %ax
        cmp     profile_segment, %ax
        je      2f
        cmpw    $0, profile_segment
        jne     1f
        cmp     profile_floor, %ax
        jbe     1f
        cmp     $0xA000, %ax
        jae     1f
        mov     %ax, profile_segment
        jmp     2f
1:      addl    $1, profile_other
        jmp     3f
2:      mov     8(%bp), %bx
        shr     $3, %bx
        shl     $1, %bx
        incw    profile_counts(%bx)
        jnz     3f
        decw    profile_counts(%bx)
3:      decw    profile_countdown
        jnz     4f
        mov     profile_chain_every, %ax
        mov     %ax, profile_countdown
        pop     %bp
        pop     %bx
        pop     %ax
        pop     %ds
        ljmp    *%cs:profile_old_tick
4:      mov     $0x20, %al
        out     %al, $0x20
        pop     %bp
        pop     %bx
        pop     %ax
        pop     %ds
        iret

        .globl  profile_old_tick
profile_old_tick:
        .word   0, 0

        .section .note.GNU-stack, "", %progbits
