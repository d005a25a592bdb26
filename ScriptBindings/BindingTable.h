#pragma once
// The engine's internal-call table: the rows of every binding file in registration order, installed
// into the script host before the runtime starts.

// Builds the table on first use and installs it (SetInternalCallTable). Call before the runtime's
// start; calling it again installs the same table.
void InstallEngineInternalCalls();
