# CallCountingStack (StackCheck.h) for 32-bit Windows: cdecl itself, so any caller can use it.
        .text
        .globl  _CallCountingStack
        .def    _CallCountingStack; .scl 2; .type 32; .endef
_CallCountingStack:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        movl    12(%ebp), %esi          # arguments
        movl    16(%ebp), %ecx          # count
        movl    %esp, %ebx              # the stack without arguments; the call keeps ebx
1:      testl   %ecx, %ecx
        jz      2f
        decl    %ecx
        pushl   (%esi,%ecx,4)
        jmp     1b
2:      call    *8(%ebp)
        movl    %ebx, %ecx
        subl    %esp, %ecx              # the bytes of arguments the function did not pop
        movl    20(%ebp), %edx
        movl    %ecx, (%edx)
        movl    %ebx, %esp
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
