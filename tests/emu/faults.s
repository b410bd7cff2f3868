# Routines that break the rules in one way each, for the fault tests.
        .intel_syntax noprefix
        .text

        .globl read_unmapped
read_unmapped:
        mov     eax, dword ptr ds:0x10
        ret

        .globl write_unmapped
write_unmapped:
        mov     dword ptr ds:0xdead0000, 1
        ret

# Faults after other instructions of the same block: the message names the
# faulting instruction, not the block's first
        .globl read_after_work
read_after_work:
        mov     ecx, 3                          # 5 bytes
        add     ecx, ecx                        # 2 bytes
        mov     eax, dword ptr [ecx + 0x10]     # at +7: reads 0x16
        ret

        .globl write_after_work
write_after_work:
        mov     ecx, 3                          # 5 bytes
        inc     ecx                             # 1 byte
        mov     dword ptr [ecx * 4 + 0xdead0000], ecx  # at +6: 0xDEAD0010
        ret

        .globl spin_across_blocks
spin_across_blocks:
        inc     eax
        jmp     1f
1:      inc     ecx
        jmp     spin_across_blocks

# (address) -> writes a byte there
        .globl write_byte
write_byte:
        mov     eax, [esp + 4]
        mov     byte ptr [eax], 0x90
        ret     4

# (address) -> calls there
        .globl call_address
call_address:
        call    dword ptr [esp + 4]
        ret     4

        .globl spin
spin:
        jmp     spin

        .globl recurse_forever
recurse_forever:
        call    recurse_forever
        ret

        .globl leave_two_on_x87
leave_two_on_x87:
        fld1
        fld1
        ret

        .globl return_no_double
return_no_double:
        ret

        .globl return_two_doubles
return_two_doubles:
        fld1
        fldpi
        ret

        .globl clobber_ebx
clobber_ebx:
        mov     ebx, 5
        ret

        .globl clobber_esi
clobber_esi:
        xor     esi, esi
        ret

        .globl clobber_edi
clobber_edi:
        dec     edi
        ret

        .globl clobber_ebp
clobber_ebp:
        mov     ebp, esp
        ret

# A callback that leaves its one argument for the caller to remove.
        .globl caller_cleans
caller_cleans:
        mov     eax, [esp + 4]
        ret

        .globl removes_too_much
removes_too_much:
        ret     8

        .globl halt
halt:
        hlt
        ret

        .globl jump_unmapped
jump_unmapped:
        mov     eax, 0x50000000
        jmp     eax

        .globl invalid_instruction
invalid_instruction:
        ud2

        .globl divide_by_zero
divide_by_zero:
        xor     ecx, ecx
        div     ecx
        ret

        .globl breakpoint
breakpoint:
        int3
        ret

# (x) -> x: a well-behaved callback, to show the machine still works
        .globl identity
identity:
        mov     eax, [esp + 4]
        ret     4

# Instructions a user-mode program may not run: each faults.
        .globl privileged_debug_register
privileged_debug_register:
        mov     eax, 1
        mov     dr7, eax
        ret

        .globl privileged_control_register
privileged_control_register:
        mov     eax, cr0
        or      eax, 0x80000000
        mov     cr0, eax
        ret

        .globl privileged_interrupt_flag
privileged_interrupt_flag:
        cli
        sti
        ret

        .globl privileged_cache_flush
privileged_cache_flush:
        wbinvd
        ret

        .globl privileged_task_switched_flag
privileged_task_switched_flag:
        clts
        ret

        .globl privileged_msr_read
privileged_msr_read:
        xor     ecx, ecx
        rdmsr
        ret

        .globl privileged_msr_write
privileged_msr_write:
        xor     ecx, ecx
        wrmsr
        ret

        .globl privileged_segment_table
privileged_segment_table:
        sub     esp, 8
        sgdt    [esp]
        lgdt    [esp]
        add     esp, 8
        ret

        .globl privileged_kernel_segment
privileged_kernel_segment:
        mov     eax, 0x10
        mov     ds, ax
        ret

# Encodings the emulator cannot translate, and ones it would run without a
# user-mode CPU's checks: refused before they run, at their own address.
        .globl refused_far_jump_register
refused_far_jump_register:
        nop
        nop
        .globl refused_far_jump_register_at
refused_far_jump_register_at:
        .byte 0xff, 0xe8
        ret

        .globl refused_far_call_register
refused_far_call_register:
        .byte 0xff, 0xd9
        ret

        .globl refused_lock_compare
refused_lock_compare:
        mov     eax, esp
        .byte 0xf0, 0x38, 0x00
        ret

        .globl refused_lock_register_destination
refused_lock_register_destination:
        .byte 0xf0, 0x01, 0xc0
        ret

        .globl refused_port_input
refused_port_input:
        in      al, 0x60
        ret

        .globl refused_port_output
refused_port_output:
        out     dx, al
        ret

        .globl refused_sysenter
refused_sysenter:
        sysenter
        ret

        .globl refused_syscall
refused_syscall:
        syscall
        ret

# The bad encoding hides inside the immediate of an instruction that has
# already run: a jump into it starts a new block there and is still seen.
        .globl refused_inside_immediate
refused_inside_immediate:
        mov     eax, 0xc3d8ff90
        jmp     refused_inside_immediate + 2

# Writes the word just above its own return address: the frame of the code
# that waits for it (when it is a nested call).
        .globl write_above_frame
write_above_frame:
        mov     dword ptr [esp + 4], 0x12345678
        ret
