#pragma once
// The linker's name of the import slot through which the code linked into a
// test program calls a function of a system DLL. A test that defines that
// symbol itself, holding a function of its own, is found by the linker before
// the DLL's import library, so the code under test calls the test's function:
//
//   extern "C" Proc importedX __asm__(IMPORT_SLOT_NAME(X, 4));
//   Proc importedX = &RecordX;
//
// The name depends on the architecture. 32-bit x86 decorates a WINAPI
// (stdcall) function with an underscore before it and the bytes of its
// arguments after it ("__imp__SetThreadExecutionState@4"); x86-64 has one
// calling convention and decorates nothing ("__imp_SetThreadExecutionState").
// A wrong name is no error: the linker takes the import library's slot and
// the test's function is never called.
#if defined(__i386__)
#define IMPORT_SLOT_NAME(function, argumentBytes) "__imp__" #function "@" #argumentBytes
#elif defined(__x86_64__)
#define IMPORT_SLOT_NAME(function, argumentBytes) "__imp_" #function
#else
#error "IMPORT_SLOT_NAME knows the import slots of x86 and x86-64 only"
#endif
