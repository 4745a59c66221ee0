// The folder the running program was started from, where its data files lie beside it.
#pragma once

#include <string>

namespace voidrun {

// The folder of the running executable, symbolic links resolved (an installed program may be
// started through a link in another folder); empty when the system cannot tell.
std::string ProgramFolder();

}  // namespace voidrun
