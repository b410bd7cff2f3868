# Routines the call tests run: stdcall arguments, callee-saved registers,
# doubles returned in ST0 and x87 rounding.
        .intel_syntax noprefix
        .text

# (a, b, c) -> a + b + c; four instructions
        .globl sum3
sum3:
        mov     eax, [esp + 4]
        add     eax, [esp + 8]
        add     eax, [esp + 12]
        ret     12

# () -> 10, computed in the callee-saved registers it saves and restores
        .globl uses_saved_registers
uses_saved_registers:
        push    ebx
        push    esi
        push    edi
        push    ebp
        mov     ebx, 1
        mov     esi, 2
        mov     edi, 3
        mov     ebp, 4
        lea     eax, [ebx + esi]
        add     eax, edi
        add     eax, ebp
        pop     ebp
        pop     edi
        pop     esi
        pop     ebx
        ret

# (double x) -> x in ST0
        .globl load_double
load_double:
        fld     qword ptr [esp + 4]
        ret     8

# (const void* extended) -> the 80-bit value there, in ST0
        .globl load_extended
load_extended:
        mov     eax, [esp + 4]
        fld     tbyte ptr [eax]
        ret     4

# (double a, double b) -> a + b in ST0, rounded under the caller's control word
        .globl add_doubles
add_doubles:
        fld     qword ptr [esp + 4]
        fadd    qword ptr [esp + 12]
        ret     16

# (double a, double b, double* sum) -> 0; stores a + b as a double
        .globl add_and_store
add_and_store:
        fld     qword ptr [esp + 4]
        fadd    qword ptr [esp + 12]
        mov     eax, [esp + 20]
        fstp    qword ptr [eax]
        xor     eax, eax
        ret     20

# (control word, double a, double b, double* sum) -> 0; as add_and_store
# after loading the given x87 control word
        .globl add_and_store_with_control
add_and_store_with_control:
        fldcw   word ptr [esp + 4]
        pop     eax                     # the return address over the control
        mov     [esp], eax              # word: add_and_store's frame, and its
        jmp     add_and_store           # ret 20 drops the other 24 bytes

# () -> the x87 control word the call started with
        .globl control_word
control_word:
        push    0
        fnstcw  word ptr [esp]
        pop     eax
        ret

# (n >= 1) -> 0 after n rounds of a loop of two blocks; 4n + 1 instructions
        .globl count_down
count_down:
        mov     ecx, [esp + 4]
1:      dec     ecx
        jz      2f
        nop
        jmp     1b
2:      xor     eax, eax
        ret     4

# Stores for the write watch (memory_test), each in its own way.
# (address, value) -> stores the dword, aligned or not
        .globl store_dword
store_dword:
        mov     eax, [esp + 4]
        mov     ecx, [esp + 8]
        mov     [eax], ecx
        ret     8

# (address, value) -> adds value to the dword with a locked add
        .globl locked_add
locked_add:
        mov     eax, [esp + 4]
        mov     ecx, [esp + 8]
        lock add [eax], ecx
        ret     8

# (address, count, byte) -> fills count bytes with rep stosb
        .globl fill_bytes
fill_bytes:
        push    edi
        mov     edi, [esp + 8]
        mov     ecx, [esp + 12]
        mov     eax, [esp + 16]
        cld
        rep stosb
        pop     edi
        ret     12
