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
