// A self-pipe per signal for the simulator's requests to the GUI: the
// handler only writes a byte, the event loop reads it.
#pragma once

// The read end of the signal's pipe (the handler is installed on the first
// call); -1 when no pipe can be made.
int sim_signal_fd(int sig);
// Takes the pending bytes off the signal's pipe.
void sim_signal_drain(int sig);
