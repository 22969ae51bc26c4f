#pragma once
// Whether the workstation can speak TCP/IP at all.

// True when an IPv4 stream socket can be made (and it is closed again).
bool isTCPIP();
