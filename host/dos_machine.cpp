/*
 * Asks DOS for its major version and probes for an x87 coprocessor.
 */
#include <cstdint>

#include "host/machine.h"

namespace haldup::host {

int DosMajorVersion() {
  uint16_t ax = 0x3000;
  asm volatile("push %%ebp\n\tint $0x21\n\tpop %%ebp" : "+a"(ax) : : "bx", "cx", "memory", "cc");
  return ax & 0xFF;
}

bool HasCoprocessor() {
  // With no coprocessor to store a status, this seed stays, and its nonzero low byte 0x5A gives
  // false.
  volatile uint16_t status = 0x5A5A;
  volatile uint16_t control = 0;
  asm volatile("fninit\n\tfnstsw %0" : "=m"(status) : : "memory");
  if ((status & 0xFF) != 0) return false;
  asm volatile("fnstcw %0" : "=m"(control) : : "memory");
  return (control & 0x103F) == 0x003F;
}

}  // namespace haldup::host
