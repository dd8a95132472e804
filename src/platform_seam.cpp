// Test build only: the table through which the POSIX platform layer makes its
// calls, filled with the real ones until a test replaces an entry.
#include "posix_calls.h"

namespace listings {

const PosixCalls kRealPosixCalls = {RealOpen,  RealFstat,    RealRead,
                                    RealClose, RealAllocate, RealRelease};
PosixCalls g_posixCalls = kRealPosixCalls;

}  // namespace listings
