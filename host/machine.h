// What a program can ask of the machine it runs on before it starts: the
// DOS version and whether a floating-point coprocessor is there. On DOS the
// machine's own answers (host/dos_machine.cpp); elsewhere the layers above
// run on dos/, whose file and console services are those of DOS 3, and the
// x87 unit (or, on another CPU, the same arithmetic in integers) is always
// there.
#pragma once

namespace haldup::host {

#ifndef HALDUP_HOST_DOS

inline int DosMajorVersion() { return 3; }
inline bool HasCoprocessor() { return true; }

#else  // HALDUP_HOST_DOS

// INT 21h function 30h: the major version (0 from DOS 1, which knows no
// such call and leaves AL as it was set).
int DosMajorVersion();
// FNINIT, then FNSTSW and FNSTCW: a coprocessor clears the status word and
// sets the control word's exception masks; without one both stay as the
// memory held them.
bool HasCoprocessor();

#endif  // HALDUP_HOST_DOS

}  // namespace haldup::host
