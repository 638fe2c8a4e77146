#pragma once
// The remote debugger's command table: one whole packet from the logged-in
// debugger, dispatched on its command id. The debugger server's transport
// (Files/Networking/Networking_Debugger.h) cuts the packets and hands them
// here.
#include <cstdint>

#include "Files/Debug/Debug_Packet.h"

// Dispatched on the command id (offset 12); the commands that answer build
// their answer in the reply buffer from its start and hand it to the send
// at once.
// Unknown ids print "ProcessDebugPacket called with unknown command %d\n"
// and answer nothing.
void ProcessDebugPacket(DebugConnection& connection, const uint8_t* data, int32_t length);
