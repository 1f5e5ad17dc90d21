// The pieces of the stand-in that have to be machine code of their own: the
// host image itself, the register-exact site caller and the other plugin's
// hook routines.
#include "standin/machine.h"

// The host image: 0x00560000 zero bytes at 0x00401000, page aligned. A bss
// section ("b") so that the test program does not carry 5 MiB of zeros.
asm(R"(
    .section .hostimg,"bw"
    .balign 4096
    .globl _standin_host_image
_standin_host_image:
    .space 0x00560000
)");

// void standin_call_site_raw(uint32_t address, const Registers* load,
//                            RawSiteCall* out)
//
// EBP is one of the loaded registers, so nothing here leans on a frame
// pointer: the helper's own state lives in statics, and its stack pointer is
// restored from one before the callee-saved registers are popped.
asm(R"(
    .bss
    .balign 4
call_target:      .space 4
call_out:         .space 4
call_saved_esp:   .space 4
call_eax_after:   .space 4
call_esp_at_call: .space 4

    .text
    .globl _standin_call_site_raw
_standin_call_site_raw:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl %eax, call_target
    movl 28(%esp), %eax
    movl %eax, call_out
    movl %esp, call_saved_esp
    movl 24(%esp), %eax
    movl 4(%eax), %ebx
    movl 8(%eax), %ecx
    movl 12(%eax), %edx
    movl 16(%eax), %esi
    movl 20(%eax), %edi
    movl 24(%eax), %ebp
    movl 0(%eax), %eax
    movl %esp, call_esp_at_call
    call *call_target
    movl %eax, call_eax_after
    movl call_out, %eax
    movl %ebx, 4(%eax)
    movl %ecx, 8(%eax)
    movl %edx, 12(%eax)
    movl %esi, 16(%eax)
    movl %edi, 20(%eax)
    movl %ebp, 24(%eax)
    movl %esp, 28(%eax)
    movl call_eax_after, %ecx
    movl %ecx, 0(%eax)
    movl call_esp_at_call, %ecx
    movl %ecx, 32(%eax)
    movl call_saved_esp, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

// The other plugin's hooks: each counts its run and goes on to whatever its
// site called before it was redirected, every register untouched.
asm(R"(
    .text
    .globl _standin_other_frame_hook
_standin_other_frame_hook:
    incl _standin_other_plugin_runs
    jmp *_standin_other_plugin_next

    .globl _standin_other_list_build_hook
_standin_other_list_build_hook:
    incl _standin_other_plugin_runs + 4
    jmp *_standin_other_plugin_next + 4
)");
