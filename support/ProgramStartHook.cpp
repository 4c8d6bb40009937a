// Linked into every program of the suite (quorin_add_program): prepare_program runs from the
// executable's pre-initialisation list, before any library's initialiser and before main, so
// that nothing the program opens can take a standard stream's number.
#include "support/ProgramStart.h"

namespace
{

void prepareBeforeAnything(int, char**, char**)
{
    support::prepare_program();
}

} // namespace

__attribute__((section(".preinit_array"),
               used)) void (*const kPrepareProgram)(int, char**, char**) = prepareBeforeAnything;
