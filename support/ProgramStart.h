#pragma once
// What every program of the suite sets up before it does anything else. It runs on its own
// before the program's and its libraries' initialisers (the programs link
// quorin_program_start, which calls it from the executable's pre-initialisation list), so a
// program's main never calls it; it is here for the tests.
//
// - Standard input, output and error are open: one that the program was started without (a
//   shell's `2>&-`, a daemon that closed its descriptors) is opened on /dev/null. Otherwise the
//   next file the program opens would take its number, and text meant for that stream (Qt's
//   warnings, say) would be written into an output, a log or an X connection.
// - A write past a file-size limit (`ulimit -f`) fails with EFBIG, as on a full disk, instead of
//   ending the process at once with nothing cleaned up: SIGXFSZ, where it is at its default, gets
//   a handler that does nothing. A handler, not SIG_IGN, so that the programs this one starts
//   (an installer, the renderer) begin with the default again.
namespace support
{

void prepare_program();

} // namespace support
