# Routines the trap tests run: module code calling host traps, and
# callbacks a trap handler calls back into.
        .intel_syntax noprefix
        .text

# (trap, a, b) -> trap(a, b) + 1; keeps a value in EBX across the trap. A
# stdcall trap drops its arguments itself, after a cdecl one the caller does.
        .macro call_trap_of_two name, caller_drops
        .globl \name
\name:
        push    ebx
        mov     ebx, [esp + 8]
        push    dword ptr [esp + 16]
        push    dword ptr [esp + 16]
        call    ebx
        .if \caller_drops
        add     esp, 8
        .endif
        inc     eax
        pop     ebx
        ret     12
        .endm

        call_trap_of_two call_stdcall_trap, 0
        call_trap_of_two call_cdecl_trap, 1

# (trap, double x) -> trap(x)
        .globl call_double_trap
call_double_trap:
        push    dword ptr [esp + 12]
        push    dword ptr [esp + 12]
        call    dword ptr [esp + 12]
        ret     12

# (service, k) -> k + service(k), k held in EBX across the trap. A service
# that calls visit(service, k - 1) makes visit(n) = n (n + 1) / 2 through
# n nested calls.
        .globl visit
visit:
        push    ebx
        mov     ebx, [esp + 12]
        push    ebx
        call    dword ptr [esp + 12]
        add     eax, ebx
        pop     ebx
        ret     8

# (trap, x) -> trap(x), or 0xbad if any register it holds across the trap
# changed: EBX, ESI, EDI, EBP and an x87 control word that rounds upward.
        .globl hold_registers_across_trap
hold_registers_across_trap:
        push    ebx
        push    esi
        push    edi
        push    ebp
        push    0x0a7f
        fldcw   word ptr [esp]
        mov     ebx, 0x11111111
        mov     esi, 0x22222222
        mov     edi, 0x33333333
        mov     ebp, 0x44444444
        push    dword ptr [esp + 28]
        call    dword ptr [esp + 28]
        cmp     ebx, 0x11111111
        jne     1f
        cmp     esi, 0x22222222
        jne     1f
        cmp     edi, 0x33333333
        jne     1f
        cmp     ebp, 0x44444444
        jne     1f
        fnstcw  word ptr [esp]
        cmp     word ptr [esp], 0x0a7f
        je      2f
1:      mov     eax, 0xbad
2:      push    0x027f
        fldcw   word ptr [esp]
        add     esp, 8
        pop     ebp
        pop     edi
        pop     esi
        pop     ebx
        ret     8

# (trap) -> never: calls trap(0) in an endless loop
        .globl call_trap_forever
call_trap_forever:
        push    0
        call    dword ptr [esp + 8]
        jmp     call_trap_forever
