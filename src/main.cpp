// The process entry.
#include "commands/command_table.hpp"
#include "shell/run.hpp"

// Passes the arguments and command table on; the result is the exit status.
int main(int argc, char** argv) { return tovrin::shell::process_main(argc, argv, tovrin::command_table()); }
