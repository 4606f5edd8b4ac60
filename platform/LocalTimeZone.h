#pragma once

// Names the system's zone file in TZ when TZ is not set. Without it the C library looks at
// /etc/localtime again for every local time it converts, which costs more than everything else of
// decoding, grouping or loading a large log. The zone itself stays the same.
//
// Call it once at the very start of a program, before any other thread runs: changing the environment
// while another thread converts a time is a data race.
void PinLocalTimeZone();
